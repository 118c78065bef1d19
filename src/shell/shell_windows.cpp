// The shell's windows: creating them with their web views, and the window operations.
#include "shell/shell_impl.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "shell/damage_clip.hpp"
#include "shell/page_bridge.hpp"
#include "shell/ui_thread.hpp"
#include "window/placement.hpp"

namespace mewlin::shell {

namespace {

constexpr guint kPlacementWaitSeconds = 3;

using texts::kExiting;
using texts::kNotShown;
using texts::kNotTransparent;

}  // namespace

void Shell::Impl::create_context() {
    const std::string data = config.data_dir.string();
    const std::string cache = config.cache_dir.string();
    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
        "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
    context = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);
    // Not registered as a local scheme: that would keep module scripts from loading.
    webkit_web_context_register_uri_scheme(context, config.scheme.c_str(), on_scheme_request, this,
                                           nullptr);
    g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), this);
    if (!config.web_extensions_dir.empty())
        webkit_web_context_set_web_extensions_directory(context, config.web_extensions_dir.c_str());

    settings = webkit_settings_new();
    // "复制邮箱" falls back to the editing command when the clipboard API refuses, which may be
    // after the click's user activation has lapsed.
    webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
    // The stage's canvases are small; software canvas drawing costs far less CPU than the GL
    // path's per-update compositing.
    webkit_settings_set_enable_2d_canvas_acceleration(settings, FALSE);
    // Without compositing a page's update is drawn by the CPU into a backing store, in the size
    // of what changed; composited, every update redraws the whole view through GL, which on a
    // desktop without a GPU is the larger part of what an idle stage costs.
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    // The cats' voices start on cat events, not on clicks.
    webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);

#ifdef MEWLIN_DEV_PROBE
    // Benchmark builds only: a probe script run in every page before the page's own, whose
    // console lines the web process writes to its standard streams. Release builds have no
    // such door.
    if (const char* path = std::getenv("MEWLIN_DEV_SCRIPT"); path && *path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        dev_script = text.str();
        if (!dev_script.empty())
            webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
    }
    // WebKit features a benchmark switches on, by identifier, comma-separated; "-Name" switches
    // one off.
    if (const char* names = std::getenv("MEWLIN_DEV_FEATURES"); names && *names) {
        WebKitFeatureList* all = webkit_settings_get_all_features();
        std::istringstream list(names);
        for (std::string name; std::getline(list, name, ',');) {
            const bool on = !name.starts_with('-');
            if (!on) name.erase(0, 1);
            for (gsize i = 0; i < webkit_feature_list_get_length(all); ++i) {
                WebKitFeature* feature = webkit_feature_list_get(all, i);
                if (name == webkit_feature_get_identifier(feature))
                    webkit_settings_set_feature_enabled(settings, feature, on);
            }
        }
        webkit_feature_list_unref(all);
    }
#endif
}

Status Shell::Impl::create_window(const WindowEntry& entry) {
    auto window = std::make_unique<ShellWindow>();
    window->shell = this;
    window->entry = entry;
    if (!build_toplevel(window.get())) return fail(texts::cannot_create_window(entry.label));
    build_view(window.get());
    GtkWidget* widget = window->widget;
    GtkWidget* view = GTK_WIDGET(window->view);
    const std::string uri = page_uri(entry);
    if (windows.empty() || entry.visible) {
        gtk_container_add(GTK_CONTAINER(widget), view);
        gtk_widget_show(view);
        webkit_web_view_load_uri(window->view, uri.c_str());
    } else {
        // A hidden window's page costs the shared web process memory for as long as the
        // program runs, and so does a view on the display even without a page (about 6 MB
        // each); most sessions never open these windows, so the view joins its window and the
        // page loads on the first show. Until then the view is ours alone.
        g_object_ref_sink(view);
        window->pending_uri = uri;
    }
    if (entry.visible && entry.show_when_placed) {
        // A window its page places is kept within reach: a place remembered on a monitor that
        // is gone, or a monitor unplugged under it, would leave it out of sight.
        g_signal_connect(gtk_widget_get_screen(widget), "monitors-changed",
                         G_CALLBACK(+[](GdkScreen*, gpointer data) {
                             auto* w = static_cast<ShellWindow*>(data);
                             // A chosen monitor has its own rule, once the changes settle.
                             if (w->shell->display_monitor.empty() && w->widget &&
                                 gtk_widget_get_mapped(w->widget))
                                 keep_in_view(w);
                         }),
                         window.get());
        await_placement(window.get());
    } else if (entry.visible) {
        gtk_widget_show(widget);
        gtk_window_present(GTK_WINDOW(widget));
    } else {
        // Hidden windows exist on the display from the start, like every window of the table.
        gtk_widget_realize(widget);
    }
    windows.push_back(std::move(window));
    return {};
}

std::string Shell::Impl::page_uri(const WindowEntry& entry) const {
    return config.scheme + "://app/" + entry.page;
}

bool Shell::Impl::build_toplevel(ShellWindow* window) {
    const WindowEntry& entry = window->entry;
    GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    if (!widget) return false;
    window->widget = GTK_WIDGET(g_object_ref(widget));
    GtkWindow* gtk = GTK_WINDOW(widget);
    gtk_window_set_title(gtk, entry.title.c_str());
    gtk_window_set_default_size(gtk, entry.width, entry.height);
    if (entry.min_width > 0 || entry.min_height > 0) {
        GdkGeometry geometry{};
        geometry.min_width = entry.min_width;
        geometry.min_height = entry.min_height;
        gtk_window_set_geometry_hints(gtk, nullptr, &geometry, GDK_HINT_MIN_SIZE);
    }
    gtk_window_set_decorated(gtk, entry.decorated);
    // GTK's own non-resizable mode sizes the window to its content's natural size, which for a
    // web view is the page's last layout size: such a window grows but never shrinks. Fixed
    // sizes are set as equal minimum and maximum hints instead.
    gtk_window_set_resizable(gtk, TRUE);
    window->user_resizable = entry.resizable;
    if (!entry.resizable) apply_size_hints(window, entry.width, entry.height);
    if (!entry.takes_focus) {
        gtk_window_set_accept_focus(gtk, FALSE);
        gtk_window_set_focus_on_map(gtk, FALSE);
    }
    gtk_window_set_keep_above(gtk, entry.keep_above);
    gtk_window_set_skip_taskbar_hint(gtk, !entry.in_taskbar);
    gtk_window_set_skip_pager_hint(gtk, !entry.in_taskbar);
    gtk_window_set_position(gtk, GTK_WIN_POS_CENTER);
    if (entry.transparent) {
        if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(widget)))
            gtk_widget_set_visual(widget, visual);
        gtk_widget_set_app_paintable(widget, TRUE);
    }
    // The window manager's frame arrives with the map and needs the input shape too.
    g_signal_connect(widget, "map-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                         auto* w = static_cast<ShellWindow*>(data);
                         if (w->passthrough || !w->input_shape.empty()) Impl::apply_input_shape(w);
                         return FALSE;
                     }),
                     window);
    // Closing hides: the page keeps running and the window can be shown again.
    g_signal_connect(widget, "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), nullptr);
    watch_for_loss(window);
    return true;
}

void Shell::Impl::build_view(ShellWindow* window) {
    const WindowEntry& entry = window->entry;
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    const std::string_view source = bridge_user_script();
    WebKitUserScript* script =
        webkit_user_script_new(std::string(source).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    if (!dev_script.empty()) {
        WebKitUserScript* probe =
            webkit_user_script_new(dev_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(content, probe);
        webkit_user_script_unref(probe);
    }
    const std::string signal = std::string("script-message-with-reply-received::") + kHostHandler;
    g_signal_connect(content, signal.c_str(), G_CALLBACK(on_message), window);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, kHostHandler,
                                                                           nullptr);
    WebKitWebsitePolicies* policies =
        webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);

    // Every view shares the web process (and so the storage) of the views made before it.
    WebKitWebView* related = nullptr;
    for (const auto& w : windows) {
        if (w.get() == window || !w->view) continue;
        if (!related || w->pending_uri.empty()) related = w->view;
        if (w->pending_uri.empty()) break;  // one whose page runs has the process already
    }
    GtkWidget* view =
        related ? GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related,
                                          "settings", settings, "user-content-manager", content,
                                          "website-policies", policies, nullptr))
                : GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                          "settings", settings, "user-content-manager", content,
                                          "website-policies", policies, nullptr));
    g_object_unref(content);
    g_object_unref(policies);
    window->view = WEBKIT_WEB_VIEW(view);
    window->page_ready = false;
    window->held.clear();
    window->ignored.clear();
    if (entry.transparent) {
        const GdkRGBA clear{0, 0, 0, 0};
        webkit_web_view_set_background_color(window->view, &clear);
        // The stage repaints a few hundred pixels many times a second: only those reach X.
        install_damage_clip(window->widget, view,
                            webkit_settings_get_hardware_acceleration_policy(settings) ==
                                WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    }
    // The engine's own menu (back, forward, reload) means nothing in our pages: none shows it.
    g_signal_connect(view, "context-menu", G_CALLBACK(refuse_context_menu), nullptr);
    g_signal_connect(view, "decide-policy", G_CALLBACK(keep_pages_home), this);
    g_signal_connect(view, "run-file-chooser", G_CALLBACK(run_file_chooser), nullptr);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), window);
    watch_web_process(window);
}

void Shell::Impl::await_placement(ShellWindow* window) {
    gtk_widget_realize(window->widget);
    window->awaiting_placement = true;
    // A page that never places its window must not leave it unseen.
    if (window->placement_timer) g_source_remove(window->placement_timer);
    window->placement_timer = g_timeout_add_seconds(
        kPlacementWaitSeconds,
        +[](gpointer data) -> gboolean {
            auto* w = static_cast<ShellWindow*>(data);
            w->placement_timer = 0;
            show_placed(w);
            return G_SOURCE_REMOVE;
        },
        window);
}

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
