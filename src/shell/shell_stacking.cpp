// Windows that stand above the stage only while the user works in them: the window manager's
// active window is followed through the root window's property changes, and such a window is
// kept above while it, or a dialog of its own, is the active one. Left there for good, it would
// cover every other program; never kept above, it would stay under the stage, which is.
#include <X11/Xatom.h>

#include "shell/shell_impl.hpp"

namespace mewlin::shell {

namespace {

// The GTK toplevel of this process behind an X window, if it is one.
GtkWindow* own_toplevel(GdkDisplay* display, Window xid) {
    if (xid == 0) return nullptr;
    GdkWindow* gdk = gdk_x11_window_lookup_for_display(display, xid);
    if (!gdk) return nullptr;
    gpointer widget = nullptr;
    gdk_window_get_user_data(gdk, &widget);
    if (!widget || !GTK_IS_WIDGET(widget)) return nullptr;
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(widget));
    return GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
}

// The window itself, or a dialog that leads back to it (a file chooser of its page).
bool works_in(GtkWindow* window, GtkWindow* active) {
    for (int depth = 0; active && depth < 8; ++depth) {
        if (active == window) return true;
        active = gtk_window_get_transient_for(active);
    }
    return false;
}

GdkFilterReturn on_root_event(GdkXEvent* xevent, GdkEvent*, gpointer data) {
    const XEvent* e = static_cast<XEvent*>(xevent);
    auto* shell = static_cast<Shell::Impl*>(data);
    if (e->type == PropertyNotify && e->xproperty.atom == shell->active_window_atom)
        shell->follow_active_window();
    return GDK_FILTER_CONTINUE;
}

}  // namespace

void Shell::Impl::watch_active_window() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display)) return;
    active_window_root = gdk_get_default_root_window();
    active_window_atom = gdk_x11_get_xatom_by_name_for_display(display, "_NET_ACTIVE_WINDOW");
    gdk_window_set_events(active_window_root,
                          static_cast<GdkEventMask>(gdk_window_get_events(active_window_root) |
                                                    GDK_PROPERTY_CHANGE_MASK));
    gdk_window_add_filter(active_window_root, on_root_event, this);
    follow_active_window();
}

void Shell::Impl::unwatch_active_window() {
    if (!active_window_root) return;
    gdk_window_remove_filter(active_window_root, on_root_event, this);
    active_window_root = nullptr;
}

void Shell::Impl::follow_active_window() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display)) return;
    Display* x = GDK_DISPLAY_XDISPLAY(display);
    GtkWindow* active =
        own_toplevel(display, read_active_window(x, DefaultRootWindow(x), active_window_atom));
    for (const auto& w : windows) {
        if (!w->widget || !w->entry.above_while_active) continue;
        const bool above = works_in(GTK_WINDOW(w->widget), active);
        if (above == w->kept_above) continue;
        w->kept_above = above;
        gtk_window_set_keep_above(GTK_WINDOW(w->widget), above);
    }
}

}  // namespace mewlin::shell
