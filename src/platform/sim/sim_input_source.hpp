// A scripted keyboard, mouse and cursor for tests: set what is down and where the cursor is,
// run a cycle, and read back what was sampled.
#pragma once

#include <array>
#include <optional>

#include "platform/input_source.hpp"

namespace mewlin::platform::sim {

class SimInputSource final : public InputSource {
  public:
    bool key_down(int vk) override;
    std::optional<Point> cursor() override;
    void begin_cycle() override { ++cycles; }

    void press(int vk) { set_down(vk, true); }
    void release(int vk) { set_down(vk, false); }
    void set_down(int vk, bool down);

    // Empty = the cursor cannot be read.
    std::optional<Point> cursor_position;

    // What the poll cycle asked for.
    std::array<int, 256> key_queries{};
    int cursor_reads = 0;
    int cycles = 0;

  private:
    std::array<bool, 256> down_{};
};

}  // namespace mewlin::platform::sim
