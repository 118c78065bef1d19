#include "window/bounds.hpp"

#include <cmath>
#include <limits>

#include "platform/json_text.hpp"

namespace mewlin::window {
namespace {

template <class Int>
Int logical(double physical, double scale) {
    const double value = std::round(physical / scale);
    if (std::isnan(value)) return 0;
    constexpr double lo = static_cast<double>(std::numeric_limits<Int>::min());
    constexpr double hi = static_cast<double>(std::numeric_limits<Int>::max());
    if (value <= lo) return std::numeric_limits<Int>::min();
    if (value >= hi) return std::numeric_limits<Int>::max();
    return static_cast<Int>(value);
}

}  // namespace

WindowBounds logical_bounds(platform::Point outer_position, platform::Size outer_size,
                            std::optional<platform::Rect> work_area, double scale) {
    WindowBounds b;
    b.x = logical<std::int32_t>(outer_position.x, scale);
    b.y = logical<std::int32_t>(outer_position.y, scale);
    b.width = logical<std::uint32_t>(outer_size.width, scale);
    b.height = logical<std::uint32_t>(outer_size.height, scale);
    if (work_area) {
        const auto& a = *work_area;
        b.area_x = logical<std::int32_t>(a.left, scale);
        b.area_y = logical<std::int32_t>(a.top, scale);
        b.area_w = logical<std::uint32_t>(double(a.right) - a.left, scale);
        b.area_h = logical<std::uint32_t>(double(a.bottom) - a.top, scale);
    }
    b.scale = scale;
    return b;
}

std::string to_json(const WindowBounds& b) {
    std::string out = "{\"x\":" + std::to_string(b.x);
    out += ",\"y\":" + std::to_string(b.y);
    out += ",\"width\":" + std::to_string(b.width);
    out += ",\"height\":" + std::to_string(b.height);
    out += ",\"area_x\":" + std::to_string(b.area_x);
    out += ",\"area_y\":" + std::to_string(b.area_y);
    out += ",\"area_w\":" + std::to_string(b.area_w);
    out += ",\"area_h\":" + std::to_string(b.area_h);
    out += ",\"scale\":";
    platform::append_json_number(out, b.scale);
    out += '}';
    return out;
}

}  // namespace mewlin::window
