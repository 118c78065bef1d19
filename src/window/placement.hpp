// Keeping a window where the user can reach it when monitors come and go.
#pragma once

#include <optional>
#include <span>

#include "platform/types.hpp"

namespace mewlin::window {

// Where to move a window of which less than half shows on the monitors: inside the work area
// nearest to it (its top-left corner when the window is larger than the area). Empty when at
// least half of it shows, or when there is no work area.
std::optional<platform::Point> bring_into_view(const platform::Rect& window,
                                               std::span<const platform::Rect> monitors,
                                               std::span<const platform::Rect> work_areas);

}  // namespace mewlin::window
