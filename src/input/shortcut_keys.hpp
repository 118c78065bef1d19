// Whether the stage takes its function-key shortcuts from the focused program while the pointer
// is over it. The stage's page sets it through a command; the poller follows it every cycle.
#pragma once

#include <array>
#include <atomic>

namespace mewlin::input {

// The function keys the stage acts on: F1-F9 and F12. F10 and F11 do nothing on the stage, so
// they are never taken.
inline constexpr std::array<int, 10> kShortcutVks{112, 113, 114, 115, 116, 117, 118, 119, 120, 123};

class ShortcutKeys {
  public:
    void set_taking(bool on) { taking_.store(on, std::memory_order_release); }
    bool taking() const { return taking_.load(std::memory_order_acquire); }

  private:
    // Off until the page asks: a page that never starts must not leave the keys taken.
    std::atomic<bool> taking_{false};
};

}  // namespace mewlin::input
