// A scripted keyboard, mouse and cursor for tests: set what is down and where the cursor is,
// run a cycle, and read back what was sampled.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "platform/input_source.hpp"

namespace mewlin::platform::sim {

class SimInputSource final : public InputSource {
  public:
    bool key_down(int vk) override;
    std::optional<Point> cursor() override;
    void begin_cycle() override;
    bool hears_key_strokes() const override { return hears_strokes; }
    std::span<const KeyStroke> key_strokes() const override { return cycle_strokes_; }
    bool can_take_keys() const override { return can_take; }
    void take_keys(std::span<const int> vks) override {
        takes.emplace_back(vks.begin(), vks.end());
    }

    // A stroke heard before the next cycle; it also sets what is held, as a source hears it.
    void stroke(int vk, bool down, bool taken = false);
    // A quick tap: press and release before the next cycle.
    void tap(int vk, bool taken = false) {
        stroke(vk, true, taken);
        stroke(vk, false);
    }

    void press(int vk) { set_down(vk, true); }
    void release(int vk) { set_down(vk, false); }
    void set_down(int vk, bool down);

    // Empty = the cursor cannot be read.
    std::optional<Point> cursor_position;
    bool hears_strokes = false;
    bool can_take = false;

    // Every take_keys call, in order.
    std::vector<std::vector<int>> takes;

    // What the poll cycle asked for.
    std::array<int, 256> key_queries{};
    int cursor_reads = 0;
    int cycles = 0;

  private:
    std::array<bool, 256> down_{};
    std::vector<KeyStroke> strokes_;
    std::vector<KeyStroke> cycle_strokes_;
};

}  // namespace mewlin::platform::sim
