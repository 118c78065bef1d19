#include "platform/sim/sim_window_system.hpp"

namespace mewlin::platform::sim {

std::optional<Rect> SimWindowSystem::window_rect(NativeWindow window) {
    const auto it = windows.find(window);
    if (it == windows.end()) return std::nullopt;
    return it->second.rect;
}

unsigned SimWindowSystem::dpi(NativeWindow window) {
    const auto it = windows.find(window);
    return it == windows.end() ? 0 : it->second.dpi;
}

bool SimWindowSystem::move_window(NativeWindow window, std::int32_t x, std::int32_t y) {
    moves.push_back({window, x, y});
    const auto it = windows.find(window);
    if (it == windows.end() || it->second.move_fails) return false;
    if (auto& rect = it->second.rect) {
        rect = Rect{x, y, x + rect->width(), y + rect->height()};
    }
    return true;
}

std::optional<bool> SimWindowSystem::takes_press_at(NativeWindow window, Point at) {
    if (stacking.empty()) return std::nullopt;
    for (auto it = stacking.rbegin(); it != stacking.rend(); ++it) {
        const auto found = windows.find(*it);
        if (found == windows.end() || !found->second.rect || found->second.passes_presses) continue;
        const Rect& r = *found->second.rect;
        if (at.x >= r.left && at.x < r.right && at.y >= r.top && at.y < r.bottom) {
            return *it == window;
        }
    }
    return false;
}

std::uint64_t SimWindowStyles::get_style(NativeWindow window, int index) {
    const auto it = words.find({window, index});
    return it == words.end() ? 0 : it->second;
}

void SimWindowStyles::set_style(NativeWindow window, int index, std::uint64_t value) {
    writes.push_back({window, index, value});
    words[{window, index}] = value;
}

bool SimWindowStyles::refresh_frame(NativeWindow window) {
    refreshes.push_back(window);
    return !refresh_fails;
}

}  // namespace mewlin::platform::sim
