// Start-up: the window set, the command handler and the host's background threads.
#pragma once

namespace mewlin::app {

// Runs the program; answers the process exit code.
int run_app(int argc, char** argv);

}  // namespace mewlin::app
