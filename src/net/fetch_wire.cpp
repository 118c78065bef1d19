#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

#include "net/fetch.hpp"

namespace mewlin::net {

namespace {

void put_field(std::string& out, std::string_view field) {
    out += std::to_string(field.size());
    out += ':';
    out += field;
}

std::optional<std::string> take_field(std::string_view& in) {
    const std::size_t colon = in.find(':');
    if (colon == std::string_view::npos || colon == 0 || colon > 20) return std::nullopt;
    std::size_t size = 0;
    const auto [end, ec] = std::from_chars(in.data(), in.data() + colon, size);
    if (ec != std::errc() || end != in.data() + colon || size > in.size() - colon - 1)
        return std::nullopt;
    std::string field(in.substr(colon + 1, size));
    in.remove_prefix(colon + 1 + size);
    return field;
}

}  // namespace

std::string encode_fetch_request(const FetchRequest& request) {
    std::string out;
    put_field(out, request.url);
    put_field(out, request.method);
    put_field(out, std::to_string(request.body_limit));
    put_field(out, request.options.trusted_ca_file);
    put_field(out, request.progress ? "1" : "0");
    put_field(out, std::to_string(request.options.total_timeout_ms));
    return out;
}

std::optional<FetchRequest> decode_fetch_request(std::string_view bytes) {
    FetchRequest request;
    auto url = take_field(bytes);
    auto method = take_field(bytes);
    auto limit = take_field(bytes);
    auto ca = take_field(bytes);
    auto progress = take_field(bytes);
    auto total = take_field(bytes);
    if (!url || !method || !limit || !ca || !progress || !total || !bytes.empty() ||
        (*progress != "0" && *progress != "1"))
        return std::nullopt;
    request.progress = *progress == "1";
    const auto [end, ec] =
        std::from_chars(limit->data(), limit->data() + limit->size(), request.body_limit);
    if (ec != std::errc() || end != limit->data() + limit->size()) return std::nullopt;
    int& total_ms = request.options.total_timeout_ms;
    const auto [total_end, total_ec] =
        std::from_chars(total->data(), total->data() + total->size(), total_ms);
    if (total_ec != std::errc() || total_end != total->data() + total->size() || total_ms <= 0)
        return std::nullopt;
    request.url = std::move(*url);
    request.method = std::move(*method);
    request.options.trusted_ca_file = std::move(*ca);
    return request;
}

std::string encode_verify_request(const VerifyRequest& request) {
    std::string out(kVerifyTag);
    put_field(out, request.public_key);
    put_field(out, request.message);
    put_field(out, request.signature);
    return out;
}

std::optional<VerifyRequest> decode_verify_request(std::string_view bytes) {
    if (!bytes.starts_with(kVerifyTag)) return std::nullopt;
    bytes.remove_prefix(kVerifyTag.size());
    auto key = take_field(bytes);
    auto message = take_field(bytes);
    auto signature = take_field(bytes);
    if (!key || !message || !signature || !bytes.empty()) return std::nullopt;
    return VerifyRequest{std::move(*key), std::move(*message), std::move(*signature)};
}

std::string encode_fetch_answer(const Result<HttpResponse>& answer) {
    if (!answer) return "error\n" + answer.error();
    std::string out = "ok " + std::to_string(answer->status) + " " +
                      std::to_string(answer->expected_size) + "\n";
    out += answer->body;
    return out;
}

Result<HttpResponse> decode_fetch_answer(std::string_view bytes, std::string_view broken) {
    const std::size_t newline = bytes.find('\n');
    if (newline == std::string_view::npos) return fail(std::string(broken));
    const std::string_view head = bytes.substr(0, newline);
    const std::string_view rest = bytes.substr(newline + 1);
    if (head == "error") {
        if (rest.empty()) return fail(std::string(broken));
        return fail(std::string(rest));
    }
    if (!head.starts_with("ok ")) return fail(std::string(broken));
    std::uint16_t status = 0;
    std::int64_t expected = -1;
    const std::string_view fields = head.substr(3);
    const char* const last = fields.data() + fields.size();
    auto [end, ec] = std::from_chars(fields.data(), last, status);
    if (ec != std::errc()) return fail(std::string(broken));
    if (end != last) {
        if (*end != ' ') return fail(std::string(broken));
        auto [size_end, size_ec] = std::from_chars(end + 1, last, expected);
        if (size_ec != std::errc() || size_end != last || expected < -1)
            return fail(std::string(broken));
    }
    return HttpResponse{status, std::string(rest), expected};
}

std::string encode_fetch_progress(std::uint64_t received, std::int64_t total) {
    return "progress " + std::to_string(received) + " " + std::to_string(total) + "\n";
}

bool read_fd(int fd, std::string& out, std::uint64_t cap) {
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) return true;
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        out.append(buffer, static_cast<std::size_t>(n));
        if (out.size() > cap) return false;
    }
}

bool write_fd(int fd, std::string_view bytes) {
    // A reader that has gone (a helper that died at start) must fail the write, not end this
    // program: SIGPIPE is held back on this thread while writing, and one the write raised is
    // taken off before the mask is restored. One already pending stays for its owner.
    sigset_t pipe_only;
    sigset_t previous;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_only, &previous);
    sigset_t pending;
    sigpending(&pending);
    const bool was_pending = sigismember(&pending, SIGPIPE) == 1;
    bool sent = true;
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            sent = false;
            break;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    if (!sent && errno == EPIPE && !was_pending) {
        const timespec now{};
        while (sigtimedwait(&pipe_only, nullptr, &now) == -1 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return sent;
}

}  // namespace mewlin::net
