// One blocking HTTP exchange with fixed time-outs, a bound on the whole request, a body size
// limit and one short user-facing text for every failure. Only worker threads call it. The
// exchange runs in a helper process (fetch.hpp), which ends with it, and dies with this program.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "platform/types.hpp"

namespace mewlin::net {

// A fixed text: servers may key on it, so it does not follow the program's version.
inline constexpr std::string_view kUserAgent = "Mewlin/1.6 (WinHTTP)";
inline constexpr std::uint64_t kTextBodyLimit = 4194304;
inline constexpr int kConnectTimeoutMs = 5000;  // name resolution, connection and TLS
inline constexpr int kSendTimeoutMs = 5000;     // from connected until the request is out
inline constexpr int kSilenceTimeoutMs = 8000;  // no byte while waiting for headers or body
// The whole request, redirects included: a server that sends a byte now and then never falls
// silent for long enough, and must not hold its caller for ever.
inline constexpr int kTextTotalTimeoutMs = 30000;
inline constexpr int kDownloadTotalTimeoutMs = 30 * 60 * 1000;  // 256 MiB at ~1.2 Mbit/s
// How long past the bound the program waits for the helper to end itself before killing it.
inline constexpr int kHelperGraceMs = 2000;
inline constexpr int kMaxRedirects = 5;
inline constexpr std::size_t kReadChunk = 8192;
inline constexpr std::string_view kFetchHelperName = "mewlin-fetch";

struct HttpOptions {
    // Tests only: trust the certificates in this file instead of the system's store. The
    // program never sets it; certificate and host name checks stay on either way.
    std::string trusted_ca_file;
    // The bound on the whole request; past it the request fails with kNoResponse.
    int total_timeout_ms = kTextTotalTimeoutMs;
};

struct HttpResponse {
    std::uint16_t status = 0;  // 0 when it cannot be read
    std::string body;          // raw bytes
    std::int64_t expected_size = -1;  // the announced Content-Length; -1 when none
};

// Optional: how far a body has come, and a way to stop it. `progress` gets the bytes so far
// and the announced size (-1 when unknown), a few times a second at most; once `cancelled`
// answers true the exchange ends with kCancelled.
struct HttpWatch {
    std::function<void(std::uint64_t received, std::int64_t total)> progress;
    std::function<bool()> cancelled;
};

struct HttpText {
    std::uint16_t status = 0;
    std::string text;  // UTF-8; each invalid sequence became U+FFFD
};

// Any status is a result; the callers judge it. A body cut off after the headers came is
// returned as far as it arrived (expected_size tells). Redirects are followed a few times,
// only to the same scheme, host and port; one elsewhere is a failure. A request still running
// when options.total_timeout_ms have passed fails with kNoResponse.
Result<HttpResponse> http_request(std::string_view url, std::string_view method,
                                  std::uint64_t body_limit, const HttpOptions& options = {},
                                  const HttpWatch& watch = {});

// Tests: the helper to run instead of the one found beside the program.
void set_fetch_helper(std::filesystem::path path);

// For the program's end: kills every helper running now, so their requests fail at once with
// kCancelled, and every later request fails the same way without starting one.
void stop_requests();

// http_request with a 4 MiB limit, the body read as UTF-8. A body shorter than its announced
// length is a failed request (kNoResponse): half a manifest is no manifest.
Result<HttpText> http_request_text(std::string_view url, std::string_view method,
                                   const HttpOptions& options = {});

// Invalid sequences become U+FFFD, one per maximal invalid subpart.
std::string utf8_lossy(std::string_view bytes);

}  // namespace mewlin::net
