// The HTTP exchange itself, over libcurl, and the few bytes that carry a request to the fetch
// helper and its answer back. Only the helper (mewlin-fetch) links libcurl: the program hands
// every request to a short-lived helper process (http.hpp), so libcurl and its TLS libraries
// never load into the long-running program.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "net/http.hpp"

namespace mewlin::net {

// How far the body has come: bytes so far and the announced size (-1: unknown).
using FetchProgress = std::function<void(std::uint64_t, std::int64_t)>;

// What http_request promises, done in this process; `progress` is called at most every
// kProgressEveryMs while a body arrives.
Result<HttpResponse> fetch(std::string_view url, std::string_view method,
                           std::uint64_t body_limit, const HttpOptions& options = {},
                           const FetchProgress& progress = {});

inline constexpr int kProgressEveryMs = 250;

struct FetchRequest {
    std::string url;
    std::string method;
    std::uint64_t body_limit = 0;
    HttpOptions options;
    bool progress = false;  // the helper sends progress lines before its answer
};

// "progress <received> <total>\n", sent ahead of the answer.
std::string encode_fetch_progress(std::uint64_t received, std::int64_t total);

// Each field as "<decimal length>:<bytes>", so any byte of an address travels unchanged: the
// address, method, body limit, trusted CA file, progress flag and the whole request's bound.
std::string encode_fetch_request(const FetchRequest& request);
std::optional<FetchRequest> decode_fetch_request(std::string_view bytes);

// "ok <status> <expected size>\n" and the body, or "error\n" and the text.
std::string encode_fetch_answer(const Result<HttpResponse>& answer);
// Anything else, a cut-off answer included, is the failure `broken`.
Result<HttpResponse> decode_fetch_answer(std::string_view bytes, std::string_view broken);

// The helper's other task: checking an Ed25519 signature (verify.hpp). The request is
// "verify\n" and three fields as above; the answer "valid\n" or "invalid\n".
struct VerifyRequest {
    std::string public_key;
    std::string message;
    std::string signature;
};
inline constexpr std::string_view kVerifyTag = "verify\n";
inline constexpr std::string_view kValidAnswer = "valid\n";
inline constexpr std::string_view kInvalidAnswer = "invalid\n";
std::string encode_verify_request(const VerifyRequest& request);
std::optional<VerifyRequest> decode_verify_request(std::string_view bytes);

// Runs the helper once with `request`: its answer (progress lines taken off and handed to
// `watch`), or the failure text when it cannot start, is cancelled or stopped, dies, answers
// more than `cap` bytes or is still running after `limit_ms` (then it is killed). The helper
// gets SIGKILL when the thread that started it ends, so it never outlives this program.
Result<std::string> run_fetch_helper(std::string_view request, std::uint64_t cap,
                                     const HttpWatch& watch = {},
                                     int limit_ms = kTextTotalTimeoutMs + kHelperGraceMs);

// The pipe between the two: reads to the end (false once more than `cap` bytes came), and
// writes everything; both go on after an interrupted call.
bool read_fd(int fd, std::string& out, std::uint64_t cap);
bool write_fd(int fd, std::string_view bytes);

}  // namespace mewlin::net
