// Starting other programs: always with an argument vector, never through a shell, so no
// character of an argument is interpreted.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.hpp"

namespace mewlin::system {

using Argv = std::vector<std::string>;

// Sets an environment variable for this process and the processes WebKit starts for it, unless
// the user's environment already has one of that name. Programs started on the user's behalf
// (the browser, the installer) get the environment without it: the switches are for our views,
// not for theirs. Call at start-up, before other threads run.
void set_own_variable(const char* name, const char* value);

// Sets an environment variable for this process and the processes WebKit starts for it even
// where the user's environment has one of that name: for a switch that must hold for our own
// views. Programs started on the user's behalf get the user's own value, or none. Call at
// start-up, before other threads run.
void replace_own_variable(const char* name, const char* value);

// This process's environment as the user gave it: without the variables set_own_variable set,
// and with the user's values of those replace_own_variable replaced; as NAME=VALUE texts.
std::vector<std::string> outside_environment();

// A null-terminated vector pointing into `entries`, for exec and spawn calls.
std::vector<char*> c_strings(const std::vector<std::string>& entries);

// Starts argv[0] (looked up in PATH) with the outside environment and lets it go: no waiting,
// nothing captured.
Status start_program(const Argv& argv);

// Starts argv[0] under a small process of our own that waits for it, so that the program
// keeps a living parent after this process has ended (an elevation helper refuses to serve a
// caller that is gone). The waiting process holds none of this process's files or connections.
Status start_program_with_parent(const Argv& argv);

// Only web addresses are opened: an address may come from a downloaded record, and opening a
// local path or another scheme's handler can run programs. The answer is the address to open:
// the scheme in lower case, since the desktop's opener hands "HTTPS:" to a file handler
// instead of the user's browser. White space and control characters are refused, not passed on.
Result<std::string> check_web_address(std::string_view url);

Argv browser_argv(std::string_view url);

// Opens a web address in the user's browser.
Status open_in_browser(std::string_view url, const std::function<Status(const Argv&)>& start);

// The running program again, with administrator rights, on the same display.
Argv elevation_argv(std::string_view executable, std::string_view display,
                    std::string_view xauthority);

struct ElevationTarget {
    std::string executable;
    std::string display;     // the X display name
    std::string xauthority;  // empty: none to pass
};

// Starts the elevated copy and then ends this process by force (`end_process`), whether or not
// the user accepts the elevation. When the copy cannot be started, nothing else happens.
Status restart_elevated(const Result<ElevationTarget>& target,
                        const std::function<Status(const Argv&)>& start,
                        const std::function<void()>& end_process);

// This process's forced end, a moment after the call (so a command's answer can still go out).
void end_process_soon();

}  // namespace mewlin::system
