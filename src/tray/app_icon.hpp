// The application icon, carried inside the program in every size, for the windows and the tray.
#pragma once

#include <filesystem>
#include <string>

#include "platform/app_id.hpp"
#include "platform/types.hpp"

namespace mewlin::tray {

// The installed icon is named after the application.
inline constexpr const char* kIconName = kAppId;

// Makes the icon the default of every window (UI thread, after gtk_init).
Status set_default_window_icon();

// An icon name and the extra theme folder to find it in (empty when the installed icon theme
// has it already).
struct TrayIcon {
    std::string name;
    std::filesystem::path theme_path;
};

// The installed icon when there is one; otherwise the built-in one, written as a small icon
// theme into `dir`.
Result<TrayIcon> tray_icon(const std::filesystem::path& dir);

}  // namespace mewlin::tray
