// Keeping a window where the user can reach it when monitors come and go.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/types.hpp"

namespace mewlin::window {

// Where to move a window of which less than half shows on the monitors: inside the work area
// nearest to it (its top-left corner when the window is larger than the area). Empty when at
// least half of it shows, or when there is no work area.
std::optional<platform::Point> bring_into_view(const platform::Rect& window,
                                               std::span<const platform::Rect> monitors,
                                               std::span<const platform::Rect> work_areas);

// A monitor as the choice of screen sees it: its connector name ("DUMMY0"), its rectangle and
// work area (logical pixels), whether it is the primary one, and its pixels per logical one.
struct Monitor {
    std::string name;
    platform::Rect geometry;
    platform::Rect work_area;
    bool primary = false;
    int scale = 1;
};

// The monitor a window belongs on when the user chose `chosen`: that one while it is connected,
// else the primary one (the first when none is flagged). Null for '' (wherever the user puts
// it) and when no monitor is known.
const Monitor* home_monitor(std::string_view chosen, std::span<const Monitor> monitors);

// Where to move a window so that it stands on its home monitor: empty when at least half of it
// is there already, or there is no home. It keeps its offset from the top-left of the work area
// it stands in now, clamped inside the home monitor's work area. A window off every monitor
// stood in `was_in` (the work area of a monitor just gone) when it overlaps it, else in the
// nearest work area.
std::optional<platform::Point> move_onto_home(const platform::Rect& window, std::string_view chosen,
                                              std::span<const Monitor> monitors,
                                              std::optional<platform::Rect> was_in = std::nullopt);

}  // namespace mewlin::window
