// The notification-area icon and its menu. Where the desktop has a StatusNotifier host the
// icon is announced there; else it embeds in an XEmbed tray; with neither it stays invisible
// and the program runs on without it.
#pragma once

#include <memory>

#include "platform/types.hpp"
#include "tray/app_icon.hpp"
#include "tray/tray_menu.hpp"

namespace mewlin::tray {

class Tray {
  public:
    // UI thread. Builds the menu of tray_menu_entries() and the indicator; a failure of either
    // is an error. The icon is a theme name or a file's full path (see tray_icon); the switches'
    // check marks start as `switches`.
    static Result<std::unique_ptr<Tray>> create(const TrayIcon& icon, TrayActions actions,
                                                const StageSwitches& switches = {});
    ~Tray();
    Tray(const Tray&) = delete;

    // UI thread: the check marks show these states.
    void show_switches(const StageSwitches& switches);

    Tray& operator=(const Tray&) = delete;

    struct Impl;

  private:
    explicit Tray(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace mewlin::tray
