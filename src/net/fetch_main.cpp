// mewlin-fetch: one HTTP exchange for the program, or one signature check. The request comes
// on standard input, the answer goes to standard output (fetch.hpp), and the process ends.
#include <unistd.h>

#include <csignal>
#include <string>

#include "net/ed25519.hpp"
#include "net/fetch.hpp"
#include "net/net_texts.hpp"

namespace {

// A request is a few hundred bytes; anything near this is not one of ours.
constexpr std::size_t kMaxRequest = 1 << 20;

}  // namespace

int main() {
    // The program may stop listening; that is no reason to die on a signal.
    std::signal(SIGPIPE, SIG_IGN);
    using namespace mewlin::net;
    std::string input;
    if (!read_fd(STDIN_FILENO, input, kMaxRequest)) input.clear();
    if (input.starts_with(kVerifyTag)) {
        const auto check = decode_verify_request(input);
        if (!check) return 1;
        const bool valid = ed25519_verify(check->public_key, check->message, check->signature);
        return write_fd(STDOUT_FILENO, valid ? kValidAnswer : kInvalidAnswer) ? 0 : 1;
    }
    const std::optional<FetchRequest> request = decode_fetch_request(input);
    // Should libcurl ever hang past the request's own bound, the alarm ends the helper.
    ::alarm(static_cast<unsigned>(
        (request ? request->options.total_timeout_ms : kTextTotalTimeoutMs) / 1000 + 2));
    FetchProgress progress;
    if (request && request->progress)
        progress = [](std::uint64_t received, std::int64_t total) {
            // A program that stopped listening ends us through the answer's write.
            (void)write_fd(STDOUT_FILENO, encode_fetch_progress(received, total));
        };
    const mewlin::Result<HttpResponse> answer =
        request ? fetch(request->url, request->method, request->body_limit, request->options,
                        progress)
                : mewlin::fail(std::string(texts::kNoRequest));
    return write_fd(STDOUT_FILENO, encode_fetch_answer(answer)) ? 0 : 1;
}
