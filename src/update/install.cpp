#include "update/install.hpp"

#include <glib.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

#include "platform/json_text.hpp"
#include "update/installer_platform.hpp"
#include "update/signature.hpp"
#include "update/site.hpp"
#include "update/update_texts.hpp"
#include "update/version.hpp"

namespace mewlin::update {

namespace {

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// The code point at `at` and its length in bytes; a malformed byte reads as itself (never
// white space).
std::pair<char32_t, std::size_t> decode_at(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t len = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3
                                    : (lead >> 3) == 0x1E   ? 4
                                                            : 0;
    if (len == 0 || at + len > text.size()) return {0xFFFD, 1};
    char32_t c = len == 1 ? lead : lead & (0x7F >> len);
    for (std::size_t i = 1; i < len; ++i) {
        const auto b = static_cast<unsigned char>(text[at + i]);
        if ((b & 0xC0) != 0x80) return {0xFFFD, 1};
        c = (c << 6) | (b & 0x3F);
    }
    static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kSmallest[len]) return {0xFFFD, 1};  // an overlong form is no character
    return {c, len};
}

bool is_lower_hex(std::string_view text) {
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

void report(const InstallEnv& env, std::string_view stage, std::string message,
            std::uint8_t percent) {
    if (env.report) env.report({std::string(stage), std::move(message), percent});
}

void report_error(const InstallEnv& env, std::string message) {
    report(env, "error", std::move(message), 0);
}

// One install at a time: each would download the whole installer and start it.
std::atomic<bool> g_running{false};
std::atomic<bool> g_cancel{false};

// Text rather than a program: an error page (HTML, JSON) served in the installer's place.
bool looks_like_text(std::string_view bytes) {
    const std::string_view head = bytes.substr(0, 512);
    return !head.empty() && head.find('\0') == std::string_view::npos &&
           !head.starts_with("\x7F" "ELF");
}

}  // namespace

std::string to_json(const InstallProgress& progress) {
    std::string out = "{\"stage\":";
    platform::append_json_string(out, progress.stage);
    out += ",\"message\":";
    platform::append_json_string(out, net::utf8_lossy(progress.message));
    out += ",\"percent\":" + std::to_string(progress.percent) + "}";
    return out;
}

std::string trim_space(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        auto [c, len] = decode_at(text, begin);
        if (!is_white_space(c)) break;
        begin += len;
    }
    std::size_t end = text.size();
    while (end > begin) {
        std::size_t start = end - 1;
        while (start > begin && end - start < 4 &&
               (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
            --start;
        auto [c, len] = decode_at(text, start);
        if (start + len != end || !is_white_space(c)) break;
        end = start;
    }
    return std::string(text.substr(begin, end - begin));
}

std::string sanitize_version(std::string_view version) {
    std::string out;
    for (char c : version) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
        if (!keep) continue;
        out += c;
        if (out.size() == kMaxVersionLength) break;
    }
    return out;
}

bool is_under_site(std::string_view url, std::string_view site_base) {
    return !site_base.empty() && url.size() > site_base.size() && url.starts_with(site_base) &&
           url[site_base.size()] == '/';
}

Result<InstallRequest> validate_install(std::string_view url, std::string_view sha256,
                                        std::string_view version, std::string_view signature,
                                        std::string_view site_base, bool signed_updates) {
    InstallRequest request;
    request.url = trim_space(url);
    if (!is_under_site(request.url, site_base)) return fail(std::string(texts::kNotOfficial));
    request.version = sanitize_version(version);
    if (request.version.empty()) return fail(std::string(texts::kBadVersion));
    request.sha256 = trim_space(sha256);
    for (char& c : request.sha256)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // Without a digest the download could not be checked, and unchecked code never runs.
    if (request.sha256.empty()) return fail(std::string(texts::kNoDigest));
    if (request.sha256.size() != 64 || !is_lower_hex(request.sha256))
        return fail(std::string(texts::kBadDigest));
    if (signed_updates) {
        const std::string text = trim_space(signature);
        if (text.empty()) return fail(std::string(texts::kNoSignature));
        auto raw = decode_base64(text);
        if (!raw || raw->size() != kSignatureSize)
            return fail(std::string(texts::kBadSignatureFormat));
        request.signature = std::move(*raw);
    }
    return request;
}

InstallEnv official_install_env(std::function<void(const InstallProgress&)> report,
                                std::function<void()> request_exit) {
    InstallEnv env;
    env.site_base = std::string(official_site_base());
    if (const std::string_view key = update_public_key(); !key.empty()) {
        // Checked when the build was configured; should it still not read, nothing verifies.
        env.public_key = decode_base64(key).value_or("unreadable key");
    }
    env.directory = private_temp_dir;
    env.launch = launch_detached;
    env.report = std::move(report);
    env.request_exit = std::move(request_exit);
    return env;
}

std::string installer_file_name(std::string_view version) {
    return "Mewlin-" + std::string(version) + "-setup" + std::string(kInstallerSuffix);
}

std::string sha256_hex(std::string_view bytes) {
    GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
    g_checksum_update(checksum, reinterpret_cast<const guchar*>(bytes.data()),
                      static_cast<gssize>(bytes.size()));
    std::string out = g_checksum_get_string(checksum);  // lower-case hex
    g_checksum_free(checksum);
    return out;
}

void run_install(const InstallRequest& request, const InstallEnv& env,
                 const std::function<bool()>& cancelled) {
    const auto stop = [&] { return cancelled && cancelled(); };
    const auto report_cancelled = [&] { report(env, "cancelled", std::string(texts::kCancelled), 0); };
    // Going back is never an update, whatever the manifest says: an older version may carry
    // the very flaw a newer one fixed, and its signature is as good as it ever was.
    if (!version_is_older(env.current_version, request.version))
        return report_error(env, texts::not_newer(request.version, env.current_version));
    report(env, "downloading", std::string(texts::kDownloading), 5);
    net::HttpWatch watch;
    watch.cancelled = stop;
    // The download's share of the bar runs from 5 to 80.
    watch.progress = [&](std::uint64_t received, std::int64_t total) {
        const auto part = total > 0 ? std::min<std::uint64_t>(
                                          received * 75 / static_cast<std::uint64_t>(total), 75)
                                    : 0;
        report(env, "downloading", texts::downloading(received, total),
               static_cast<std::uint8_t>(5 + part));
    };
    auto response = net::http_request(request.url, "GET", kInstallerBodyLimit, env.http, watch);
    if (stop()) return report_cancelled();
    if (!response) return report_error(env, texts::download_failed(response.error()));
    if (response->status != 200) return report_error(env, texts::download_status(response->status));
    if (response->body.empty())
        return report_error(env, texts::download_failed(texts::kEmptyDownload));
    // Cut off midway: say so, rather than blame the digest.
    if (response->expected_size >= 0 &&
        response->body.size() != static_cast<std::uint64_t>(response->expected_size))
        return report_error(env,
                            texts::download_incomplete(response->body.size(), response->expected_size));

    // Everything is checked in memory: a rejected download never reaches the disk.
    report(env, "verifying", std::string(texts::kVerifying), 80);
    const std::string digest = sha256_hex(response->body);
    if (digest != request.sha256)
        return report_error(env, looks_like_text(response->body)
                                     ? std::string(texts::kTextNotInstaller)
                                     : std::string(texts::kDigestMismatch));
    // The digest now stands for the bytes; the publisher's signature vouches for the digest as
    // this version.
    if (!env.public_key.empty()) {
        if (request.signature.empty()) return report_error(env, std::string(texts::kNoSignature));
        auto valid = env.verify ? env.verify(env.public_key,
                                             signed_message(request.version, digest),
                                             request.signature)
                                : Result<bool>(false);
        if (!valid) return report_error(env, texts::signature_unchecked(valid.error()));
        if (!*valid) return report_error(env, std::string(texts::kBadSignature));
    }
    if (!looks_like_installer(response->body))
        return report_error(env, std::string(texts::kNotAnInstaller));
    if (stop()) return report_cancelled();

    auto directory = env.directory();
    if (!directory) return report_error(env, texts::save_failed(directory.error()));
    const std::filesystem::path file = *directory / installer_file_name(request.version);
    if (auto saved = save_executable(file, response->body); !saved)
        return report_error(env, texts::save_failed(saved.error()));
    response->body = {};

    report(env, "launching", std::string(texts::kLaunching), 95);
    if (auto started = env.launch(file); !started)
        return report_error(env, texts::launch_failed(started.error()));
    report(env, "done", std::string(texts::kDone), 100);

    // Long enough for the pages to show the last message.
    std::this_thread::sleep_for(env.exit_delay);
    if (env.request_exit) env.request_exit();
}

Status start_install_update(std::string_view url, std::string_view sha256,
                            std::string_view version, std::string_view signature, InstallEnv env) {
    auto request =
        validate_install(url, sha256, version, signature, env.site_base, !env.public_key.empty());
    if (!request) return fail(request.error());
    if (g_running.exchange(true)) return fail(std::string(texts::kInstallBusy));
    g_cancel.store(false);
    std::thread([request = std::move(*request), env = std::move(env)] {
        run_install(request, env, [] { return g_cancel.load(); });
        g_running.store(false);
    }).detach();
    return {};
}

bool install_running() { return g_running.load(); }

Status cancel_install_update() {
    if (!g_running.load()) return fail(std::string(texts::kNothingToCancel));
    g_cancel.store(true);
    return {};
}

}  // namespace mewlin::update
