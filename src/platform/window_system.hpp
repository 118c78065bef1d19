// What input, placement and drag-move need of native windows, in physical screen pixels.
// The X11 backend and the simulation implement it.
#pragma once

#include <functional>
#include <optional>

#include "platform/types.hpp"

namespace mewlin::platform {

class WindowSystem {
  public:
    virtual ~WindowSystem() = default;
    // Outer rectangle of the window (frame included); empty when it cannot be read.
    virtual std::optional<Rect> window_rect(NativeWindow window) = 0;
    // The window's DPI (96 = 100 %); 0 when unknown.
    virtual unsigned dpi(NativeWindow window) = 0;
    // Moves the window's outer top-left corner without resizing, restacking or activating it.
    virtual bool move_window(NativeWindow window, std::int32_t x, std::int32_t y) = 0;
    // Whether a button pressed at the screen point goes to this window: it is the top-level
    // window there, with the stacking order and input shapes honoured. Empty when that cannot
    // be told.
    virtual std::optional<bool> takes_press_at(NativeWindow window, Point at) = 0;
};

// The window style words of the desktop this program was designed on, emulated over the
// window shell: frame bits map to decorations, the transparent bit to an empty input shape.
inline constexpr int kGwlStyle = -16;
inline constexpr int kGwlExStyle = -20;
inline constexpr std::uint64_t kWsCaption = 0xC00000;
inline constexpr std::uint64_t kWsSysMenu = 0x80000;
inline constexpr std::uint64_t kWsThickFrame = 0x40000;
inline constexpr std::uint64_t kFrameMask = 0xCC0000;
inline constexpr std::uint64_t kWsExTransparent = 0x20;

class WindowStyles {
  public:
    virtual ~WindowStyles() = default;
    virtual std::uint64_t get_style(NativeWindow window, int index) = 0;
    virtual void set_style(NativeWindow window, int index, std::uint64_t value) = 0;
    // Recomputes the frame without moving, resizing, restacking or activating the window.
    virtual bool refresh_frame(NativeWindow window) = 0;
    // Calls `changed`, from any thread, whenever the window's style word may have changed, for
    // as long as this object lives; false when this desktop cannot tell, and watchers poll.
    virtual bool watch_changes(NativeWindow window, std::function<void()> changed) {
        (void)window;
        (void)changed;
        return false;
    }
};

}  // namespace mewlin::platform
