// The update check: one GET of the version manifest, condensed into an UpdateInfo. A check
// never fails; every problem ends up in the record's reason.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "net/http.hpp"
#include "platform/types.hpp"

namespace mewlin::update {

// The result of a check; written as JSON with its keys in this order.
struct UpdateInfo {
    bool ok = false;
    std::string current;
    std::string latest;
    bool has_update = false;
    bool force = false;
    std::string notes;
    std::string download_url;
    std::string published;
    std::string sha256;
    std::string signature;  // the publisher's, base64 (signature.hpp), unchanged
    std::string reason;
    bool operator==(const UpdateInfo&) const = default;
};

std::string to_json(const UpdateInfo& info);

// Where the manifest comes from: the official site, or a test server.
struct UpdateEndpoint {
    std::string site_base;
    net::HttpOptions http;
};
UpdateEndpoint official_endpoint();

// site_base + "/api/update/latest?version=<current>&channel=<channel>", the channel unchanged.
std::string update_check_url(std::string_view site_base, std::string_view channel);

// What the service answered (or the transport's failure), read as a manifest.
UpdateInfo read_update_answer(const Result<net::HttpText>& answer);

// Blocking: up to the HTTP client's bound on a whole request.
UpdateInfo run_update_check(std::string_view channel,
                            const UpdateEndpoint& endpoint = official_endpoint());

// run_update_check, except that a check asked for while one for the same address is under way
// waits for that one's result instead of sending a request of its own.
UpdateInfo run_shared_update_check(std::string_view channel,
                                   const UpdateEndpoint& endpoint = official_endpoint());

}  // namespace mewlin::update
