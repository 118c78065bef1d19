// Private X connections of the host's threads. Each backend object opens its own connection, so
// the poller never shares Xlib state with the window shell.
#pragma once

#include <memory>

struct _XDisplay;

namespace mewlin::platform::x11 {

// Xlib's locking. Call once, before the window shell or any backend touches X, because the
// poller's and the shell's connections are used from different threads.
void init_threads();

// Once the X server has gone (it ended, or the connection broke), Xlib by default ends the
// process on the spot, and GDK's handler does the same: nothing the pages still hold gets
// saved. After handle_display_loss, a lost connection is marked dead instead (every later call
// on it returns at once and its descriptor never wakes a poll again) and `lost` is called,
// once, on the thread that noticed: it must only hand the ending to someone else. Call after
// the GDK display is open (the handler replaces GDK's), then watch_display on it; private
// connections are watched as they open.
using DisplayLostHandler = void (*)();
void handle_display_loss(DisplayLostHandler lost);
void watch_display(_XDisplay* display);
// Whether some connection of this process has lost its server.
bool display_lost();

struct DisplayCloser {
    void operator()(_XDisplay* display) const;
};
using DisplayPtr = std::unique_ptr<_XDisplay, DisplayCloser>;

// Opens a connection (nullptr = $DISPLAY) whose X protocol errors are ignored: a request on a
// window that has just gone away must not end the process. Errors on other connections still
// reach the handler installed before the first call (open these after the window shell).
DisplayPtr open_private_display(const char* name = nullptr);

}  // namespace mewlin::platform::x11
