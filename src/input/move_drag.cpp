#include "input/move_drag.hpp"

namespace mewlin::input {

void MoveDragState::arm(platform::Point cursor, platform::Point window_start) {
    window_start_x_.store(window_start.x, std::memory_order_relaxed);
    window_start_y_.store(window_start.y, std::memory_order_relaxed);
    last_set_x_.store(window_start.x, std::memory_order_relaxed);
    last_set_y_.store(window_start.y, std::memory_order_relaxed);
    cursor_start_x_.store(cursor.x, std::memory_order_relaxed);
    cursor_start_y_.store(cursor.y, std::memory_order_relaxed);
    active_.store(true, std::memory_order_release);
}

void MoveDragState::set_last_set(Position64 p) {
    last_set_x_.store(p.x, std::memory_order_relaxed);
    last_set_y_.store(p.y, std::memory_order_relaxed);
}

}  // namespace mewlin::input
