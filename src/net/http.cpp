#include "net/http.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <mutex>
#include <set>
#include <system_error>

#include "net/fetch.hpp"
#include "net/net_texts.hpp"
#include "net/url.hpp"

extern char** environ;

namespace mewlin::net {

namespace {

struct HelperChoice {
    std::mutex mutex;
    std::filesystem::path path;
};

HelperChoice& helper_choice() {
    static HelperChoice choice;
    return choice;
}

// The helper sits beside the program in a build, and in the library folder of an install.
std::filesystem::path find_helper() {
    {
        HelperChoice& choice = helper_choice();
        std::lock_guard lock(choice.mutex);
        if (!choice.path.empty()) return choice.path;
    }
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    const std::filesystem::path dir = self.parent_path();
    for (const auto& candidate : {dir / kFetchHelperName,
                                  dir / ".." / "libexec" / "mewlin" / kFetchHelperName}) {
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

// The helpers running now, so that the program's end can kill them. A pid leaves the set
// before it is reaped, so a kill under the lock never reaches a process that reused it.
struct Helpers {
    std::mutex mutex;
    std::set<pid_t> running;
    bool stopped = false;
};

Helpers& helpers() {
    static Helpers list;
    return list;
}

using Clock = std::chrono::steady_clock;

struct Fd {
    int fd = -1;
    ~Fd() { close(); }
    void close() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

// Reads the helper's progress lines and its answer. False: the pipe failed, the answer went
// over `cap`, the watcher cancelled (`cancelled` set) or the deadline passed.
bool read_answer(int fd, std::string& answer, std::uint64_t cap, const HttpWatch& watch,
                 Clock::time_point deadline, bool& cancelled) {
    static constexpr std::string_view kProgress = "progress ";
    bool in_answer = false;
    char buffer[65536];
    for (;;) {
        if (watch.cancelled && watch.cancelled()) {
            cancelled = true;
            return false;
        }
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        const int wait =
            static_cast<int>(std::min<std::int64_t>(left, watch.cancelled ? 100 : left));
        const int ready = ::poll(&p, 1, wait);
        if (ready < 0 && errno != EINTR) return false;
        if (ready <= 0) continue;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) return true;
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        answer.append(buffer, static_cast<std::size_t>(n));
        // Progress lines come only ahead of the answer, each whole.
        while (!in_answer) {
            if (answer.size() < kProgress.size()) {
                if (!kProgress.starts_with(answer)) in_answer = true;
                break;
            }
            if (!answer.starts_with(kProgress)) {
                in_answer = true;
                break;
            }
            const std::size_t end = answer.find('\n');
            if (end == std::string::npos) {
                if (answer.size() > 64) return false;
                break;
            }
            std::uint64_t received = 0;
            std::int64_t total = -1;
            const char* at = answer.data() + kProgress.size();
            const char* last = answer.data() + end;
            auto [mid, ec] = std::from_chars(at, last, received);
            if (ec == std::errc() && mid < last && *mid == ' ') {
                auto [stop, ec2] = std::from_chars(mid + 1, last, total);
                if (ec2 == std::errc() && stop == last && watch.progress)
                    watch.progress(received, total);
            }
            answer.erase(0, end + 1);
        }
        if (answer.size() > cap) return false;
    }
}

int wait_for(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return status;
}

// In the child between fork and exec: only async-signal-safe calls.
[[noreturn]] void become_helper(pid_t parent, int request_fd, int answer_fd, int exec_fd,
                                const char* program, char* const argv[]) {
    // Dies with the thread that started it; a parent already gone is caught by the check.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);
    const auto onto = [](int fd, int target) {
        if (fd == target) return ::fcntl(fd, F_SETFD, 0) == 0;
        return ::dup2(fd, target) == target;
    };
    if (!onto(request_fd, STDIN_FILENO) || !onto(answer_fd, STDOUT_FILENO)) ::_exit(127);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(program, argv, environ);
    // The close-on-exec pipe tells the parent that no helper runs.
    const char failed = 1;
    (void)!::write(exec_fd, &failed, 1);
    ::_exit(127);
}

}  // namespace

void set_fetch_helper(std::filesystem::path path) {
    HelperChoice& choice = helper_choice();
    std::lock_guard lock(choice.mutex);
    choice.path = std::move(path);
}

void stop_requests() {
    Helpers& list = helpers();
    std::lock_guard lock(list.mutex);
    list.stopped = true;
    for (const pid_t pid : list.running) ::kill(pid, SIGKILL);
}

Result<std::string> run_fetch_helper(std::string_view request, std::uint64_t cap,
                                     const HttpWatch& watch, int limit_ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(limit_ms);
    const std::filesystem::path helper = find_helper();
    if (helper.empty()) return fail(std::string(texts::kNoSession));

    int to_child[2];
    int from_child[2];
    if (::pipe2(to_child, O_CLOEXEC) != 0) return fail(std::string(texts::kNoSession));
    Fd request_in{to_child[0]}, request_out{to_child[1]};
    if (::pipe2(from_child, O_CLOEXEC) != 0) return fail(std::string(texts::kNoSession));
    Fd answer_in{from_child[0]}, answer_out{from_child[1]};
    int exec_pipe[2];
    if (::pipe2(exec_pipe, O_CLOEXEC) != 0) return fail(std::string(texts::kNoSession));
    Fd exec_in{exec_pipe[0]}, exec_out{exec_pipe[1]};

    std::string program = helper.string();
    char* argv[] = {program.data(), nullptr};
    const pid_t parent = ::getpid();
    pid_t pid = -1;
    {
        Helpers& list = helpers();
        std::lock_guard lock(list.mutex);
        if (list.stopped) return fail(std::string(texts::kCancelled));
        pid = ::fork();
        if (pid == 0)
            become_helper(parent, request_in.fd, answer_out.fd, exec_out.fd, program.c_str(), argv);
        if (pid < 0) return fail(std::string(texts::kNoSession));
        list.running.insert(pid);
    }
    request_in.close();
    answer_out.close();
    exec_out.close();
    char exec_failed = 0;
    ssize_t got = 0;
    while ((got = ::read(exec_in.fd, &exec_failed, 1)) < 0 && errno == EINTR) {
    }
    if (got == 1) {
        {
            Helpers& list = helpers();
            std::lock_guard lock(list.mutex);
            list.running.erase(pid);
        }
        wait_for(pid);
        return fail(std::string(texts::kNoSession));
    }

    // A request is far smaller than a pipe's buffer, so this cannot wait on the helper.
    const bool sent = write_fd(request_out.fd, request);
    request_out.close();
    std::string answer;
    bool cancelled = false;
    const bool complete =
        sent && read_answer(answer_in.fd, answer, cap, watch, deadline, cancelled);
    bool stopped = false;
    {
        Helpers& list = helpers();
        std::lock_guard lock(list.mutex);
        list.running.erase(pid);
        stopped = list.stopped;
    }
    if (!complete) ::kill(pid, SIGKILL);
    answer_in.close();
    const int status = wait_for(pid);
    const bool ended_well =
        complete && status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (cancelled || (stopped && !ended_well)) return fail(std::string(texts::kCancelled));
    // A helper that died, answered wrongly or ran out of time was cut off on the way.
    if (!ended_well) return fail(std::string(texts::kNoResponse));
    return answer;
}

Result<HttpResponse> http_request(std::string_view url, std::string_view method,
                                  std::uint64_t body_limit, const HttpOptions& options,
                                  const HttpWatch& watch) {
    // Addresses are judged here with the same texts; only a usable one starts a helper.
    if (auto target = split_url(url); !target) return fail(target.error());
    auto answer =
        run_fetch_helper(encode_fetch_request({std::string(url), std::string(method), body_limit,
                                               options, static_cast<bool>(watch.progress)}),
                         body_limit + 4096, watch, options.total_timeout_ms + kHelperGraceMs);
    if (!answer) return fail(answer.error());
    return decode_fetch_answer(*answer, texts::kNoResponse);
}

Result<HttpText> http_request_text(std::string_view url, std::string_view method,
                                   const HttpOptions& options) {
    auto response = http_request(url, method, kTextBodyLimit, options);
    if (!response) return fail(response.error());
    if (method != "HEAD" && response->expected_size >= 0 &&
        response->body.size() < static_cast<std::uint64_t>(response->expected_size))
        return fail(std::string(texts::kNoResponse));
    return HttpText{response->status, utf8_lossy(response->body)};
}

std::string utf8_lossy(std::string_view bytes) {
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char lead = p[i];
        if (lead < 0x80) {
            out += static_cast<char>(lead);
            ++i;
            continue;
        }
        int need = 0;
        unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
        if (lead >= 0xC2 && lead <= 0xDF) {
            need = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            need = 2;
            if (lead == 0xE0) lo = 0xA0;
            if (lead == 0xED) hi = 0x9F;  // no surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            need = 3;
            if (lead == 0xF0) lo = 0x90;
            if (lead == 0xF4) hi = 0x8F;
        } else {
            out += kReplacement;
            ++i;
            continue;
        }
        // The longest valid prefix of a sequence is replaced as one.
        std::size_t j = i + 1;
        int got = 0;
        while (got < need && j < n) {
            const unsigned char b = p[j];
            const bool ok = got == 0 ? (b >= lo && b <= hi) : (b >= 0x80 && b <= 0xBF);
            if (!ok) break;
            ++j;
            ++got;
        }
        if (got == need)
            out.append(bytes.substr(i, j - i));
        else
            out += kReplacement;
        i = j;
    }
    return out;
}

}  // namespace mewlin::net
