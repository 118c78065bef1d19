#include "window/placement.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace mewlin::window {

namespace {

std::int64_t overlap(const platform::Rect& a, const platform::Rect& b) {
    const std::int64_t w = std::int64_t{std::min(a.right, b.right)} - std::max(a.left, b.left);
    const std::int64_t h = std::int64_t{std::min(a.bottom, b.bottom)} - std::max(a.top, b.top);
    return w > 0 && h > 0 ? w * h : 0;
}

// Squared distance from a point to a rectangle (0 inside it).
std::int64_t distance2(std::int64_t x, std::int64_t y, const platform::Rect& r) {
    const std::int64_t dx = x < r.left ? r.left - x : (x >= r.right ? x - r.right + 1 : 0);
    const std::int64_t dy = y < r.top ? r.top - y : (y >= r.bottom ? y - r.bottom + 1 : 0);
    return dx * dx + dy * dy;
}

}  // namespace

std::optional<platform::Point> bring_into_view(const platform::Rect& window,
                                               std::span<const platform::Rect> monitors,
                                               std::span<const platform::Rect> work_areas) {
    if (work_areas.empty()) return std::nullopt;
    const std::int64_t area = std::int64_t{window.width()} * window.height();
    if (area <= 0) return std::nullopt;
    std::int64_t shown = 0;
    for (const platform::Rect& m : monitors) shown += overlap(window, m);
    if (2 * shown >= area) return std::nullopt;

    const std::int64_t cx = (std::int64_t{window.left} + window.right) / 2;
    const std::int64_t cy = (std::int64_t{window.top} + window.bottom) / 2;
    const platform::Rect* nearest = &work_areas.front();
    std::int64_t best = std::numeric_limits<std::int64_t>::max();
    for (const platform::Rect& a : work_areas) {
        if (const std::int64_t d = distance2(cx, cy, a); d < best) {
            best = d;
            nearest = &a;
        }
    }
    const platform::Rect& a = *nearest;
    const std::int32_t x = std::max(a.left, std::min(window.left, a.right - window.width()));
    const std::int32_t y = std::max(a.top, std::min(window.top, a.bottom - window.height()));
    return platform::Point{x, y};
}

const Monitor* home_monitor(std::string_view chosen, std::span<const Monitor> monitors) {
    if (chosen.empty() || monitors.empty()) return nullptr;
    for (const Monitor& m : monitors)
        if (m.name == chosen) return &m;
    for (const Monitor& m : monitors)
        if (m.primary) return &m;
    return &monitors.front();
}

std::optional<platform::Point> move_onto_home(const platform::Rect& window, std::string_view chosen,
                                              std::span<const Monitor> monitors,
                                              std::optional<platform::Rect> was_in) {
    const Monitor* home = home_monitor(chosen, monitors);
    if (!home) return std::nullopt;
    const std::int64_t area = std::int64_t{window.width()} * window.height();
    if (area <= 0 || 2 * overlap(window, home->geometry) >= area) return std::nullopt;

    // The work area it stands in: most of it, else the one it stood in, else the nearest.
    const platform::Rect* from = nullptr;
    std::int64_t most = 0;
    for (const Monitor& m : monitors) {
        if (const std::int64_t o = overlap(window, m.geometry); o > most) {
            most = o;
            from = &m.work_area;
        }
    }
    if (!from && was_in && overlap(window, *was_in) > 0) from = &*was_in;
    if (!from) {
        const std::int64_t cx = (std::int64_t{window.left} + window.right) / 2;
        const std::int64_t cy = (std::int64_t{window.top} + window.bottom) / 2;
        std::int64_t best = std::numeric_limits<std::int64_t>::max();
        for (const Monitor& m : monitors) {
            if (const std::int64_t d = distance2(cx, cy, m.work_area); d < best) {
                best = d;
                from = &m.work_area;
            }
        }
    }
    const platform::Rect& a = home->work_area;
    const std::int64_t dx = std::int64_t{window.left} - from->left;
    const std::int64_t dy = std::int64_t{window.top} - from->top;
    const auto place = [](std::int64_t start, std::int64_t offset, std::int64_t end,
                          std::int64_t size) {
        return static_cast<std::int32_t>(std::max(start, std::min(start + offset, end - size)));
    };
    return platform::Point{place(a.left, dx, a.right, window.width()),
                           place(a.top, dy, a.bottom, window.height())};
}

}  // namespace mewlin::window
