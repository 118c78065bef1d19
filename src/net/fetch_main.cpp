// mewlin-fetch: one HTTP exchange for the program. The request comes on standard input, the
// answer goes to standard output (fetch.hpp), and the process ends.
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>

#include "net/fetch.hpp"
#include "net/net_texts.hpp"

namespace {

// A request is a few hundred bytes; anything near this is not one of ours.
constexpr std::size_t kMaxRequest = 1 << 20;

bool read_all(int fd, std::string& out) {
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) return true;
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        out.append(buffer, static_cast<std::size_t>(n));
        if (out.size() > kMaxRequest) return false;
    }
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

int main() {
    // The program may stop listening; that is no reason to die on a signal.
    std::signal(SIGPIPE, SIG_IGN);
    using namespace mewlin::net;
    std::string input;
    std::optional<FetchRequest> request;
    if (read_all(STDIN_FILENO, input)) request = decode_fetch_request(input);
    const mewlin::Result<HttpResponse> answer =
        request ? fetch(request->url, request->method, request->body_limit, request->options)
                : mewlin::fail(std::string(texts::kNoRequest));
    return write_all(STDOUT_FILENO, encode_fetch_answer(answer)) ? 0 : 1;
}
