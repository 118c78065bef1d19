// The stage's input shape as the page sends it: rectangles in logical pixels of the window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/types.hpp"

namespace mewlin::window {

// The host takes no more rectangles than this; the page sends a coarser outline instead.
inline constexpr std::size_t kMaxShapeRects = 256;

// Reads [x, y, w, h, x, y, w, h, …]: whole groups of four, each with a positive size and
// inside 0 … 32767 on both axes, at most kMaxShapeRects of them. Empty when anything is off.
std::optional<std::vector<platform::Rect>> input_shape_rects(std::span<const std::int32_t> flat);

}  // namespace mewlin::window
