// Window rectangles, DPI and moves on the X server, on a connection of its own so the poller can
// move the main window without going through the window shell's thread.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/types.hpp"
#include "platform/window_system.hpp"
#include "platform/x11/x11_display.hpp"

namespace mewlin::platform::x11 {

class X11WindowSystem final : public WindowSystem {
    struct OpenKey {};  // only open() constructs

  public:
    // nullptr = $DISPLAY.
    static Result<std::unique_ptr<X11WindowSystem>> open(const char* display_name = nullptr);
    X11WindowSystem(OpenKey, DisplayPtr display);

    // The outer rectangle of the toplevel's window-manager frame (the ancestor that is a child
    // of the root), or of the toplevel itself when it has no frame.
    std::optional<Rect> window_rect(NativeWindow window) override;
    // The main window's scale × 96 once the shell has published it, else Xft.dpi, else 96.
    unsigned dpi(NativeWindow window) override;
    bool move_window(NativeWindow window, std::int32_t x, std::int32_t y) override;
    // The root's child that holds the point for the server (input shapes honoured) is the
    // toplevel's own outermost ancestor: its window-manager frame, or itself without one.
    std::optional<bool> takes_press_at(NativeWindow window, Point at) override;

    // The window shell publishes the main window's scale factor here (<= 0: not known).
    void set_main_scale(double scale) { main_scale_.store(scale, std::memory_order_release); }

  private:
    // The poller reads the main window's rectangle on every cycle in which the pointer moved:
    // the last one read is kept until the server tells this connection of a change to the
    // window or its frame (a structure event) or this object moves the window.
    struct KnownRect {
        NativeWindow window;
        Rect rect;
    };
    // Reads the events that came; any of them drops the known rectangle.
    void forget_if_changed();

    // The poller and the command thread both use this object; one request sequence at a time.
    std::mutex mutex_;
    DisplayPtr display_;
    std::optional<KnownRect> known_;
    unsigned resource_dpi_ = 0;
    std::atomic<double> main_scale_{0.0};
};

// Lets the mouse through the toplevel (enabled) or stops doing so: an empty X input shape on
// the window and on each window-manager ancestor up to the root, since under a window manager
// the frame would catch the clicks otherwise; turning it off removes those input shapes.
// False when the server has no shape extension or the window cannot be walked.
bool set_input_passthrough(_XDisplay* display, unsigned long toplevel, bool enabled);

}  // namespace mewlin::platform::x11
