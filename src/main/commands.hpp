// The commands the pages may invoke, matched by exact name, with strictly decoded arguments.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "input/input_pause.hpp"
#include "input/move_drag.hpp"
#include "input/shortcut_keys.hpp"
#include "main/args.hpp"
#include "platform/window_system.hpp"
#include "shell/window_ops.hpp"
#include "tray/tray_menu.hpp"

namespace mewlin::app {

struct CommandServices {
    shell::WindowOps& windows;
    platform::WindowStyles& styles;
    input::MoveDragState& drag;
    const input::MainWindowHandle& main_window;
    // A new file for a plain file name in the user's download folder.
    std::function<Result<std::filesystem::path>(std::string_view name)> download_destination;
    // Encodes PNG data-URL frames into a WebM file.
    std::function<Status(const std::filesystem::path& path, std::uint32_t fps,
                         const std::vector<std::string>& frames)>
        encode_webm;
    // Broadcasts an event (name, payload JSON text) to every page, in order.
    std::function<void(std::string_view name, std::string_view payload_json)> emit = {};
    // Ends the program (as windows.request_exit) from a thread that may outlive the shell.
    std::function<void()> request_exit = {};
    // Parks the input poller; none = the command fails.
    input::InputPause* input_pause = nullptr;
    // Shows the stage's switches in the tray menu (from any thread).
    std::function<void(const tray::StageSwitches&)> show_switches = {};
    // Whether the poller takes the shortcut keys over the stage; none = the mode is ignored.
    input::ShortcutKeys* shortcut_keys = nullptr;
};

// Every command name, in catalogue order.
std::span<const std::string_view> command_names();

// Whether the command `name` may wait on the network for long (the update check), so that it
// runs apart from the commands the windows need at once.
bool is_slow_command(std::string_view name);

// Runs the command `name` for the page of the window `caller`: the JSON text of the result, or
// the error text (an unknown name, a refused argument, or the command's own failure).
Result<std::string> run_command(std::string_view name, const nlohmann::json& args,
                                std::string_view caller, CommandServices& services);

// The update check's channel argument: optional text, "stable" when absent.
Result<std::string> update_channel(const Args& args);

}  // namespace mewlin::app
