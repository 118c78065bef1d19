// Global key, button and cursor state from the X server, on a connection of its own. The poll
// cycle sees only the InputSource interface.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/input_source.hpp"
#include "platform/types.hpp"
#include "platform/x11/virtual_keys.hpp"
#include "platform/x11/x11_display.hpp"

struct _XkbDesc;
union _XEvent;

namespace mewlin::platform::x11 {

class X11InputSource final : public InputSource {
    struct OpenKey {};  // only open() constructs

  public:
    // nullptr = $DISPLAY.
    static Result<std::unique_ptr<X11InputSource>> open(const char* display_name = nullptr);
    X11InputSource(OpenKey, DisplayPtr display);
    ~X11InputSource() override;
    X11InputSource(const X11InputSource&) = delete;
    X11InputSource& operator=(const X11InputSource&) = delete;

    // Takes one keyboard snapshot and the button state for the whole cycle, and follows
    // keyboard layout and group changes.
    void begin_cycle() override;
    // Sleeps on the X connection until the server reports a key, button or pointer motion
    // (XInput 2 raw events on the root window), a layout change, the timeout or stop.
    bool wait_for_input(std::stop_token stop, std::chrono::milliseconds timeout) override;
    bool key_down(int vk) override;
    std::optional<Point> cursor() override;
    // Selects or drops the raw events on the root window.
    void set_watching(bool watching) override;

    // The X connection's socket: readable when an event for this source has come.
    int connection_fd() const;

    // The keycodes that press vk on the current layout (empty for generic modifiers).
    const std::vector<std::uint8_t>& keycodes_for(int vk) const { return keycodes_.at(vk); }

  private:
    void load_layout();
    void select_raw_input();
    // The raw input mask on the root window: every kind, or none.
    bool select_raw_events(bool on);
    // Takes every event the connection holds, noting input and layout changes.
    void take_events();
    // Latches the key or button of a raw press event.
    void note_press(_XEvent& event);
    bool keycode_down(std::uint8_t keycode) const;

    DisplayPtr display_;
    unsigned long root_ = 0;
    int xi_opcode_ = -1;  // -1: no XInput 2, so the poller keeps its fixed period
    int wake_fd_ = -1;    // an eventfd that cuts a wait short on stop
    bool input_arrived_ = false;
    bool layout_changed_ = false;
    // Keys and buttons pressed since the last cycle: a tap shorter than the cycle still shows
    // as down for that one cycle.
    std::array<char, 32> pressed_keys_{};
    unsigned pressed_buttons_ = 0;
    // The keyboard as the server last told it. With raw events the keys change only when a key
    // event arrives, so a cycle after none (the pointer moving) reuses it.
    std::array<char, 32> server_keymap_{};
    bool keys_changed_ = true;
    std::array<char, 32> keymap_{};  // the server's keyboard and the latched presses
    unsigned pointer_mask_ = 0;
    std::optional<Point> pointer_at_;
    KeycodeMap keycodes_;
};

// The keys of a keyboard description (key symbols and key names loaded) as they type in the
// group; a key with fewer groups wraps the group round, as the server does.
std::vector<KeyLevels> key_levels(const _XkbDesc& desc, int group);

}  // namespace mewlin::platform::x11
