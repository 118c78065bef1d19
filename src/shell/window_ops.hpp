// What the host's commands need of the window shell. Windows are named by their label; every
// operation may be called from any thread (the GTK shell carries it out on the UI thread and
// waits), and answers a value or the user-facing error text.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/types.hpp"
#include "window/placement.hpp"

namespace mewlin::shell {

// A window's outer rectangle and its monitor's work area, in physical screen pixels.
struct WindowGeometry {
    std::optional<double> scale;  // empty when it cannot be read
    platform::Point position;     // outer top-left, frame included
    std::uint32_t width = 0;      // outer size, frame included
    std::uint32_t height = 0;
    std::optional<platform::Rect> work_area;  // empty when no monitor holds the window
};

class WindowOps {
  public:
    virtual ~WindowOps() = default;

    virtual bool exists(std::string_view label) = 0;
    // Shows the window and gives it the keyboard focus; a window that does not exist is not
    // an error (nothing happens).
    virtual Status present(std::string_view label) = 0;
    virtual Status hide(std::string_view label) = 0;
    virtual Result<bool> is_visible(std::string_view label) = 0;
    // Sizes and places the window in logical pixels (the shell applies the window's scale).
    virtual Status set_size(std::string_view label, double width, double height) = 0;
    virtual Status move(std::string_view label, double x, double y) = 0;
    virtual Result<WindowGeometry> geometry(std::string_view label) = 0;
    virtual Result<platform::NativeWindow> native_handle(std::string_view label) = 0;
    // Clears the window's background and its web view's background to transparent.
    virtual Status set_window_background_transparent(std::string_view label) = 0;
    virtual Status set_view_background_transparent(std::string_view label) = 0;
    // The cursor and a window's outer rectangle, in physical screen pixels.
    virtual std::optional<platform::Point> cursor() = 0;
    virtual std::optional<platform::Rect> outer_rect(platform::NativeWindow window) = 0;
    // Whether the left mouse button is down now; empty when it cannot be read.
    virtual std::optional<bool> left_button_down() { return std::nullopt; }
    // Lets clicks reach the window only inside these rectangles (logical pixels of its content),
    // or everywhere when there are none; click-through, while on, still lets all of them pass.
    virtual Status set_input_shape(std::string_view, std::vector<platform::Rect>) { return {}; }
    // Maps a window that waited for its page to place it; nothing for any other window.
    virtual void show_placed(std::string_view) {}
    // Whether the main window steps aside (hides, and comes back where it was) while the active
    // window is fullscreen on its monitor.
    virtual void set_hide_on_fullscreen(bool) {}
    // The monitors as the window system lists them, in logical pixels.
    virtual Result<std::vector<window::Monitor>> monitors() {
        return std::vector<window::Monitor>{};
    }
    // The monitor the main window stays on ('' for wherever the user puts it): the window moves
    // onto it at once when it stands elsewhere. Answers where it went, if it moved.
    virtual Result<std::optional<platform::Point>> set_display_monitor(std::string_view) {
        return std::optional<platform::Point>{};
    }
    // Closes every window and ends the event loop; the process then exits with code 0.
    virtual void request_exit() = 0;
};

}  // namespace mewlin::shell
