// The application icon, carried inside the program in every size, for the windows and the tray.
#pragma once

#include <filesystem>
#include <span>
#include <string>

#include "platform/app_id.hpp"
#include "platform/types.hpp"

namespace mewlin::tray {

// The installed icon is named after the application.
inline constexpr const char* kIconName = kAppId;

// The size of the icon file the tray shows; the hosts scale it to the panel.
inline constexpr int kTrayIconSize = 64;

// Makes the icon the default of every window (UI thread, after gtk_init). Read from the bytes
// inside the program: no file is involved.
Status set_default_window_icon();

// What the tray shows: an icon name of the current theme, or the full path of a PNG file.
struct TrayIcon {
    std::string name;
    // Set when the built-in icon could be neither found nor written: the reason, for the log.
    std::string problem;
};

// The installed icon when the theme has one; otherwise the built-in one as a file in the first
// of `dirs` that has it already or can take it (a file is written only when missing or
// different); with none of them, the icon name alone, which a panel may not find.
TrayIcon tray_icon(std::span<const std::filesystem::path> dirs);

// The built-in icon of one size, as a file in `dir` (written only when missing or different).
Result<std::filesystem::path> icon_file(const std::filesystem::path& dir, int size);

}  // namespace mewlin::tray
