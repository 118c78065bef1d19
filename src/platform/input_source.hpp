// What the global input poller samples. The X11 backend and the simulation implement it; the
// poll cycle never sees an X11 type.
#pragma once

#include <chrono>
#include <optional>
#include <span>
#include <stop_token>

#include "platform/types.hpp"

namespace mewlin::platform {

// Virtual-key codes of the desktop's key and button table.
inline constexpr int kVkLeftButton = 1;
inline constexpr int kVkRightButton = 2;

// One change of a key, as the source heard it.
struct KeyStroke {
    int vk = 0;  // side-specific code: never the generic Shift, Ctrl or Alt (16, 17, 18)
    bool down = false;
    // A press the source took from the program that has the focus (see take_keys).
    bool taken = false;
    bool operator==(const KeyStroke&) const = default;
};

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

    // Whether the source hears every key change in order, however quick (key_strokes). Then
    // key_down of a key tells only whether it is held at the start of the cycle; a source that
    // only samples instead keeps a press over before the cycle down for that one cycle.
    virtual bool hears_key_strokes() const { return false; }
    // The key changes that came before this cycle's begin_cycle, in the order they came.
    virtual std::span<const KeyStroke> key_strokes() const { return {}; }
    // Whether take_keys can keep keys from the program that has the focus.
    virtual bool can_take_keys() const { return false; }
    // From now on, presses of these keys without a modifier (the lock keys aside) come to this
    // source alone and are heard as taken; an empty list gives every key back.
    virtual void take_keys(std::span<const int> vks) { (void)vks; }
};

}  // namespace mewlin::platform
