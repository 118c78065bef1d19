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
    // With XInput 2 the keys follow the raw events: every press and release, in order.
    bool hears_key_strokes() const override { return xi_opcode_ >= 0; }
    std::span<const KeyStroke> key_strokes() const override { return strokes_; }
    // Taken keys are passive grabs on the root window; a press under one comes to this
    // connection as well as its raw event, which is how a taken press is known.
    bool can_take_keys() const override { return xi_opcode_ >= 0; }
    void take_keys(std::span<const int> vks) override;

    // The X connection's socket: readable when an event for this source has come.
    int connection_fd() const;

    // The keycodes that press vk on the current layout (empty for generic modifiers).
    const std::vector<std::uint8_t>& keycodes_for(int vk) const { return keycodes_.at(vk); }

  private:
    void load_layout();
    void select_raw_input();
    // The raw input mask on the root window: every kind, or none.
    bool select_raw_events(bool on);
    // A key press or release as it came: a raw event, or a key event of a taken key.
    struct RawKey {
        std::uint8_t keycode;
        bool down;
        unsigned long time;
        bool core = false;
        bool operator==(const RawKey&) const = default;
    };
    // Takes every event the connection holds, noting input and layout changes.
    void take_events();
    // Notes a raw event: a key change in order, or the latched button of a press.
    void note_raw(_XEvent& event, std::vector<RawKey>& keys);
    // A key change turned into the changes of the virtual keys it presses.
    void apply_key(const RawKey& key, bool taken);
    // What the server holds now is what counts as held, without strokes.
    void read_held_keys();
    // Keys held here that the server has released unheard (a keyboard unplugged while held).
    void release_unheard();
    void grab_taken_keys();
    void ungrab_taken_keys();
    bool keycode_down(std::uint8_t keycode) const;

    DisplayPtr display_;
    unsigned long root_ = 0;
    int xi_opcode_ = -1;  // -1: no XInput 2, so the poller keeps its fixed period
    int wake_fd_ = -1;    // an eventfd that cuts a wait short on stop
    bool input_arrived_ = false;
    bool layout_changed_ = false;
    bool idle_ = false;  // a wait timed out: nothing came for a while
    // Buttons pressed since the last cycle: a click shorter than the cycle still shows as
    // down for that one cycle.
    unsigned pressed_buttons_ = 0;
    // With raw events: the keycodes held, and the strokes heard since the last cycle and
    // those of this cycle.
    std::array<bool, 256> held_{};
    std::vector<KeyStroke> pending_;
    std::vector<KeyStroke> strokes_;
    // The virtual keys to take, and the (keycode, modifiers) grabs that take them.
    std::vector<int> taken_vks_;
    std::vector<std::pair<std::uint8_t, unsigned>> grabs_;
    // Keycodes grabbed now or since the events were last taken: a press of one may have come
    // as a taken key event too.
    std::array<bool, 256> grabbed_lately_{};
    std::array<char, 32> keymap_{};  // the keys as key_down tells them
    unsigned pointer_mask_ = 0;
    std::optional<Point> pointer_at_;
    KeycodeMap keycodes_;
};

// The keys of a keyboard description (key symbols and key names loaded) as they type in the
// group; a key with fewer groups wraps the group round, as the server does.
std::vector<KeyLevels> key_levels(const _XkbDesc& desc, int group);

}  // namespace mewlin::platform::x11
