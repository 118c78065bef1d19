#include "input/window_logical.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace mewlin::input {

std::int32_t logical_coordinate(std::int64_t physical_offset, float scale) {
    const float value = std::round(static_cast<float>(physical_offset) / scale);
    if (std::isnan(value)) return 0;
    // 2^31 is exact in float; the largest int32 is not.
    if (value >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
    if (value < -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

platform::Point to_window_logical(platform::Point screen, platform::NativeWindow main,
                                  platform::WindowSystem& windows) {
    if (main == 0) return {};
    const auto rect = windows.window_rect(main);
    if (!rect) return {};
    return to_window_logical(screen, *rect, main, windows);
}

platform::Point to_window_logical(platform::Point screen, const platform::Rect& outer,
                                  platform::NativeWindow main, platform::WindowSystem& windows) {
    const float scale = std::max(static_cast<float>(windows.dpi(main)) / 96.0f, 0.1f);
    return {logical_coordinate(std::int64_t{screen.x} - outer.left, scale),
            logical_coordinate(std::int64_t{screen.y} - outer.top, scale)};
}

}  // namespace mewlin::input
