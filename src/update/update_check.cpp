#include "update/update_check.hpp"

#include <glib.h>

#include <future>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>

#include "platform/json_text.hpp"
#include "update/site.hpp"
#include "update/update_texts.hpp"
#include "update/version.hpp"

namespace mewlin::update {

namespace {

void field(std::string& out, std::string_view key, bool value) {
    platform::append_json_string(out, key);
    out += ':';
    out += value ? "true" : "false";
}

// Texts can carry bytes from the network (a host name in an error); keep the JSON valid.
void field(std::string& out, std::string_view key, const std::string& value) {
    platform::append_json_string(out, key);
    out += ':';
    platform::append_json_string(out, net::utf8_lossy(value));
}

UpdateInfo not_ok(std::string reason) {
    UpdateInfo info;
    info.current = std::string(texts::kCurrentVersion);
    info.reason = std::move(reason);
    return info;
}

std::string string_field(const nlohmann::json& manifest, const char* key) {
    auto it = manifest.find(key);
    return it != manifest.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool true_field(const nlohmann::json& manifest, const char* key) {
    auto it = manifest.find(key);
    return it != manifest.end() && it->is_boolean() && it->get<bool>();
}

// The reader's message without its "[json.exception.parse_error.101] " tag.
std::string parse_message(const nlohmann::json::parse_error& e) {
    std::string_view text = e.what();
    if (text.starts_with('[')) {
        if (auto end = text.find("] "); end != std::string_view::npos) text.remove_prefix(end + 2);
    }
    return std::string(text);
}

}  // namespace

std::string to_json(const UpdateInfo& info) {
    std::string out = "{";
    field(out, "ok", info.ok);
    out += ',';
    field(out, "current", info.current);
    out += ',';
    field(out, "latest", info.latest);
    out += ',';
    field(out, "has_update", info.has_update);
    out += ',';
    field(out, "force", info.force);
    out += ',';
    field(out, "notes", info.notes);
    out += ',';
    field(out, "download_url", info.download_url);
    out += ',';
    field(out, "published", info.published);
    out += ',';
    field(out, "sha256", info.sha256);
    out += ',';
    field(out, "signature", info.signature);
    out += ',';
    field(out, "reason", info.reason);
    out += '}';
    return out;
}

UpdateEndpoint official_endpoint() {
    return {std::string(official_site_base()), {}};
}

std::string update_check_url(std::string_view site_base, std::string_view channel) {
    return std::string(site_base) + "/api/update/latest?version=" +
           std::string(texts::kCurrentVersion) + "&channel=" + std::string(channel);
}

UpdateInfo read_update_answer(const Result<net::HttpText>& answer) {
    if (!answer) return not_ok(texts::check_unreachable(answer.error()));
    if (answer->status != 200) return not_ok(texts::check_status(answer->status));

    nlohmann::json manifest;
    try {
        manifest = nlohmann::json::parse(answer->text);
    } catch (const nlohmann::json::parse_error& e) {
        g_message("update manifest is not JSON: %s", parse_message(e).c_str());
        return not_ok(std::string(texts::kNotAManifest));
    }
    if (!manifest.is_object()) return not_ok(std::string(texts::kManifestUnusable));
    if (!true_field(manifest, "ok")) {
        auto reason = manifest.find("reason");
        return not_ok(reason != manifest.end() && reason->is_string()
                          ? reason->get<std::string>()
                          : std::string(texts::kManifestUnusable));
    }
    std::string latest = string_field(manifest, "latest");
    if (latest.empty()) return not_ok(std::string(texts::kNoLatest));
    // Offering or withholding a version the program cannot place would be a guess.
    if (!parse_version(latest)) return not_ok(texts::unreadable_latest(latest));

    UpdateInfo info;
    info.ok = true;
    info.current = std::string(texts::kCurrentVersion);
    info.has_update = version_is_older(info.current, latest);
    info.latest = std::move(latest);
    info.force = true_field(manifest, "force");
    info.notes = string_field(manifest, "notes");
    info.download_url = string_field(manifest, "download_url");
    info.published = string_field(manifest, "published");
    info.sha256 = string_field(manifest, "sha256");
    info.signature = string_field(manifest, "signature");
    info.reason = std::string(info.has_update ? texts::kNewer : texts::kUpToDate);
    return info;
}

UpdateInfo run_update_check(std::string_view channel, const UpdateEndpoint& endpoint) {
    return read_update_answer(
        net::http_request_text(update_check_url(endpoint.site_base, channel), "GET", endpoint.http));
}

UpdateInfo run_shared_update_check(std::string_view channel, const UpdateEndpoint& endpoint) {
    static std::mutex mutex;
    static std::map<std::string, std::shared_future<UpdateInfo>> under_way;
    const std::string key =
        update_check_url(endpoint.site_base, channel) + '\n' + endpoint.http.trusted_ca_file;
    std::promise<UpdateInfo> promise;
    std::shared_future<UpdateInfo> running;
    {
        std::lock_guard lock(mutex);
        auto [it, first] = under_way.try_emplace(key);
        if (first)
            it->second = promise.get_future().share();
        else
            running = it->second;
    }
    if (running.valid()) return running.get();
    UpdateInfo info = run_update_check(channel, endpoint);
    {
        std::lock_guard lock(mutex);
        under_way.erase(key);
    }
    promise.set_value(info);
    return info;
}

}  // namespace mewlin::update
