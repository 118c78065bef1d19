#include "focus/gtk_window_procedures.hpp"

#include <gtk/gtk.h>

#include "shell/ui_thread.hpp"

namespace mewlin::focus {

// The window whose events feed the guard, and the guard itself.
struct GtkWindowProcedures::Hooked {
    GtkWidget* widget = nullptr;
    platform::NativeWindow window = 0;
    Procedure procedure;
    bool previous_called = false;
    std::vector<gulong> handlers;
};

namespace {

using Hooked = GtkWindowProcedures::Hooked;

void repaint(GtkWidget* widget) {
    GdkWindow* gdk = gtk_widget_get_window(widget);
    if (!gdk || !gtk_widget_get_mapped(widget)) return;
    gdk_window_invalidate_rect(gdk, nullptr, FALSE);
    // The synchronous repaint is what this is for; GTK 3 still carries it out.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gdk_window_process_updates(gdk, FALSE);
    G_GNUC_END_IGNORE_DEPRECATIONS
}

// Activation: the frame's and then the client's notice, as one activation brings them.
void on_active(GObject* object, GParamSpec*, gpointer data) {
    auto* h = static_cast<Hooked*>(data);
    const bool active = gtk_window_is_active(GTK_WINDOW(object));
    h->procedure(h->window, kWmNcActivate, active ? 1 : 0, 0);
    h->procedure(h->window, kWmActivate, active ? 1 : 0, 0);
}

gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
    auto* h = static_cast<Hooked*>(data);
    h->procedure(h->window, kWmSetFocus, 0, 0);
    return GDK_EVENT_PROPAGATE;
}

gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
    auto* h = static_cast<Hooked*>(data);
    h->procedure(h->window, kWmKillFocus, 0, 0);
    return GDK_EVENT_PROPAGATE;
}

// A frame that comes back asks for its size to be computed; when the guard does not pass that
// on, the window stays without a frame.
void on_decorated(GObject* object, GParamSpec*, gpointer data) {
    auto* h = static_cast<Hooked*>(data);
    GtkWindow* gtk = GTK_WINDOW(object);
    if (!gtk_window_get_decorated(gtk)) return;
    h->previous_called = false;
    h->procedure(h->window, kWmNcCalcSize, 1, 0);
    if (!h->previous_called) gtk_window_set_decorated(gtk, FALSE);
}

// After GTK's own handlers, so the window already shows its new state when it repaints.
void hook(Hooked* h, GtkWidget* widget) {
    h->widget = GTK_WIDGET(g_object_ref(widget));
    h->handlers = {
        g_signal_connect(widget, "notify::is-active", G_CALLBACK(on_active), h),
        g_signal_connect_after(widget, "focus-in-event", G_CALLBACK(on_focus_in), h),
        g_signal_connect_after(widget, "focus-out-event", G_CALLBACK(on_focus_out), h),
        g_signal_connect(widget, "notify::decorated", G_CALLBACK(on_decorated), h),
    };
}

void unhook(Hooked* h) {
    if (!h->widget) return;
    // A window destroyed from outside has lost its handlers already.
    for (gulong id : h->handlers)
        if (g_signal_handler_is_connected(h->widget, id)) g_signal_handler_disconnect(h->widget, id);
    h->handlers.clear();
    g_object_unref(h->widget);
    h->widget = nullptr;
}

}  // namespace

GtkWindowProcedures::GtkWindowProcedures(shell::Shell& shell) : shell_(shell) {}

GtkWindowProcedures::~GtkWindowProcedures() {
    if (hooked_) unhook(hooked_.get());
}

void GtkWindowProcedures::follow(platform::NativeWindow window) {
    if (!hooked_) return;
    auto* widget = static_cast<GtkWidget*>(shell_.gtk_window(window));
    if (!widget || !GTK_IS_WINDOW(widget)) return;
    unhook(hooked_.get());
    hooked_->window = window;
    hook(hooked_.get(), widget);
}

Procedure GtkWindowProcedures::replace_procedure(platform::NativeWindow window,
                                                 Procedure procedure) {
    if (hooked_) return {};
    auto* widget = static_cast<GtkWidget*>(shell_.gtk_window(window));
    if (!widget || !GTK_IS_WINDOW(widget)) return {};
    auto h = std::make_unique<Hooked>();
    h->window = window;
    h->procedure = std::move(procedure);
    hook(h.get(), widget);
    Hooked* hooked = h.get();
    hooked_ = std::move(h);
    // GTK has already handled the event by the time the guard sees it.
    return [hooked](platform::NativeWindow, unsigned, std::uint64_t, std::int64_t) {
        hooked->previous_called = true;
        return MessageResult{0};
    };
}

void GtkWindowProcedures::redraw_now(platform::NativeWindow window) {
    if (shell::ui::on_ui_thread()) {
        if (auto* widget = static_cast<GtkWidget*>(shell_.gtk_window(window))) repaint(widget);
        return;
    }
    // From the frame keeper: one repaint waiting on the UI thread is enough.
    if (redraw_posted_.exchange(true)) return;
    shell::ui::post([this, window] {
        redraw_posted_ = false;
        if (auto* widget = static_cast<GtkWidget*>(shell_.gtk_window(window))) repaint(widget);
    });
}

}  // namespace mewlin::focus
