// Start at login: an autostart desktop entry in the user's configuration directory. The entry
// is the whole state, read as the desktops read it; nothing else is stored.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/types.hpp"

namespace mewlin::system {

// One argument of a desktop entry's Exec key, quoted so that any path reaches the program
// whole: double quotes with `"`, `` ` ``, `$` and `\` escaped and `%` doubled. The escapes of the
// entry's string values come on top when the key is written.
std::string desktop_exec_argument(std::string_view argument);

// The entry's text for starting `executable` (UTF-8).
std::string autostart_entry(std::string_view executable);

// <config_dir>/autostart/<application ID>.desktop
std::filesystem::path autostart_file(const std::filesystem::path& config_dir);

// <config_dir>/autostart/mewlin.desktop, where earlier versions wrote the entry; it counts as
// the state too until it is replaced or removed.
std::filesystem::path legacy_autostart_file(const std::filesystem::path& config_dir);

// The user's configuration directory (XDG_CONFIG_HOME, else ~/.config).
std::filesystem::path user_config_dir();

// On when an entry under either name is there, reads as a desktop entry and neither Hidden=true
// nor X-GNOME-Autostart-enabled=false switches it off.
bool autostart_enabled(const std::filesystem::path& config_dir);

// Writes the entry (replacing one that is there) or deletes it; deleting a missing entry fails.
Status set_autostart(const std::filesystem::path& config_dir,
                     const std::filesystem::path& executable, bool enabled);

}  // namespace mewlin::system
