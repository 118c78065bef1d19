// The tray menu's entries and what selecting each one does. Entries that concern the stage send
// it a `tray-command`; the page carries them out. The stage's switches are check entries that
// show the state the stage page last reported.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string_view>

namespace mewlin::tray {

struct TrayEntry {
    std::string_view id;  // empty for a separator
    std::string_view label;
};

// Top to bottom.
std::span<const TrayEntry> tray_menu_entries();

// The stage's switches, as its page reports them; all off until it does.
struct StageSwitches {
    bool second = false;  // the second cat
    bool split = false;   // the two cats' left and right split
    bool pass = false;    // click-through
    bool quiet = false;   // quiet mode
    bool operator==(const StageSwitches&) const = default;
};

// The state the entry `id` shows with its check mark; none for an entry that is not a switch.
std::optional<bool> switch_state(std::string_view id, const StageSwitches& switches);

// What the menu's entries act on. Each is called on the UI thread and must return at once.
struct TrayActions {
    std::function<void()> toggle_main;
    std::function<void(std::string_view label)> present;
    // Starts a new thread that runs the update check and broadcasts its result as
    // `mewlin-update`; every call starts its own check.
    std::function<void()> check_update;
    std::function<void()> open_site;
    // Broadcasts `tray-command` with the command text.
    std::function<void(std::string_view command)> send_tray_command;
    std::function<void()> restart_elevated;
    std::function<void()> quit;
};

// Carries out the entry `id`; ids that are not in the menu are ignored.
void select_tray_entry(std::string_view id, const TrayActions& actions);

}  // namespace mewlin::tray
