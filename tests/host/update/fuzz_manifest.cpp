// libFuzzer target (make fuzz): the manifest reader and the install checks, signature included,
// on any answer.
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string_view>

#include "update/install.hpp"
#include "update/signature.hpp"
#include "update/update_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const auto info =
        mewlin::update::read_update_answer(mewlin::net::HttpText{200, mewlin::net::utf8_lossy(body)});
    // A record that is not ok carries nothing of the manifest; a usable one has a version.
    if (!info.ok && (!info.latest.empty() || !info.notes.empty() || !info.download_url.empty() ||
                     !info.published.empty() || !info.sha256.empty() || info.has_update ||
                     info.force))
        std::abort();
    if (info.ok && info.latest.empty()) std::abort();
    // Whatever it holds, the record is valid JSON for the pages.
    if (!nlohmann::json::accept(mewlin::update::to_json(info))) std::abort();
    // And what a page would pass on to the installer is checked without harm, by a build with
    // the publisher's key and by one without.
    for (const bool signed_updates : {false, true}) {
        auto request = mewlin::update::validate_install(info.download_url, info.sha256, info.latest,
                                                        info.signature, "https://a.example",
                                                        signed_updates);
        if (request && (request->version.empty() || request->version.size() > 32 ||
                        request->sha256.size() != 64 ||
                        !request->url.starts_with("https://a.example/") ||
                        request->signature.size() != (signed_updates ? 64u : 0u)))
            std::abort();
    }
    // One text per signature: whatever decodes encodes back to itself.
    if (auto raw = mewlin::update::decode_base64(info.signature);
        raw && mewlin::update::encode_base64(*raw) != info.signature)
        std::abort();
    return 0;
}
