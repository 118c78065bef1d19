// The tray menu's entries and what selecting each one does. Entries that concern the stage send
// it a `tray-command`; the page carries them out.
#pragma once

#include <functional>
#include <span>
#include <string_view>

namespace mewlin::tray {

struct TrayEntry {
    std::string_view id;  // empty for a separator
    std::string_view label;
};

// Top to bottom.
std::span<const TrayEntry> tray_menu_entries();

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
