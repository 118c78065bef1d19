// The shell's windows as the table describes them: the web context they share, each GTK
// toplevel and its web view, and the wait for a page to place its window.
#include "shell/shell_impl.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "shell/damage_clip.hpp"
#include "shell/page_bridge.hpp"
#include "shell/text_scale.hpp"

namespace mewlin::shell {

namespace {

constexpr guint kPlacementWaitSeconds = 3;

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
    window->kept_above = false;  // a window built again follows the active window anew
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
    if (!entry.transparent) follow_text_scale(window->view);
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

}  // namespace mewlin::shell
