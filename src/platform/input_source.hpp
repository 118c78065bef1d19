// What the global input poller samples. The X11 backend and the simulation implement it; the
// poll cycle never sees an X11 type.
#pragma once

#include <chrono>
#include <optional>
#include <stop_token>

#include "platform/types.hpp"

namespace mewlin::platform {

// Virtual-key codes of the desktop's key and button table.
inline constexpr int kVkLeftButton = 1;
inline constexpr int kVkRightButton = 2;

class InputSource {
  public:
    virtual ~InputSource() = default;
    // The key or button is down now (vk 1 = left button, 2 = right button, 8..254 keys).
    virtual bool key_down(int vk) = 0;
    // Cursor position in physical screen pixels; empty when it cannot be read.
    virtual std::optional<Point> cursor() = 0;
    // Called once at the start of each poll cycle so a backend can take one snapshot of the
    // keyboard, buttons and cursor instead of one query per key or read.
    virtual void begin_cycle() {}
    // Blocks until input may have arrived since the last begin_cycle, timeout passes or stop is
    // requested, and says true; returns at once when input already arrived. A source that
    // cannot tell says false at once, and the poller keeps sampling on its fixed period.
    virtual bool wait_for_input(std::stop_token stop, std::chrono::milliseconds timeout) {
        (void)stop;
        (void)timeout;
        return false;
    }
    // Off while the user has the cat stop listening: a source that is told of input drops that
    // subscription, so nothing piles up for a poller that does not read. Called on the poller's
    // thread, as every other member.
    virtual void set_watching(bool watching) { (void)watching; }
};

}  // namespace mewlin::platform
