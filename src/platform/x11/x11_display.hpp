// Private X connections of the host's threads. Each backend object opens its own connection, so
// the poller never shares Xlib state with the window shell.
#pragma once

#include <memory>

struct _XDisplay;

namespace mewlin::platform::x11 {

// Xlib's locking. Call once, before the window shell or any backend touches X, because the
// poller's and the shell's connections are used from different threads.
void init_threads();

struct DisplayCloser {
    void operator()(_XDisplay* display) const;
};
using DisplayPtr = std::unique_ptr<_XDisplay, DisplayCloser>;

// Opens a connection (nullptr = $DISPLAY) whose X protocol errors are ignored: a request on a
// window that has just gone away must not end the process. Errors on other connections still
// reach the handler installed before the first call (open these after the window shell).
DisplayPtr open_private_display(const char* name = nullptr);

}  // namespace mewlin::platform::x11
