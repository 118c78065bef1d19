// The drag-move shared by the command that arms it and the poller that carries it out, and the
// main window's handle. No locks: each field is atomic, and arming publishes the positions
// before the active flag, which the poller reads first.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/types.hpp"

namespace mewlin::input {

struct Position64 {
    std::int64_t x = 0;
    std::int64_t y = 0;
    bool operator==(const Position64&) const = default;
};

class MoveDragState {
  public:
    // Command thread: cursor and window top-left at the start (physical pixels); last set
    // starts at the window's place; active is written last.
    void arm(platform::Point cursor, platform::Point window_start);
    bool active() const { return active_.load(std::memory_order_acquire); }
    void clear() { active_.store(false, std::memory_order_release); }

    // Poller thread, after active() answered true.
    Position64 window_start() const { return load(window_start_x_, window_start_y_); }
    Position64 cursor_start() const { return load(cursor_start_x_, cursor_start_y_); }
    Position64 last_set() const { return load(last_set_x_, last_set_y_); }
    void set_last_set(Position64 p);

  private:
    static Position64 load(const std::atomic<std::int64_t>& x, const std::atomic<std::int64_t>& y) {
        return {x.load(std::memory_order_relaxed), y.load(std::memory_order_relaxed)};
    }

    std::atomic<bool> active_{false};
    std::atomic<std::int64_t> window_start_x_{0};
    std::atomic<std::int64_t> window_start_y_{0};
    std::atomic<std::int64_t> last_set_x_{0};
    std::atomic<std::int64_t> last_set_y_{0};
    std::atomic<std::int64_t> cursor_start_x_{0};
    std::atomic<std::int64_t> cursor_start_y_{0};
};

// The main window's native handle: written once at start, before the poller runs; 0 = none.
class MainWindowHandle {
  public:
    // Only the first non-zero handle is kept.
    bool set(platform::NativeWindow window) {
        platform::NativeWindow none = 0;
        return window != 0 &&
               handle_.compare_exchange_strong(none, window, std::memory_order_acq_rel);
    }
    // The main window was built anew after a loss.
    void replace(platform::NativeWindow window) {
        if (window != 0) handle_.store(window, std::memory_order_release);
    }
    platform::NativeWindow get() const { return handle_.load(std::memory_order_acquire); }

  private:
    std::atomic<platform::NativeWindow> handle_{0};
};

}  // namespace mewlin::input
