#include "platform/sim/sim_input_source.hpp"

namespace mewlin::platform::sim {

bool SimInputSource::key_down(int vk) {
    if (vk < 0 || vk > 255) return false;
    ++key_queries[vk];
    return down_[vk];
}

std::optional<Point> SimInputSource::cursor() {
    ++cursor_reads;
    return cursor_position;
}

void SimInputSource::begin_cycle() {
    ++cycles;
    cycle_strokes_ = std::move(strokes_);
    strokes_.clear();
}

void SimInputSource::stroke(int vk, bool down, bool taken) {
    strokes_.push_back({vk, down, taken});
    set_down(vk, down);
}

void SimInputSource::set_down(int vk, bool down) {
    if (vk >= 0 && vk <= 255) down_[vk] = down;
}

}  // namespace mewlin::platform::sim
