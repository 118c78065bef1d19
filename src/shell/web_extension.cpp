// Loaded by WebKit into the pages' web process, which draws through GTK on the same X display
// as the program. When the X server goes away, GDK there would end the web process on the spot
// and the pages' unsaved records with it; here the lost connection is only marked dead, so the
// pages still hear the program's exit event and save. The program ends the web process.
#include <gdk/gdkx.h>
#include <webkit2/webkit-web-extension.h>

#include "platform/x11/x11_display.hpp"

namespace {

void keep_running() {}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension*) {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return;
    mewlin::platform::x11::handle_display_loss(keep_running);
    mewlin::platform::x11::watch_display(GDK_DISPLAY_XDISPLAY(display));
}
