// The program's four windows, in creation order. The stage stays above every other window; the
// others are ordinary windows that stand above it only while the user works in them.
#pragma once

#include <vector>

#include "shell/shell.hpp"

namespace mewlin::app {

inline constexpr const char* kMainWindow = "main";

inline const std::vector<shell::WindowEntry>& window_table() {
    static const std::vector<shell::WindowEntry> table = [] {
        shell::WindowEntry main{.label = "main",
                                .page = "index.html",
                                .title = "Mewlin",
                                .width = 460,
                                .height = 360,
                                // The sizes the settings window offers.
                                .min_width = 320,
                                .min_height = 250,
                                .max_width = 1200,
                                .max_height = 900,
                                .visible = true,
                                .decorated = false,
                                .transparent = true,
                                .keep_above = true,
                                .in_taskbar = false,
                                .resizable = false,
                                // Shortcuts come from the global input: the stage never needs
                                // the keyboard, and taking it would lose the user's typing.
                                .takes_focus = false,
                                // Shown once the page has put it where it was left.
                                .show_when_placed = true};
        shell::WindowEntry settings{.label = "settings",
                                    .page = "settings.html",
                                    .title = "喵趣 · 设置",
                                    .width = 620,
                                    .height = 720,
                                    .min_width = 480,
                                    .min_height = 480,
                                    .above_while_active = true};
        shell::WindowEntry about{.label = "about",
                                 .page = "about.html",
                                 .title = "关于 喵趣",
                                 .width = 560,
                                 .height = 700,
                                 .min_width = 420,
                                 .min_height = 520,
                                 .above_while_active = true};
        shell::WindowEntry dashboard{.label = "dashboard",
                                     .page = "dashboard.html",
                                     .title = "喵趣 · 数据与养成",
                                     .width = 680,
                                     .height = 720,
                                     .min_width = 520,
                                     .min_height = 520,
                                     .above_while_active = true};
        return std::vector{main, settings, about, dashboard};
    }();
    return table;
}

}  // namespace mewlin::app
