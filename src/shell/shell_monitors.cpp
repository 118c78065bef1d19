// The monitors, for the pages' choice of screen, and the main window kept on the chosen one:
// when monitors come and go it moves back onto it, or onto the primary one while it is gone.
#include <algorithm>
#include <string>
#include <utility>

#include "shell/shell_impl.hpp"

namespace mewlin::shell {

namespace {

// RandR reports one change as several; the window moves and the pages hear once.
constexpr guint kMonitorsSettleMs = 300;

platform::Rect rect_of(const GdkRectangle& r) {
    return platform::Rect{r.x, r.y, r.x + r.width, r.y + r.height};
}

}  // namespace

std::vector<window::Monitor> monitor_list(GdkDisplay* display) {
    std::vector<window::Monitor> monitors;
    for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
        GdkMonitor* monitor = gdk_display_get_monitor(display, i);
        window::Monitor m;
        // On X11 the model is the RandR output's name.
        if (const char* model = gdk_monitor_get_model(monitor)) m.name = model;
        GdkRectangle r{};
        gdk_monitor_get_geometry(monitor, &r);
        m.geometry = rect_of(r);
        gdk_monitor_get_workarea(monitor, &r);
        m.work_area = rect_of(r);
        m.primary = gdk_monitor_is_primary(monitor);
        m.scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
        monitors.push_back(std::move(m));
    }
    return monitors;
}

void Shell::Impl::watch_monitors(GtkWidget* main) {
    monitors_handler = g_signal_connect(
        gtk_widget_get_screen(main), "monitors-changed",
        G_CALLBACK(+[](GdkScreen*, gpointer data) {
            auto* impl = static_cast<Impl*>(data);
            if (impl->monitors_settle) g_source_remove(impl->monitors_settle);
            impl->monitors_settle = g_timeout_add(
                kMonitorsSettleMs,
                +[](gpointer data) -> gboolean {
                    static_cast<Impl*>(data)->monitors_settled();
                    return G_SOURCE_REMOVE;
                },
                impl);
        }),
        this);
    follow_main_frame(main);
}

void Shell::Impl::follow_main_frame(GtkWidget* main) {
    // The frame is read again once the window manager has mapped the window: the configure
    // events before that may tell of a frame it has not placed yet.
    for (const char* signal : {"configure-event", "map-event"})
        g_signal_connect(main, signal,
                         G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                             static_cast<Impl*>(data)->note_main_frame();
                             return FALSE;
                         }),
                         this);
}

void Shell::Impl::note_main_frame() {
    if (display_monitor.empty() || windows.empty()) return;
    ShellWindow* main = windows.front().get();
    // GDK hears of a monitor going before the window manager's moves that follow it.
    for (const window::Monitor& m : monitor_list(gtk_widget_get_display(main->widget))) {
        if (m.name == display_monitor) {
            main_frame = frame_of(main);
            return;
        }
    }
}

void Shell::Impl::monitors_settled() {
    monitors_settle = 0;
    post_event({"monitors-changed", std::nullopt});
    if (display_monitor.empty() || windows.empty()) return;
    ShellWindow* main = windows.front().get();
    const bool was = look_for_display_monitor();
    // Not placed yet: its placement puts it there.
    if (main->awaiting_placement) return;
    const bool gone = was && !display_monitor_present;
    if (!move_onto_home(gone ? main_frame : std::nullopt)) return;
    // The stage tells the user why it moved, once for each time its monitor went or came back;
    // a move back after the user dragged it away meanwhile needs no word.
    if (was == display_monitor_present) return;
    post_event({"stage-monitor-moved",
                nlohmann::ordered_json{{"reason", display_monitor_present ? "back" : "gone"},
                                       {"name", display_monitor}}});
}

bool Shell::Impl::look_for_display_monitor() {
    const bool was = display_monitor_present;
    display_monitor_present = false;
    if (windows.empty()) return was;
    for (const window::Monitor& m : monitor_list(gtk_widget_get_display(windows.front()->widget))) {
        if (m.name != display_monitor || display_monitor.empty()) continue;
        display_monitor_present = true;
        display_monitor_area = m.work_area;
    }
    return was;
}

std::optional<platform::Point> Shell::Impl::move_onto_home(std::optional<platform::Rect> frame) {
    if (windows.empty()) return std::nullopt;
    ShellWindow* main = windows.front().get();
    const auto monitors = monitor_list(gtk_widget_get_display(main->widget));
    // A stage left where its monitor was keeps its spot on the next one.
    const auto to = window::move_onto_home(frame.value_or(frame_of(main)), display_monitor,
                                           monitors, display_monitor_area);
    if (to) {
        gtk_window_move(GTK_WINDOW(main->widget), to->x, to->y);
        // A stage standing aside for a fullscreen window comes back here, not where it was.
        step_aside_moved(step_aside, to->x, to->y);
    }
    return to;
}

Result<std::vector<window::Monitor>> Shell::monitors() {
    return ui::call<Result<std::vector<window::Monitor>>>(
        []() -> Result<std::vector<window::Monitor>> {
            GdkDisplay* display = gdk_display_get_default();
            if (!display) return std::vector<window::Monitor>{};
            return monitor_list(display);
        },
        fail(std::string(texts::kExiting)));
}

Result<std::optional<platform::Point>> Shell::set_display_monitor(std::string_view name) {
    const std::string chosen(name);
    return ui::call<Result<std::optional<platform::Point>>>(
        [&]() -> Result<std::optional<platform::Point>> {
            Impl& impl = *impl_;
            if (chosen != impl.display_monitor) {
                impl.display_monitor_area.reset();
                impl.main_frame.reset();
            }
            impl.display_monitor = chosen;
            impl.look_for_display_monitor();
            if (impl.windows.empty()) return std::optional<platform::Point>{};
            ShellWindow* main = impl.windows.front().get();
            // At start the window is placed when its page has put it where it was.
            if (main->awaiting_placement) return std::optional<platform::Point>{};
            return impl.move_onto_home();
        },
        fail(std::string(texts::kExiting)));
}

}  // namespace mewlin::shell
