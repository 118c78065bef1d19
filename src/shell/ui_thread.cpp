#include "shell/ui_thread.hpp"

#include <glib.h>

#include <atomic>
#include <thread>

namespace mewlin::shell::ui {

namespace {
std::atomic<std::thread::id> ui_thread_id;
std::atomic<bool> stopping{false};

gboolean run_once(gpointer data) {
    // After shutdown began the poster may have stopped waiting: its references are gone.
    if (!stopping) (*static_cast<std::function<void()>*>(data))();
    return G_SOURCE_REMOVE;
}
void destroy(gpointer data) {
    delete static_cast<std::function<void()>*>(data);
}
}  // namespace

void bind_to_this_thread() {
    ui_thread_id = std::this_thread::get_id();
}
bool on_ui_thread() {
    return ui_thread_id.load() == std::this_thread::get_id();
}
void begin_shutdown() {
    stopping = true;
}
bool shutting_down() {
    return stopping.load();
}

namespace {
bool attach(GSource* source, std::function<void()> fn) {
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, run_once, new std::function<void()>(std::move(fn)), destroy);
    g_source_attach(source, nullptr);
    g_source_unref(source);
    return true;
}
}  // namespace

bool post(std::function<void()> fn) {
    if (stopping) return false;
    // Always through the queue (never run in place), so the order of posts is kept and GTK
    // is never touched from the caller's thread even before the loop runs.
    return attach(g_idle_source_new(), std::move(fn));
}

bool post_after(std::chrono::milliseconds delay, std::function<void()> fn) {
    if (stopping) return false;
    return attach(g_timeout_source_new(static_cast<guint>(delay.count())), std::move(fn));
}

}  // namespace mewlin::shell::ui
