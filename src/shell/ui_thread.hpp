// Posting work to the UI thread (the thread that runs the GTK event loop) from any thread.
#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <memory>

namespace mewlin::shell::ui {

// Marks the calling thread as the UI thread; call once before the event loop starts.
void bind_to_this_thread();
bool on_ui_thread();
// After this, posting fails and callers stop waiting: the event loop is ending.
void begin_shutdown();
bool shutting_down();

// Queues fn to run on the UI thread, in posting order. False when shutting down.
bool post(std::function<void()> fn);
// Queues fn to run on the UI thread once delay has passed. False when shutting down.
bool post_after(std::chrono::milliseconds delay, std::function<void()> fn);

// Runs fn on the UI thread and waits for its value; on the UI thread it runs at once. When the
// event loop ends before fn has run, answers if_stopped.
template <class R>
R call(std::function<R()> fn, R if_stopped) {
    if (on_ui_thread()) return fn();
    auto promise = std::make_shared<std::promise<R>>();
    auto future = promise->get_future();
    if (!post([fn = std::move(fn), promise] { promise->set_value(fn()); })) return if_stopped;
    while (future.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        if (shutting_down()) return if_stopped;
    }
    return future.get();
}

}  // namespace mewlin::shell::ui
