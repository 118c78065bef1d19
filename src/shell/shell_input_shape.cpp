// The windows' X input shapes: where a click belongs to the window and where it goes through to
// the window beneath. Under a window manager the frame around a window catches clicks too, so
// every ancestor up to the root gets the same shape, offset to where the window lies in it.
#include "shell/shell_impl.hpp"

// The shape header wants Xlib's Status macro, which the host's own Status replaces here.
#define Status int
#include <X11/extensions/shape.h>
#undef Status

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "shell/ui_thread.hpp"

namespace mewlin::shell {

namespace {

// The window and its ancestors below the root, each with the window's offset inside it.
std::vector<std::pair<Window, platform::Point>> window_chain(Display* display, Window window) {
    std::vector<std::pair<Window, platform::Point>> chain;
    for (Window w = window; w;) {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, w, &root, &parent, &children, &count)) break;
        if (children) XFree(children);
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(display, window, w, 0, 0, &x, &y, &child);
        chain.push_back({w, {x, y}});
        if (parent == root || parent == 0) break;
        w = parent;
    }
    return chain;
}

}  // namespace

void Shell::Impl::apply_input_shape(ShellWindow* window) {
    GdkWindow* gdk = gtk_widget_get_window(window->widget);
    if (!gdk || !GDK_IS_X11_WINDOW(gdk)) return;
    GdkDisplay* gdisplay = gdk_window_get_display(gdk);
    Display* display = gdk_x11_display_get_xdisplay(gdisplay);
    int event_base = 0, error_base = 0;
    if (!XShapeQueryExtension(display, &event_base, &error_base)) return;
    const int scale = std::max(1, gdk_window_get_scale_factor(gdk));
    std::vector<XRectangle> rects;
    rects.reserve(window->input_shape.size());
    for (const platform::Rect& r : window->input_shape) {
        rects.push_back({static_cast<short>(r.left * scale), static_cast<short>(r.top * scale),
                         static_cast<unsigned short>(r.width() * scale),
                         static_cast<unsigned short>(r.height() * scale)});
    }
    // A frame that goes away meanwhile must not end the program.
    gdk_x11_display_error_trap_push(gdisplay);
    for (const auto& [w, offset] : window_chain(display, gdk_x11_window_get_xid(gdk))) {
        if (window->passthrough) {
            XShapeCombineRectangles(display, w, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
        } else if (!rects.empty()) {
            XShapeCombineRectangles(display, w, ShapeInput, offset.x, offset.y, rects.data(),
                                    static_cast<int>(rects.size()), ShapeSet, Unsorted);
        } else {
            XShapeCombineMask(display, w, ShapeInput, 0, 0, None, ShapeSet);
        }
    }
    XFlush(display);
    gdk_x11_display_error_trap_pop_ignored(gdisplay);
}

Status Shell::set_input_shape(std::string_view label, std::vector<platform::Rect> rects) {
    return impl_->on_window<Status>(label, [&](ShellWindow* w) -> Status {
        w->input_shape = std::move(rects);
        Impl::apply_input_shape(w);
        return {};
    });
}

void Shell::set_passthrough(platform::NativeWindow window, bool enabled) {
    ShellWindow* w = impl_->find(window);
    if (!w) return;
    w->passthrough = enabled;
    Impl::apply_input_shape(w);
}

}  // namespace mewlin::shell
