// Starts loopback_server.mjs once per test program and hands out addresses on it.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>

#include "net/http.hpp"

namespace mewlin::test {

inline std::string base64url(std::string_view bytes) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const auto n = (std::uint32_t(std::uint8_t(bytes[i])) << 16) |
                       (std::uint32_t(std::uint8_t(bytes[i + 1])) << 8) | std::uint8_t(bytes[i + 2]);
        for (int s = 18; s >= 0; s -= 6) out += kAlphabet[(n >> s) & 63];
    }
    if (const std::size_t rest = bytes.size() - i; rest > 0) {
        std::uint32_t n = std::uint32_t(std::uint8_t(bytes[i])) << 16;
        if (rest == 2) n |= std::uint32_t(std::uint8_t(bytes[i + 1])) << 8;
        for (std::size_t k = 0; k <= rest; ++k) out += kAlphabet[(n >> (18 - 6 * k)) & 63];
    }
    return out;
}

class LoopbackServer {
  public:
    static LoopbackServer& shared() {
        static LoopbackServer server;
        return server;
    }

    std::string http(std::string_view path) const { return origin(false, port_http_) + std::string(path); }
    std::string https(std::string_view path) const { return origin(true, port_https_) + std::string(path); }
    std::string untrusted(std::string_view path) const {
        return origin(true, port_untrusted_) + std::string(path);
    }
    std::string silent(std::string_view path) const { return origin(false, port_silent_) + std::string(path); }
    // A path that answers `status` with `body`; anything may follow it.
    static std::string answer(int status, std::string_view body) {
        return "/r/" + std::to_string(status) + "/" + base64url(body);
    }
    // What a client that trusts the throw-away CA is given.
    net::HttpOptions trust() const { return {ca_file_}; }
    // Files put here are served as /file/<name>.
    std::filesystem::path files() const { return dir_ / "files"; }

    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    ~LoopbackServer() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        if (to_server_ >= 0) ::close(to_server_);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

  private:
    LoopbackServer() {
        std::string dir = (std::filesystem::temp_directory_path() / "mewlin-net-XXXXXX").string();
        if (!::mkdtemp(dir.data())) throw std::runtime_error("mkdtemp failed");
        dir_ = dir;
        int out[2], in[2];
        if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(in, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::execlp("node", "node", MEWLIN_LOOPBACK_SERVER, dir.c_str(), nullptr);
            ::_exit(127);
        }
        ::close(out[1]);
        ::close(in[0]);
        to_server_ = in[1];  // closing it (also by dying) ends the server
        std::string line;
        char c = 0;
        while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
        ::close(out[0]);
        const auto info = nlohmann::json::parse(line, nullptr, false);
        if (!info.is_object()) throw std::runtime_error("loopback server did not start: " + line);
        port_http_ = info["http"];
        port_https_ = info["https"];
        port_untrusted_ = info["untrusted"];
        port_silent_ = info["silent"];
        ca_file_ = info["ca"];
    }

    static std::string origin(bool secure, int port) {
        return std::string(secure ? "https" : "http") + "://127.0.0.1:" + std::to_string(port);
    }

    std::filesystem::path dir_;
    pid_t pid_ = -1;
    int to_server_ = -1;
    int port_http_ = 0, port_https_ = 0, port_untrusted_ = 0, port_silent_ = 0;
    std::string ca_file_;
};

// A port on loopback where nothing listens.
inline int closed_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), len);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

}  // namespace mewlin::test
