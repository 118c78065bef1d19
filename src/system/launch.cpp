#include "system/launch.hpp"

#include <glib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <thread>

#include "system/system_texts.hpp"

extern char** environ;

namespace mewlin::system {

namespace {

// A variable this process set for itself, and the user's own value it replaced (NAME=VALUE),
// if any. Written at start-up only, before other threads run.
struct OwnVariable {
    std::string name;
    std::optional<std::string> users;
};
std::vector<OwnVariable> own_variables;

}  // namespace

void set_own_variable(const char* name, const char* value) {
    if (g_getenv(name)) return;
    g_setenv(name, value, TRUE);
    own_variables.push_back({name, std::nullopt});
}

void replace_own_variable(const char* name, const char* value) {
    const char* users = g_getenv(name);
    if (users && std::string_view(users) == value) return;
    OwnVariable own{name, std::nullopt};
    if (users) own.users = std::string(name) + "=" + users;
    g_setenv(name, value, TRUE);
    own_variables.push_back(std::move(own));
}

std::vector<std::string> outside_environment() {
    std::vector<std::string> out;
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view text(*entry);
        const std::string_view name = text.substr(0, text.find('='));
        if (std::ranges::find(own_variables, name, &OwnVariable::name) == own_variables.end())
            out.emplace_back(text);
    }
    for (const OwnVariable& own : own_variables)
        if (own.users) out.push_back(*own.users);
    return out;
}

std::vector<char*> c_strings(const std::vector<std::string>& entries) {
    std::vector<char*> out;
    out.reserve(entries.size() + 1);
    for (const std::string& a : entries) out.push_back(const_cast<char*>(a.c_str()));
    out.push_back(nullptr);
    return out;
}

Status start_program(const Argv& argv) {
    if (argv.empty()) return fail(texts::cannot_start(""));
    std::vector<char*> args = c_strings(argv);
    const std::vector<std::string> environment = outside_environment();
    std::vector<char*> envp = c_strings(environment);
    GError* error = nullptr;
    // Without DO_NOT_REAP_CHILD GLib starts it through an intermediate process: no zombie.
    const gboolean started = g_spawn_async(nullptr, args.data(), envp.data(), G_SPAWN_SEARCH_PATH,
                                           nullptr, nullptr, nullptr, &error);
    if (started) return {};
    std::string text = texts::cannot_start(argv.front(), error ? error->message : "");
    g_clear_error(&error);
    return fail(std::move(text));
}

Status start_program_with_parent(const Argv& argv) {
    if (argv.empty()) return fail(texts::cannot_start(""));
    gchar* found = g_find_program_in_path(argv.front().c_str());
    if (!found) return fail(texts::cannot_start(argv.front(), texts::kProgramNotFound));
    const std::string program = found;
    g_free(found);
    // Everything the child processes use is made before the fork: after it, only calls that
    // are safe in a copy of a threaded process.
    std::vector<char*> args = c_strings(argv);
    const std::vector<std::string> environment = outside_environment();
    std::vector<char*> envp = c_strings(environment);
    const pid_t keeper = ::fork();
    if (keeper < 0) return fail(texts::cannot_start(argv.front(), std::strerror(errno)));
    if (keeper == 0) {
        // Our windows must go when we do: drop every inherited descriptor but the standard ones.
        ::close_range(3, ~0U, 0);
        ::signal(SIGINT, SIG_DFL);
        ::signal(SIGTERM, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        const pid_t child = ::fork();
        if (child == 0) {
            ::execve(program.c_str(), args.data(), envp.data());
            ::_exit(127);
        }
        if (child < 0) ::_exit(127);
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
    }
    // While we still run, the keeper is ours to collect.
    std::thread([keeper] {
        int status = 0;
        while (::waitpid(keeper, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return {};
}

Result<std::string> check_web_address(std::string_view url) {
    for (const char c : url) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F) return fail(std::string(texts::kNotWebAddress));
    }
    std::string text(url);
    GError* error = nullptr;
    GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, &error);
    g_clear_error(&error);
    if (!uri) return fail(std::string(texts::kNotWebAddress));
    const char* scheme = g_uri_get_scheme(uri);
    const char* host = g_uri_get_host(uri);
    const bool web =
        scheme &&
        (g_ascii_strcasecmp(scheme, "http") == 0 || g_ascii_strcasecmp(scheme, "https") == 0) &&
        host && *host;
    g_uri_unref(uri);
    if (!web) return fail(std::string(texts::kNotWebAddress));
    // The scheme is the text before the first ':', and only ASCII letters here.
    for (char& c : text) {
        if (c == ':') break;
        c = g_ascii_tolower(c);
    }
    return text;
}

Argv browser_argv(std::string_view url) {
    return {"xdg-open", std::string(url)};
}

Status open_in_browser(std::string_view url, const std::function<Status(const Argv&)>& start) {
    const auto address = check_web_address(url);
    if (!address) return fail(address.error());
    return start(browser_argv(*address));
}

Argv elevation_argv(std::string_view executable, std::string_view display,
                    std::string_view xauthority) {
    // pkexec clears the environment; env gives the elevated copy the user's display back.
    Argv argv{"pkexec", "env", "DISPLAY=" + std::string(display)};
    if (!xauthority.empty()) argv.push_back("XAUTHORITY=" + std::string(xauthority));
    argv.emplace_back(executable);
    return argv;
}

Status restart_elevated(const Result<ElevationTarget>& target,
                        const std::function<Status(const Argv&)>& start,
                        const std::function<void()>& end_process) {
    if (!target) return fail(target.error());
    if (auto started =
            start(elevation_argv(target->executable, target->display, target->xauthority));
        !started)
        return started;
    end_process();
    return {};
}

void end_process_soon() {
    std::thread([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::_exit(0);
    }).detach();
}

}  // namespace mewlin::system
