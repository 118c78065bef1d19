// Simulated windows for tests: rectangles, DPI and style words that a test scripts, and a log
// of every move and style write the code under test made.
#pragma once

#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "platform/window_system.hpp"

namespace mewlin::platform::sim {

struct SimWindow {
    std::optional<Rect> rect;  // empty = the rectangle cannot be read
    unsigned dpi = 96;
    bool move_fails = false;
    bool passes_presses = false;  // an empty input shape: presses go to the window below
};

struct MoveCall {
    NativeWindow window = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const MoveCall&) const = default;
};

class SimWindowSystem final : public WindowSystem {
  public:
    std::optional<Rect> window_rect(NativeWindow window) override;
    unsigned dpi(NativeWindow window) override;
    // A successful move shifts the window's rectangle, keeping its size.
    bool move_window(NativeWindow window, std::int32_t x, std::int32_t y) override;
    // The topmost window of `stacking` whose rectangle holds the point and that does not pass
    // presses on is the one that takes them; empty while no stacking is set.
    std::optional<bool> takes_press_at(NativeWindow window, Point at) override;

    std::map<NativeWindow, SimWindow> windows;
    std::vector<NativeWindow> stacking;  // top-level windows, bottom first
    std::vector<MoveCall> moves;
};

struct StyleWrite {
    NativeWindow window = 0;
    int index = 0;
    std::uint64_t value = 0;
    bool operator==(const StyleWrite&) const = default;
};

class SimWindowStyles final : public WindowStyles {
  public:
    std::uint64_t get_style(NativeWindow window, int index) override;
    void set_style(NativeWindow window, int index, std::uint64_t value) override;
    bool refresh_frame(NativeWindow window) override;

    std::map<std::pair<NativeWindow, int>, std::uint64_t> words;
    std::vector<StyleWrite> writes;
    std::vector<NativeWindow> refreshes;
    bool refresh_fails = false;
};

}  // namespace mewlin::platform::sim
