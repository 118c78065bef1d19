#include "window/input_shape.hpp"

#include <optional>

namespace mewlin::window {

std::optional<std::vector<platform::Rect>> input_shape_rects(std::span<const std::int32_t> flat) {
    // X keeps window coordinates in 16 bits.
    constexpr std::int32_t kLimit = 32767;
    if (flat.size() % 4 != 0 || flat.size() / 4 > kMaxShapeRects) return std::nullopt;
    std::vector<platform::Rect> rects;
    rects.reserve(flat.size() / 4);
    for (std::size_t i = 0; i < flat.size(); i += 4) {
        const std::int32_t x = flat[i], y = flat[i + 1], w = flat[i + 2], h = flat[i + 3];
        if (x < 0 || y < 0 || w <= 0 || h <= 0 || x > kLimit - w || y > kLimit - h)
            return std::nullopt;
        rects.push_back({x, y, x + w, y + h});
    }
    return rects;
}

}  // namespace mewlin::window
