#include "platform/x11/x11_window_system.hpp"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/x11/xlib.hpp"

namespace mewlin::platform::x11 {
namespace {

// Xft.dpi from the server's resource database, 0 when absent.
unsigned read_resource_dpi(Display* dpy) {
    const char* resources = XResourceManagerString(dpy);
    if (resources == nullptr) return 0;
    XrmInitialize();
    XrmDatabase db = XrmGetStringDatabase(resources);
    if (db == nullptr) return 0;
    char* type = nullptr;
    XrmValue value{};
    unsigned dpi = 0;
    if (XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr != nullptr) {
        const double parsed = std::strtod(value.addr, nullptr);
        if (parsed > 0 && parsed < 10000) dpi = static_cast<unsigned>(std::lround(parsed));
    }
    XrmDestroyDatabase(db);
    return dpi;
}

// The window's parent, 0 when the tree cannot be read; root receives the root window.
Window parent_of(Display* dpy, Window window, Window& root) {
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(dpy, window, &root, &parent, &children, &count)) return 0;
    if (children != nullptr) XFree(children);
    return parent;
}

// The ancestor of the window that is a child of the root (the window itself when it is one),
// 0 when the tree cannot be read; root receives the root window.
Window outermost(Display* dpy, Window window, Window& root) {
    Window outer = window;
    for (;;) {
        const Window parent = parent_of(dpy, outer, root);
        if (parent == 0) return 0;
        if (parent == root) return outer;
        outer = parent;
    }
}

}  // namespace

Result<std::unique_ptr<X11WindowSystem>> X11WindowSystem::open(const char* display_name) {
    DisplayPtr display = open_private_display(display_name);
    if (!display) return fail("无法连接到 X 显示服务器");
    return std::make_unique<X11WindowSystem>(OpenKey{}, std::move(display));
}

X11WindowSystem::X11WindowSystem(OpenKey, DisplayPtr display) : display_(std::move(display)) {
    resource_dpi_ = read_resource_dpi(display_.get());
}

std::optional<Rect> X11WindowSystem::window_rect(NativeWindow window) {
    if (window == 0) return std::nullopt;
    std::lock_guard lock(mutex_);
    forget_if_changed();
    if (known_ && known_->window == window) return known_->rect;
    Display* dpy = display_.get();
    Window root = 0;
    const Window outer = outermost(dpy, window, root);
    if (outer == 0) return std::nullopt;
    // Watched before the read: a change after it is told, one before it is in what is read.
    XSelectInput(dpy, window, StructureNotifyMask);
    if (outer != window) XSelectInput(dpy, outer, StructureNotifyMask);
    int x = 0;
    int y = 0;
    unsigned width = 0;
    unsigned height = 0;
    unsigned border = 0;
    unsigned depth = 0;
    if (!XGetGeometry(dpy, outer, &root, &x, &y, &width, &height, &border, &depth)) {
        return std::nullopt;
    }
    const auto w = static_cast<std::int32_t>(width + 2 * border);
    const auto h = static_cast<std::int32_t>(height + 2 * border);
    const Rect rect{x, y, x + w, y + h};
    known_ = KnownRect{window, rect};
    return rect;
}

void X11WindowSystem::forget_if_changed() {
    Display* dpy = display_.get();
    // This connection asks for nothing but the structure events of the windows read.
    while (XPending(dpy) > 0) {
        XEvent event;
        XNextEvent(dpy, &event);
        known_.reset();
    }
}

unsigned X11WindowSystem::dpi(NativeWindow window) {
    if (window == 0) return 0;
    const double scale = main_scale_.load(std::memory_order_acquire);
    if (scale > 0 && std::isfinite(scale)) return static_cast<unsigned>(std::lround(scale * 96.0));
    return resource_dpi_ != 0 ? resource_dpi_ : 96;
}

bool X11WindowSystem::move_window(NativeWindow window, std::int32_t x, std::int32_t y) {
    if (window == 0) return false;
    std::lock_guard lock(mutex_);
    known_.reset();
    XMoveWindow(display_.get(), window, x, y);
    XFlush(display_.get());
    return true;
}

std::optional<bool> X11WindowSystem::takes_press_at(NativeWindow window, Point at) {
    if (window == 0) return std::nullopt;
    std::lock_guard lock(mutex_);
    Display* dpy = display_.get();
    Window root = 0;
    const Window outer = outermost(dpy, window, root);
    if (outer == 0) return std::nullopt;
    int x = 0;
    int y = 0;
    Window child = 0;
    // The server picks the child the way it picks the window for a press: mapped, stacked
    // highest, and with the point inside its input shape.
    if (!XTranslateCoordinates(dpy, root, root, at.x, at.y, &x, &y, &child)) return std::nullopt;
    return child == outer;
}

bool set_input_passthrough(_XDisplay* display, unsigned long toplevel, bool enabled) {
    int event_base = 0;
    int error_base = 0;
    if (display == nullptr || toplevel == 0 ||
        !XShapeQueryExtension(display, &event_base, &error_base)) {
        return false;
    }
    std::vector<Window> chain;
    for (Window w = toplevel;;) {
        Window root = 0;
        const Window parent = parent_of(display, w, root);
        if (parent == 0) return false;
        chain.push_back(w);
        if (parent == root) break;
        w = parent;
    }
    for (const Window w : chain) {
        if (enabled) {
            XShapeCombineRectangles(display, w, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
        } else {
            XShapeCombineMask(display, w, ShapeInput, 0, 0, None, ShapeSet);
        }
    }
    XFlush(display);
    return true;
}

}  // namespace mewlin::platform::x11
