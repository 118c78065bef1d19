// The main window's place and size and its monitor's work area in logical pixels, as the stage
// asks for them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/types.hpp"

namespace mewlin::window {

struct WindowBounds {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::int32_t area_x = 0;
    std::int32_t area_y = 0;
    std::uint32_t area_w = 0;
    std::uint32_t area_h = 0;
    double scale = 1.0;
    bool operator==(const WindowBounds&) const = default;
};

// Physical values divided by scale in double, halves away from zero; positions clamped to the
// signed and sizes to the unsigned 32-bit range, NaN → 0. No work area (no monitor) → zeros.
WindowBounds logical_bounds(platform::Point outer_position, platform::Size outer_size,
                            std::optional<platform::Rect> work_area, double scale);

// Keys in the order x, y, width, height, area_x, area_y, area_w, area_h, scale; no white space;
// scale as the shortest double text ("1.5", "1.0").
std::string to_json(const WindowBounds& bounds);

}  // namespace mewlin::window
