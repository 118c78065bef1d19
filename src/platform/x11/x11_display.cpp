#include "platform/x11/x11_display.hpp"

#include <array>
#include <atomic>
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

void DisplayCloser::operator()(_XDisplay* display) const {
    if (display == nullptr) return;
    XCloseDisplay(display);
    forget(display);
}

DisplayPtr open_private_display(const char* name) {
    std::call_once(g_handler_once, [] {
        g_previous_handler.store(XSetErrorHandler(ignore_private_errors),
                                 std::memory_order_release);
    });
    Display* display = XOpenDisplay(name);
    if (display != nullptr) remember(display);
    return DisplayPtr(display);
}

}  // namespace mewlin::platform::x11
