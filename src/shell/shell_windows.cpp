// The shell's window operations: showing, hiding, sizing, moving and reading the windows, on
// the UI thread whatever thread asks.
#include "shell/shell_impl.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <thread>

#include "shell/ui_thread.hpp"
#include "window/placement.hpp"

namespace mewlin::shell {

namespace {

using texts::kExiting;
using texts::kNotShown;
using texts::kNotTransparent;

}  // namespace

void Shell::Impl::apply_size_hints(ShellWindow* window, int width, int height) {
    GtkWindow* gtk = GTK_WINDOW(window->widget);
    GdkGeometry geometry{};
    if (window->user_resizable) {
        geometry.min_width = window->entry.min_width;
        geometry.min_height = window->entry.min_height;
        gtk_window_set_geometry_hints(gtk, nullptr, &geometry,
                                      geometry.min_width > 0 || geometry.min_height > 0
                                          ? GDK_HINT_MIN_SIZE
                                          : static_cast<GdkWindowHints>(0));
        return;
    }
    geometry.min_width = geometry.max_width = std::max(1, width);
    geometry.min_height = geometry.max_height = std::max(1, height);
    gtk_window_set_geometry_hints(
        gtk, nullptr, &geometry,
        static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
}

void Shell::Impl::show_placed(ShellWindow* window) {
    if (!window->awaiting_placement || !window->widget) return;
    window->awaiting_placement = false;
    // A place remembered off the chosen monitor goes onto it, in the same spot of its work area.
    Impl* shell = window->shell;
    if (shell->display_monitor.empty() || shell->windows.front().get() != window ||
        !shell->move_onto_home())
        keep_in_view(window);
    gtk_widget_show(window->widget);
}

void Shell::Impl::keep_in_view(ShellWindow* window) {
    std::vector<platform::Rect> monitors;
    std::vector<platform::Rect> areas;
    for (const window::Monitor& m : monitor_list(gtk_widget_get_display(window->widget))) {
        monitors.push_back(m.geometry);
        areas.push_back(m.work_area);
    }
    if (auto to = window::bring_into_view(frame_of(window), monitors, areas))
        gtk_window_move(GTK_WINDOW(window->widget), to->x, to->y);
}

platform::Rect Shell::Impl::frame_of(ShellWindow* window) {
    GtkWindow* gtk = GTK_WINDOW(window->widget);
    GdkRectangle frame{};
    GdkWindow* gdk = gtk_widget_get_window(window->widget);
    if (gdk && gtk_widget_get_mapped(window->widget)) {
        gdk_window_get_frame_extents(gdk, &frame);
    } else {
        // Not shown yet: where it will be shown, as last moved (an undecorated window's frame
        // is the window itself).
        gtk_window_get_position(gtk, &frame.x, &frame.y);
        gtk_window_get_size(gtk, &frame.width, &frame.height);
    }
    return platform::Rect{frame.x, frame.y, frame.x + frame.width, frame.y + frame.height};
}

void Shell::Impl::load_pending_page(ShellWindow* window) {
    if (window->pending_uri.empty()) return;
    GtkWidget* view = GTK_WIDGET(window->view);
    gtk_container_add(GTK_CONTAINER(window->widget), view);
    g_object_unref(view);  // the window holds it now
    gtk_widget_show(view);
    webkit_web_view_load_uri(window->view, window->pending_uri.c_str());
    window->pending_uri.clear();
}

void* Shell::gtk_window(std::string_view label) const {
    ShellWindow* w = impl_->find(label);
    return w ? w->widget : nullptr;
}

void* Shell::gtk_window(platform::NativeWindow window) const {
    ShellWindow* w = impl_->find(window);
    return w ? w->widget : nullptr;
}

bool Shell::exists(std::string_view label) {
    return ui::call<bool>([&] { return impl_->find(label) != nullptr; }, false);
}

Status Shell::present(std::string_view label) {
    return ui::call<Status>(
        [&]() -> Status {
            // A window lost a moment ago is built now rather than after its short wait.
            impl_->rebuild_now(label);
            ShellWindow* w = impl_->find(label);
            if (!w) return {};
            Impl::load_pending_page(w);
            w->awaiting_placement = false;
            gtk_widget_show(w->widget);
            GdkWindow* gdk = gtk_widget_get_window(w->widget);
            // A real server time lets the window manager hand over the focus.
            const guint32 time =
                gdk && GDK_IS_X11_WINDOW(gdk) ? gdk_x11_get_server_time(gdk) : GDK_CURRENT_TIME;
            gtk_window_present_with_time(GTK_WINDOW(w->widget), time);
            return {};
        },
        fail(std::string(kExiting)));
}

Status Shell::hide(std::string_view label) {
    return impl_->on_window<Status>(label, [&](ShellWindow* w) -> Status {
        gtk_widget_hide(w->widget);
        return {};
    });
}

Result<bool> Shell::is_visible(std::string_view label) {
    return impl_->on_window<Result<bool>>(label, [&](ShellWindow* w) -> Result<bool> {
        return static_cast<bool>(gtk_widget_get_visible(w->widget));
    });
}

namespace {

// Waits (off the UI thread only) until the window system has carried out a size or position
// change, so that a page that reads the bounds right after setting them sees the new ones. A
// window manager may refuse or adjust the request: the wait is bounded.
void wait_until_applied(const std::function<bool()>& applied) {
    if (ui::on_ui_thread()) return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
    while (!ui::call<bool>(applied, true)) {
        if (std::chrono::steady_clock::now() >= deadline) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace

Status Shell::set_size(std::string_view label, double width, double height) {
    int cw = 1;
    int ch = 1;
    auto done = impl_->on_window<Status>(label, [&](ShellWindow* w) -> Status {
        const WindowEntry& e = w->entry;
        const auto bound = [](double asked, int low, int high) {
            double v = std::isfinite(asked) ? asked : 1.0;
            if (high > 0) v = std::min(v, static_cast<double>(high));
            return static_cast<int>(std::clamp(std::round(v), std::max(1.0, double(low)), 32767.0));
        };
        cw = bound(width, e.min_width, e.max_width);
        ch = bound(height, e.min_height, e.max_height);
        // A window larger than its monitor's work area would reach under the panels or off the
        // screen, and costs the web process memory for every pixel.
        GdkDisplay* display = gtk_widget_get_display(w->widget);
        GdkWindow* gdk = gtk_widget_get_window(w->widget);
        GdkMonitor* monitor = gdk ? gdk_display_get_monitor_at_window(display, gdk)
                                  : gdk_display_get_primary_monitor(display);
        if (!monitor && gdk_display_get_n_monitors(display) > 0)
            monitor = gdk_display_get_monitor(display, 0);
        if (monitor) {
            GdkRectangle area{};
            gdk_monitor_get_workarea(monitor, &area);
            if (area.width > 0) cw = std::min(cw, area.width);
            if (area.height > 0) ch = std::min(ch, area.height);
        }
        if (!w->user_resizable) Impl::apply_size_hints(w, cw, ch);
        gtk_window_resize(GTK_WINDOW(w->widget), cw, ch);
        return {};
    });
    if (done) {
        wait_until_applied([&] {
            ShellWindow* w = impl_->find(label);
            GdkWindow* gdk = w ? gtk_widget_get_window(w->widget) : nullptr;
            if (!gdk || !gtk_widget_get_mapped(w->widget)) return true;
            return gdk_window_get_width(gdk) == cw && gdk_window_get_height(gdk) == ch;
        });
    }
    return done;
}

Status Shell::move(std::string_view label, double x, double y) {
    const int lx = static_cast<int>(std::clamp(std::round(x), -1e9, 1e9));
    const int ly = static_cast<int>(std::clamp(std::round(y), -1e9, 1e9));
    auto done = impl_->on_window<Status>(label, [&](ShellWindow* w) -> Status {
        gtk_window_move(GTK_WINDOW(w->widget), lx, ly);
        return {};
    });
    if (done) {
        wait_until_applied([&] {
            ShellWindow* w = impl_->find(label);
            GdkWindow* gdk = w ? gtk_widget_get_window(w->widget) : nullptr;
            if (!gdk || !gtk_widget_get_mapped(w->widget)) return true;
            GdkRectangle frame{};
            gdk_window_get_frame_extents(gdk, &frame);
            return frame.x == lx && frame.y == ly;
        });
    }
    return done;
}

Result<WindowGeometry> Shell::geometry(std::string_view label) {
    return impl_->on_window<Result<WindowGeometry>>(
        label, [&](ShellWindow* w) -> Result<WindowGeometry> {
            GdkWindow* gdk = gtk_widget_get_window(w->widget);
            if (!gdk) return fail(std::string(kNotShown));
            WindowGeometry g;
            const int scale = gdk_window_get_scale_factor(gdk);
            if (scale > 0) g.scale = scale;
            const int s = scale > 0 ? scale : 1;
            GdkRectangle frame{};
            gdk_window_get_frame_extents(gdk, &frame);
            g.position = {frame.x * s, frame.y * s};
            g.width = static_cast<std::uint32_t>(std::max(0, frame.width * s));
            g.height = static_cast<std::uint32_t>(std::max(0, frame.height * s));
            // With a monitor chosen the main window's corners are that monitor's.
            const auto monitors = monitor_list(gdk_window_get_display(gdk));
            const window::Monitor* home =
                w == impl_->windows.front().get()
                    ? window::home_monitor(impl_->display_monitor, monitors)
                    : nullptr;
            if (home) {
                const platform::Rect& a = home->work_area;
                g.work_area = platform::Rect{a.left * s, a.top * s, a.right * s, a.bottom * s};
            } else if (GdkMonitor* monitor =
                           gdk_display_get_monitor_at_window(gdk_window_get_display(gdk), gdk)) {
                GdkRectangle area{};
                gdk_monitor_get_workarea(monitor, &area);
                g.work_area = platform::Rect{area.x * s, area.y * s, (area.x + area.width) * s,
                                             (area.y + area.height) * s};
            }
            return g;
        });
}

Result<platform::NativeWindow> Shell::native_handle(std::string_view label) {
    return impl_->on_window<Result<platform::NativeWindow>>(
        label, [&](ShellWindow* w) -> Result<platform::NativeWindow> {
            // A hidden window gets its native window without being shown.
            gtk_widget_realize(w->widget);
            GdkWindow* gdk = gtk_widget_get_window(w->widget);
            if (!gdk || !GDK_IS_X11_WINDOW(gdk)) return fail(std::string(texts::kNoNativeHandle));
            return static_cast<platform::NativeWindow>(gdk_x11_window_get_xid(gdk));
        });
}

Status Shell::set_window_background_transparent(std::string_view label) {
    return impl_->on_window<Status>(label, [&](ShellWindow* w) -> Status {
        GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(w->widget));
        if (gtk_widget_get_visual(w->widget) != rgba) {
            // The visual is fixed once the window exists on the display.
            if (!rgba || gtk_widget_get_realized(w->widget))
                return fail(std::string(kNotTransparent));
            gtk_widget_set_visual(w->widget, rgba);
        }
        gtk_widget_set_app_paintable(w->widget, TRUE);
        gtk_widget_queue_draw(w->widget);
        return {};
    });
}

Status Shell::set_view_background_transparent(std::string_view label) {
    return impl_->on_window<Status>(label, [&](ShellWindow* w) -> Status {
        const GdkRGBA clear{0, 0, 0, 0};
        webkit_web_view_set_background_color(w->view, &clear);
        return {};
    });
}

namespace {

struct PointerState {
    platform::Point at;
    unsigned buttons = 0;  // X's key-and-button mask
};

// The pointer on the root window, read on the UI thread's display connection.
std::optional<PointerState> query_pointer() {
    return ui::call<std::optional<PointerState>>(
        []() -> std::optional<PointerState> {
            GdkDisplay* display = gdk_display_get_default();
            if (!display || !GDK_IS_X11_DISPLAY(display)) return std::nullopt;
            Display* x = gdk_x11_display_get_xdisplay(display);
            Window root = 0, child = 0;
            int root_x = 0, root_y = 0, win_x = 0, win_y = 0;
            unsigned mask = 0;
            if (!XQueryPointer(x, DefaultRootWindow(x), &root, &child, &root_x, &root_y, &win_x,
                               &win_y, &mask))
                return std::nullopt;
            return PointerState{platform::Point{root_x, root_y}, mask};
        },
        std::nullopt);
}

}  // namespace

std::optional<platform::Point> Shell::cursor() {
    const auto pointer = query_pointer();
    if (!pointer) return std::nullopt;
    return pointer->at;
}

std::optional<bool> Shell::left_button_down() {
    const auto pointer = query_pointer();
    if (!pointer) return std::nullopt;
    return (pointer->buttons & Button1Mask) != 0;
}

std::optional<platform::Rect> Shell::outer_rect(platform::NativeWindow window) {
    return ui::call<std::optional<platform::Rect>>(
        [&]() -> std::optional<platform::Rect> {
            ShellWindow* w = impl_->find(window);
            if (!w) return std::nullopt;
            GdkWindow* gdk = gtk_widget_get_window(w->widget);
            if (!gdk) return std::nullopt;
            const int s = std::max(1, gdk_window_get_scale_factor(gdk));
            GdkRectangle frame{};
            gdk_window_get_frame_extents(gdk, &frame);
            return platform::Rect{frame.x * s, frame.y * s, (frame.x + frame.width) * s,
                                  (frame.y + frame.height) * s};
        },
        std::nullopt);
}

void Shell::request_exit() {
    if (ui::on_ui_thread()) {
        impl_->quit();
    } else {
        ui::post([impl = impl_.get()] { impl->quit(); });
    }
}

void Shell::toggle_main_window() {
    if (impl_->windows.empty()) return;
    const std::string label = impl_->windows.front()->entry.label;
    ui::call<bool>(
        [&] {
            ShellWindow* w = impl_->find(label);
            if (!w) return false;
            if (gtk_widget_get_visible(w->widget))
                gtk_widget_hide(w->widget);
            else
                gtk_widget_show(w->widget);
            w->awaiting_placement = false;
            return true;
        },
        false);
}

void Shell::show_placed(std::string_view label) {
    const std::string name(label);
    ui::post([impl = impl_.get(), name] {
        if (ShellWindow* w = impl->find(name)) Impl::show_placed(w);
    });
}

bool Shell::user_resizable(platform::NativeWindow window) const {
    ShellWindow* w = impl_->find(window);
    return w ? w->user_resizable : false;
}

void Shell::set_user_resizable(platform::NativeWindow window, bool resizable) {
    ShellWindow* w = impl_->find(window);
    if (!w || w->user_resizable == resizable) return;
    w->user_resizable = resizable;
    int width = 0;
    int height = 0;
    gtk_window_get_size(GTK_WINDOW(w->widget), &width, &height);
    Impl::apply_size_hints(w, width, height);
}

}  // namespace mewlin::shell
