// Screen point → main-window-relative logical pixels, as the input events and the drag carry it.
#pragma once

#include "platform/types.hpp"
#include "platform/window_system.hpp"

namespace mewlin::input {

// (screen − the window's outer top-left) ÷ max(DPI ÷ 96, 0.1), divided in 32-bit float, halves
// away from zero, saturated to the 32-bit range (NaN → 0). (0, 0) without a main window or when
// its rectangle cannot be read.
platform::Point to_window_logical(platform::Point screen, platform::NativeWindow main,
                                  platform::WindowSystem& windows);

// The same for a caller that has already read the window's outer rectangle.
platform::Point to_window_logical(platform::Point screen, const platform::Rect& outer,
                                  platform::NativeWindow main, platform::WindowSystem& windows);

// The conversion of one coordinate, for callers that already hold the scale.
std::int32_t logical_coordinate(std::int64_t physical_offset, float scale);

}  // namespace mewlin::input
