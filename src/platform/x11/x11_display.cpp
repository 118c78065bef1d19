#include "platform/x11/x11_display.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <mutex>

#include "platform/x11/xlib.hpp"

namespace mewlin::platform::x11 {
namespace {

constexpr std::size_t kMaxPrivateDisplays = 16;
std::array<std::atomic<Display*>, kMaxPrivateDisplays> g_private{};
std::atomic<XErrorHandler> g_previous_handler{nullptr};
std::once_flag g_handler_once;

int ignore_private_errors(Display* display, XErrorEvent* event) {
    for (const auto& slot : g_private) {
        if (slot.load(std::memory_order_acquire) == display) return 0;
    }
    const XErrorHandler previous = g_previous_handler.load(std::memory_order_acquire);
    return previous != nullptr ? previous(display, event) : 0;
}

std::atomic<DisplayLostHandler> g_lost_handler{nullptr};
std::atomic<bool> g_lost{false};

// Xlib calls the exit handler when this returns; the exit handler decides.
int return_from_io_error(Display*) {
    return 0;
}

// Xlib has marked the connection dead. Its descriptor now reads as at its end for good, so a
// poll on it (GDK's event source, the input poller's wait) would wake at once every time:
// another descriptor that never wakes takes its number, until the connection is closed.
void park_connection(Display* display) {
    int never[2];
    if (pipe2(never, O_CLOEXEC) != 0) return;
    dup3(never[0], ConnectionNumber(display), O_CLOEXEC);
    close(never[0]);
    // The writing end stays open (and unused) for as long as the process runs.
}

void on_connection_lost(Display* display, void*) {
    park_connection(display);
    if (g_lost.exchange(true)) return;
    const DisplayLostHandler lost = g_lost_handler.load(std::memory_order_acquire);
    // Nobody to tell: end as Xlib would have.
    if (lost == nullptr) std::_Exit(1);
    lost();
}

void remember(Display* display) {
    for (auto& slot : g_private) {
        Display* expected = nullptr;
        if (slot.compare_exchange_strong(expected, display, std::memory_order_acq_rel)) return;
    }
}

void forget(Display* display) {
    for (auto& slot : g_private) {
        Display* expected = display;
        if (slot.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel)) return;
    }
}

}  // namespace

void init_threads() {
    XInitThreads();
}

void handle_display_loss(DisplayLostHandler lost) {
    g_lost_handler.store(lost, std::memory_order_release);
    XSetIOErrorHandler(return_from_io_error);
}

void watch_display(_XDisplay* display) {
    if (display != nullptr) XSetIOErrorExitHandler(display, on_connection_lost, nullptr);
}

bool display_lost() {
    return g_lost.load(std::memory_order_acquire);
}

void DisplayCloser::operator()(_XDisplay* display) const {
    if (display == nullptr) return;
    // Closing a connection whose server has gone waits for answers that never come: once the
    // process's display is lost, its connections are left to the process's end.
    if (!display_lost()) XCloseDisplay(display);
    forget(display);
}

DisplayPtr open_private_display(const char* name) {
    std::call_once(g_handler_once, [] {
        g_previous_handler.store(XSetErrorHandler(ignore_private_errors),
                                 std::memory_order_release);
    });
    Display* display = XOpenDisplay(name);
    if (display != nullptr) {
        remember(display);
        watch_display(display);
    }
    return DisplayPtr(display);
}

}  // namespace mewlin::platform::x11
