// mewlin-fetch: one HTTP exchange for the program. The request comes on standard input, the
// answer goes to standard output (fetch.hpp), and the process ends.
#include <unistd.h>

#include <csignal>
#include <string>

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
    std::optional<FetchRequest> request;
    if (read_fd(STDIN_FILENO, input, kMaxRequest)) request = decode_fetch_request(input);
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
