// The main window steps aside for a fullscreen window: the window manager's active window and
// that window's state are followed through their property changes on the UI thread's own
// connection, so nothing is polled. Hiding is the tray's hiding: the page keeps running.
#include <X11/Xatom.h>

#include <algorithm>

#include "shell/shell_impl.hpp"
#include "window/step_aside.hpp"

namespace mewlin::shell {

struct StepAsideWatch {
    GtkWidget* stage = nullptr;  // a reference is held
    GdkDisplay* display = nullptr;
    Display* x = nullptr;
    Window root = 0;
    Atom active_atom = 0;
    Atom state_atom = 0;
    Atom fullscreen_atom = 0;
    Window active = 0;
    bool active_foreign = false;  // events were selected on it, and are released when it changes
    bool enabled = true;
    bool acting = false;  // our own hide or show, not the user's
    window::StepAside rule;
    int saved_x = 0;  // where the stage was when it stepped aside
    int saved_y = 0;
    gulong show_handler = 0;
    gulong hide_handler = 0;
    gulong monitors_handler = 0;

    void follow_active();
    bool fullscreen(Window window) const;
    GdkMonitor* monitor_of(Window window) const;
    GdkMonitor* stage_monitor() const;
    void evaluate();
};

Window read_active_window(Display* x, Window root, Atom atom) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Window found = 0;
    if (XGetWindowProperty(x, root, atom, 0, 1, False, XA_WINDOW, &type, &format, &count, &after,
                           &data) == Success &&
        data && format == 32 && count == 1)
        found = static_cast<Window>(reinterpret_cast<unsigned long*>(data)[0]);
    if (data) XFree(data);
    return found;
}

namespace {

GdkFilterReturn on_x_event(GdkXEvent* xevent, GdkEvent*, gpointer data) {
    auto* watch = static_cast<StepAsideWatch*>(data);
    const XEvent* e = static_cast<XEvent*>(xevent);
    switch (e->type) {
        case PropertyNotify:
            if (e->xproperty.window == watch->root && e->xproperty.atom == watch->active_atom) {
                watch->follow_active();
                watch->evaluate();
            } else if (e->xproperty.window == watch->active && watch->active != 0 &&
                       e->xproperty.atom == watch->state_atom) {
                watch->evaluate();
            }
            break;
        case ConfigureNotify:
            if (e->xconfigure.window == watch->active && watch->active != 0) watch->evaluate();
            break;
        case DestroyNotify:
            if (e->xdestroywindow.window == watch->active && watch->active != 0) {
                watch->active = 0;
                watch->active_foreign = false;
                watch->evaluate();
            }
            break;
        default:
            break;
    }
    return GDK_FILTER_CONTINUE;
}

}  // namespace

void StepAsideWatch::follow_active() {
    const Window now = read_active_window(x, root, active_atom);
    if (now == active) return;
    gdk_x11_display_error_trap_push(display);
    if (active != 0 && active_foreign) XSelectInput(x, active, NoEventMask);
    active = now;
    // Our own windows keep the events GDK chose for them; they are never fullscreen.
    active_foreign = now != 0 && !gdk_x11_window_lookup_for_display(display, now);
    if (active_foreign) XSelectInput(x, now, PropertyChangeMask | StructureNotifyMask);
    gdk_x11_display_error_trap_pop_ignored(display);
}

bool StepAsideWatch::fullscreen(Window window) const {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = false;
    gdk_x11_display_error_trap_push(display);
    if (XGetWindowProperty(x, window, state_atom, 0, 64, False, XA_ATOM, &type, &format, &count,
                           &after, &data) == Success &&
        data && format == 32) {
        const auto* atoms = reinterpret_cast<unsigned long*>(data);
        for (unsigned long i = 0; i < count; ++i)
            if (atoms[i] == fullscreen_atom) found = true;
    }
    if (data) XFree(data);
    gdk_x11_display_error_trap_pop_ignored(display);
    return found;
}

// The monitor that holds the window's centre.
GdkMonitor* StepAsideWatch::monitor_of(Window window) const {
    XWindowAttributes attributes{};
    Window child = 0;
    int cx = 0, cy = 0;
    gdk_x11_display_error_trap_push(display);
    const bool ok = XGetWindowAttributes(x, window, &attributes) &&
                    XTranslateCoordinates(x, window, root, attributes.width / 2,
                                          attributes.height / 2, &cx, &cy, &child);
    gdk_x11_display_error_trap_pop_ignored(display);
    if (!ok) return nullptr;
    const int scale = std::max(1, gdk_window_get_scale_factor(gdk_get_default_root_window()));
    return gdk_display_get_monitor_at_point(display, cx / scale, cy / scale);
}

GdkMonitor* StepAsideWatch::stage_monitor() const {
    int sx = saved_x, sy = saved_y;
    if (!rule.hidden()) gtk_window_get_position(GTK_WINDOW(stage), &sx, &sy);
    int w = 0, h = 0;
    gtk_window_get_size(GTK_WINDOW(stage), &w, &h);
    return gdk_display_get_monitor_at_point(display, sx + w / 2, sy + h / 2);
}

void StepAsideWatch::evaluate() {
    bool covered = false;
    if (enabled && active != 0 && active_foreign && fullscreen(active)) {
        GdkMonitor* monitor = monitor_of(active);
        covered = monitor && monitor == stage_monitor();
    }
    const auto act = rule.update(enabled, covered, gtk_widget_get_visible(stage));
    if (act == window::StepAsideAct::hide) {
        gtk_window_get_position(GTK_WINDOW(stage), &saved_x, &saved_y);
        acting = true;
        gtk_widget_hide(stage);
        acting = false;
    } else if (act == window::StepAsideAct::show) {
        // Mapped again where it stood, not where the window manager would put a new window.
        gtk_window_move(GTK_WINDOW(stage), saved_x, saved_y);
        acting = true;
        gtk_widget_show(stage);
        acting = false;
    }
}

void step_aside_moved(StepAsideWatch* watch, int x, int y) {
    if (!watch || !watch->rule.hidden()) return;
    watch->saved_x = x;
    watch->saved_y = y;
}

void destroy_step_aside(StepAsideWatch* watch) {
    if (!watch) return;
    gdk_window_remove_filter(nullptr, on_x_event, watch);
    g_signal_handler_disconnect(watch->stage, watch->show_handler);
    g_signal_handler_disconnect(watch->stage, watch->hide_handler);
    g_signal_handler_disconnect(gtk_widget_get_screen(watch->stage), watch->monitors_handler);
    if (watch->active != 0 && watch->active_foreign) {
        gdk_x11_display_error_trap_push(watch->display);
        XSelectInput(watch->x, watch->active, NoEventMask);
        gdk_x11_display_error_trap_pop_ignored(watch->display);
    }
    g_object_unref(watch->stage);
    delete watch;
}

namespace {

StepAsideWatch* make_watch(GtkWidget* stage) {
    GdkDisplay* display = gtk_widget_get_display(stage);
    if (!GDK_IS_X11_DISPLAY(display)) return nullptr;
    auto* watch = new StepAsideWatch;
    watch->stage = GTK_WIDGET(g_object_ref(stage));
    watch->display = display;
    watch->x = gdk_x11_display_get_xdisplay(display);
    GdkWindow* root = gdk_get_default_root_window();
    watch->root = gdk_x11_window_get_xid(root);
    watch->active_atom = gdk_x11_get_xatom_by_name_for_display(display, "_NET_ACTIVE_WINDOW");
    watch->state_atom = gdk_x11_get_xatom_by_name_for_display(display, "_NET_WM_STATE");
    watch->fullscreen_atom =
        gdk_x11_get_xatom_by_name_for_display(display, "_NET_WM_STATE_FULLSCREEN");
    // Shown or hidden by anyone else (the tray, the exit) while it stood aside.
    const auto elsewhere = +[](GtkWidget*, gpointer data) {
        auto* w = static_cast<StepAsideWatch*>(data);
        if (!w->acting) w->rule.stage_changed_elsewhere();
    };
    watch->show_handler = g_signal_connect(stage, "show", G_CALLBACK(elsewhere), watch);
    watch->hide_handler = g_signal_connect(stage, "hide", G_CALLBACK(elsewhere), watch);
    // A monitor added or removed may put the two windows on one monitor, or apart.
    watch->monitors_handler = g_signal_connect(
        gtk_widget_get_screen(stage), "monitors-changed",
        G_CALLBACK(+[](GdkScreen*, gpointer data) { static_cast<StepAsideWatch*>(data)->evaluate(); }),
        watch);
    gdk_window_set_events(root, static_cast<GdkEventMask>(gdk_window_get_events(root) |
                                                          GDK_PROPERTY_CHANGE_MASK));
    gdk_window_add_filter(nullptr, on_x_event, watch);
    watch->follow_active();
    return watch;
}

}  // namespace

bool step_aside_enabled(const StepAsideWatch* watch) {
    return watch && watch->enabled;
}

void Shell::Impl::set_step_aside(bool enabled) {
    if (!step_aside) {
        if (windows.empty() || !windows.front()->widget) return;
        step_aside = make_watch(windows.front()->widget);
        if (!step_aside) return;
    }
    step_aside->enabled = enabled;
    step_aside->evaluate();
}

void Shell::set_hide_on_fullscreen(bool enabled) {
    ui::post([impl = impl_.get(), enabled] { impl->set_step_aside(enabled); });
}

}  // namespace mewlin::shell
