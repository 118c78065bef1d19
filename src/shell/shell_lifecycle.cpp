// What the shell does when something around it fails: a window destroyed by another program is
// built again, a web process that ends (a crash, its memory limit, killed) is replaced and the
// pages load again, and the web processes end with the program even when they cannot notice.
#include "shell/shell_impl.hpp"

#include <algorithm>
#include <string>

#include "shell/damage_clip.hpp"

namespace mewlin::shell {

namespace {

// A new window a moment after the loss: GTK finishes dropping the old one first.
constexpr guint kRebuildDelayMs = 150;
// After a loss the pages load again unless the web process ended this often within the window.
constexpr std::size_t kMaxLossesInWindow = 3;
constexpr std::chrono::seconds kLossWindow{60};
// All views share one web process and each hears of its end: one recovery for all of them.
constexpr guint kRecoverDelayMs = 200;

XErrorHandler gdk_error_handler = nullptr;
int render_error_base = -1;

// Until GTK has dropped a window another program destroyed, its requests for the window and for
// what went with it (its pixmaps, graphics contexts, RENDER pictures) fail: no reason to end the
// program, which GDK does for every error it did not expect. Every other error goes on to GDK.
int on_x_error(Display* display, XErrorEvent* error) {
    const int code = error->error_code;
    constexpr int kRenderBadPicture = 1;
    if (code == BadWindow || code == BadDrawable || code == BadPixmap || code == BadGC ||
        (render_error_base >= 0 && code == render_error_base + kRenderBadPicture))
        return 0;
    return gdk_error_handler ? gdk_error_handler(display, error) : 0;
}

// While GTK takes down a window another program destroyed. Its widgets' frame clock went with
// the native window, and GTK 3 then complains, harmlessly, as each widget that was waiting for a
// frame (a web view that was drawing) lets go of the clock: those three complaints are dropped
// then, and only then.
bool dropping_lost_window = false;

bool lost_window_noise(const gchar* message) {
    static constexpr std::string_view kNoise[] = {
        "invalid (NULL) pointer instance",
        "g_signal_handler_disconnect: assertion",
        "gdk_frame_clock_end_updating: assertion",
    };
    const std::string_view text = message ? message : "";
    return std::ranges::any_of(kNoise, [&](std::string_view n) { return text.starts_with(n); });
}

void on_log(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer) {
    if (dropping_lost_window && lost_window_noise(message)) return;
    g_log_default_handler(domain, level, message, nullptr);
}

void begin_dropping_lost_window() {
    if (dropping_lost_window) return;
    dropping_lost_window = true;
    // GTK takes the window down within the handling of the one event that told of it.
    g_idle_add_full(
        G_PRIORITY_HIGH,
        +[](gpointer) -> gboolean {
            dropping_lost_window = false;
            return G_SOURCE_REMOVE;
        },
        nullptr, nullptr);
}

// Where a window stands and how large it is, as the window system last said.
gboolean note_place(GtkWidget* widget, GdkEvent*, gpointer data) {
    auto* window = static_cast<ShellWindow*>(data);
    GdkWindow* gdk = gtk_widget_get_window(widget);
    if (!gdk || !GDK_IS_X11_WINDOW(gdk)) return FALSE;
    GdkDisplay* display = gdk_window_get_display(gdk);
    GdkRectangle frame{};
    // Another program may have destroyed the window already: the frame then reads as 0, 0, and
    // the window would come back in the corner.
    gdk_x11_display_error_trap_push(display);
    gdk_window_get_frame_extents(gdk, &frame);
    if (gdk_x11_display_error_trap_pop(display) != 0) return FALSE;
    window->last_frame =
        platform::Rect{frame.x, frame.y, frame.x + frame.width, frame.y + frame.height};
    gtk_window_get_size(GTK_WINDOW(widget), &window->last_width, &window->last_height);
    return FALSE;
}

}  // namespace

void survive_lost_windows(GdkDisplay* display) {
    if (!GDK_IS_X11_DISPLAY(display) || gdk_error_handler) return;
    Display* x = gdk_x11_display_get_xdisplay(display);
    int opcode = 0, event_base = 0, error_base = 0;
    if (XQueryExtension(x, "RENDER", &opcode, &event_base, &error_base))
        render_error_base = error_base;
    // GDK's error traps put its own handler in while they are pushed and this one back after.
    gdk_error_handler = XSetErrorHandler(on_x_error);
    constexpr auto kLevels =
        static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING);
    for (const char* domain : {"Gdk", "GLib-GObject"}) g_log_set_handler(domain, kLevels, on_log, nullptr);
}

void Shell::Impl::watch_for_loss(ShellWindow* window) {
    GtkWidget* widget = window->widget;
    // Another program destroyed the window (GDK hears it before GTK takes the window down):
    // whether it was up then, before the destruction hides it.
    g_signal_connect(widget, "destroy-event",
                     G_CALLBACK(+[](GtkWidget* w, GdkEvent*, gpointer data) -> gboolean {
                         static_cast<ShellWindow*>(data)->shown_when_lost =
                             gtk_widget_get_visible(w);
                         begin_dropping_lost_window();
                         return FALSE;
                     }),
                     window);
    g_signal_connect(widget, "configure-event", G_CALLBACK(note_place), window);
    g_signal_connect(widget, "destroy", G_CALLBACK(+[](GtkWidget* w, gpointer data) {
                         auto* sw = static_cast<ShellWindow*>(data);
                         // Only the window this entry holds now; the shell's own teardown is no
                         // loss.
                         if (sw->widget == w && !sw->shell->tearing_down) sw->shell->window_lost(sw);
                     }),
                     window);
}

void Shell::Impl::window_lost(ShellWindow* window) {
    GtkWidget* old = std::exchange(window->widget, nullptr);
    // A view in the window goes with it; one that never joined it is still ours.
    if (window->pending_uri.empty()) window->view = nullptr;
    window->page_ready = false;
    window->held.clear();
    window->ignored.clear();
    window->awaiting_placement = false;
    if (window->placement_timer) g_source_remove(window->placement_timer);
    window->placement_timer = 0;
    const bool main = windows.front().get() == window;
    if (main && step_aside) {
        step_aside_was_on = step_aside_enabled(step_aside);
        destroy_step_aside(step_aside);
        step_aside = nullptr;
    }
    // Dropped once GTK is done with it.
    g_idle_add(
        +[](gpointer data) -> gboolean {
            g_object_unref(data);
            return G_SOURCE_REMOVE;
        },
        old);
    if (exit_requested || window->rebuild_source) return;
    window->rebuild_source = g_timeout_add(
        kRebuildDelayMs,
        +[](gpointer data) -> gboolean {
            auto* w = static_cast<ShellWindow*>(data);
            w->rebuild_source = 0;
            w->shell->rebuild(w);
            return G_SOURCE_REMOVE;
        },
        window);
}

void Shell::Impl::rebuild_now(std::string_view label) {
    for (const auto& w : windows) {
        if (w->entry.label != label || w->widget || !w->rebuild_source) continue;
        g_source_remove(w->rebuild_source);
        w->rebuild_source = 0;
        rebuild(w.get());
    }
}

void Shell::Impl::rebuild(ShellWindow* window) {
    if (exit_requested || tearing_down || window->widget) return;
    if (!build_toplevel(window)) return;
    const bool reused_view = window->view != nullptr;
    if (!reused_view) build_view(window);
    GtkWindow* gtk = GTK_WINDOW(window->widget);
    if (window->last_width > 0 && window->last_height > 0) {
        gtk_window_set_default_size(gtk, window->last_width, window->last_height);
        if (!window->user_resizable)
            apply_size_hints(window, window->last_width, window->last_height);
    }
    if (window->last_frame) gtk_window_move(gtk, window->last_frame->left, window->last_frame->top);
    // The page sets its shapes up again as it starts.
    window->input_shape.clear();
    window->passthrough = false;

    const bool main = windows.front().get() == window;
    if (main) {
        // The stage comes back with its page, where it was; the page restores the rest from its
        // records.
        GtkWidget* view = GTK_WIDGET(window->view);
        gtk_container_add(GTK_CONTAINER(window->widget), view);
        gtk_widget_show(view);
        webkit_web_view_load_uri(window->view, page_uri(window->entry).c_str());
        if (window->shown_when_lost)
            await_placement(window);
        else
            gtk_widget_realize(window->widget);
        follow_main_frame(window->widget);
        if (step_aside_was_on) {
            step_aside_was_on = false;
            set_step_aside(true);
        }
    } else {
        // Other windows come back when they are next shown, with a fresh page.
        if (!reused_view) {
            g_object_ref_sink(window->view);
            window->pending_uri = page_uri(window->entry);
        }
        gtk_widget_realize(window->widget);
    }
    if (config.window_rebuilt) config.window_rebuilt(window->entry.label);
}

void Shell::Impl::watch_web_process(ShellWindow* window) {
    g_signal_connect(window->view, "web-process-terminated",
                     G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                    gpointer data) {
                         // Ended on purpose: by the shell as it goes.
                         if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
                         static_cast<ShellWindow*>(data)->shell->web_process_lost();
                     }),
                     window);
}

void Shell::Impl::web_process_lost() {
    if (tearing_down || exit_requested || reloads_stopped) return;
    // Events meant for the pages that went are not replayed into the new ones, which start from
    // the stored records.
    for (const auto& w : windows) {
        w->page_ready = false;
        w->held.clear();
        w->ignored.clear();
    }
    if (recover_source) return;
    const auto now = std::chrono::steady_clock::now();
    web_process_losses.push_back(now);
    while (!web_process_losses.empty() && now - web_process_losses.front() > kLossWindow)
        web_process_losses.pop_front();
    if (web_process_losses.size() >= kMaxLossesInWindow) {
        // Reloading again would only loop: the user hears of it, once, and decides.
        reloads_stopped = true;
        show_lost_notice();
        return;
    }
    recover_source = g_timeout_add(
        kRecoverDelayMs,
        +[](gpointer data) -> gboolean {
            auto* impl = static_cast<Impl*>(data);
            impl->recover_source = 0;
            impl->recover_pages();
            return G_SOURCE_REMOVE;
        },
        this);
}

void Shell::Impl::recover_pages() {
    if (tearing_down || exit_requested) return;
    // A page that had not loaded yet loads when its window is first shown, as before.
    for (const auto& w : windows)
        if (w->view && w->pending_uri.empty())
            webkit_web_view_load_uri(w->view, page_uri(w->entry).c_str());
}

void Shell::Impl::show_lost_notice() {
    if (lost_notice) return;
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GtkDialogFlags{}, GTK_MESSAGE_WARNING,
                                               GTK_BUTTONS_NONE, "%s",
                                               std::string(texts::kPagesLost).c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s",
                                             std::string(texts::kPagesLostDetail).c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), std::string(texts::kPagesLostTitle).c_str());
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    gtk_dialog_add_button(GTK_DIALOG(dialog), std::string(texts::kQuit).c_str(),
                          GTK_RESPONSE_CLOSE);
    gtk_dialog_add_button(GTK_DIALOG(dialog), std::string(texts::kReloadPages).c_str(),
                          GTK_RESPONSE_ACCEPT);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    g_signal_connect(dialog, "response",
                     G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
                         auto* impl = static_cast<Impl*>(data);
                         impl->lost_notice = nullptr;
                         gtk_widget_destroy(GTK_WIDGET(d));
                         if (response == GTK_RESPONSE_CLOSE) {
                             impl->quit();
                         } else if (response == GTK_RESPONSE_ACCEPT) {
                             impl->reloads_stopped = false;
                             impl->web_process_losses.clear();
                             impl->recover_pages();
                         }
                     }),
                     this);
    lost_notice = dialog;
    gtk_widget_show(dialog);
}

void Shell::Impl::end_web_processes() {
    for (const auto& w : windows)
        if (w->view && w->pending_uri.empty()) webkit_web_view_terminate_web_process(w->view);
}

}  // namespace mewlin::shell
