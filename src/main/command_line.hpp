// The program's command line: what it answers itself (help, version) and what it asks of the
// running program (quit, the settings window, quiet mode).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/types.hpp"

namespace mewlin::app {

// Exit code of a command line that cannot be read, as the GNU tools use it.
inline constexpr int kUsageExit = 2;

// What a start asks of the running program; a start without options asks it to show itself.
enum class Request { show, settings, quiet_on, quiet_off, quit };

struct CommandLine {
    bool help = false;
    bool version = false;
    std::vector<Request> requests;  // in the order they are carried out; empty: show
};

// Reads argv: GTK's own options (--display and the like) are taken out and applied for the
// display opened later, whatever remains must be the program's. A failure is the text to
// print before leaving with kUsageExit.
Result<CommandLine> parse_command_line(int& argc, char**& argv);

std::string help_text();
std::string version_text();

}  // namespace mewlin::app
