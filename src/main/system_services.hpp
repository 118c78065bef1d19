// What the system commands and the tray use of the operating system: the real operations by
// default, replaceable in tests.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "platform/types.hpp"
#include "system/launch.hpp"

namespace mewlin::app {

struct SystemServices {
    // Where the autostart entry lives (the user's configuration directory).
    std::filesystem::path config_dir;
    std::function<Result<std::filesystem::path>()> executable;
    // Starts a program and lets it go.
    std::function<Status(const system::Argv&)> start;
    // Starts a program that must outlive this process.
    std::function<Status(const system::Argv&)> start_outliving;
    // The X display name and authority file the elevated copy is to use.
    std::function<std::string()> display;
    std::function<std::string()> xauthority;
    // Ends this process by force, a moment later.
    std::function<void()> end_process;
};

// The process-wide services; set up by start-up before the first command can run.
SystemServices& system_services();

// Shared by the commands and the tray.
Status open_in_browser(std::string_view url);
Status restart_elevated();

}  // namespace mewlin::app
