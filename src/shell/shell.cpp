#include "shell/shell.hpp"

#include <utility>

#include "platform/json_text.hpp"
#include "shell/page_bridge.hpp"
#include "shell/shell_impl.hpp"
#include "shell/ui_thread.hpp"

namespace mewlin::shell {

namespace {

using texts::kBadMessage;

// How long the exit waits for the pages to answer the exit event: a hung or crashed page must
// not hold it.
constexpr guint kExitPageWaitMs = 1000;
// Local storage commits writes in a transaction that ends 500 ms after its first write. Staying
// this long once the pages have saved puts their records on disk while this process still runs
// (the network process also commits when its connection to this process closes, but a session
// that ends may take it down with us).
constexpr guint kStorageCommitMs = 800;

gboolean end_loop(gpointer) {
    gtk_main_quit();
    return G_SOURCE_REMOVE;
}

void on_exit_answer(GObject* view, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view),
                                                                            result, &error);
    if (value) g_object_unref(value);
    // Cancelled only when the shell is going: the Impl may be gone.
    const bool cancelled = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    g_clear_error(&error);
    if (cancelled) return;
    auto* impl = static_cast<Shell::Impl*>(data);
    // A page that failed (its web process crashed) has nothing more to save either.
    ++impl->exit_answered;
    if (--impl->exit_pending == 0) impl->end_exit_wait();
}

// Whether a page's message string is within its limit, read from its length and first
// characters before the whole text is copied out of it.
bool message_length_fits(JSCValue* value) {
    JSCValue* length_value = jsc_value_object_get_property(value, "length");
    const double length = length_value ? jsc_value_to_double(length_value) : 0;
    if (length_value) g_object_unref(length_value);
    if (!(length >= 0) || length > static_cast<double>(kMaxFramesMessageLength)) return false;
    if (length <= static_cast<double>(kMaxMessageLength)) return true;
    JSCValue* head_value =
        jsc_value_object_invoke_method(value, "slice", G_TYPE_INT, 0, G_TYPE_INT,
                                       static_cast<int>(kFramesMessageStart.size()), G_TYPE_NONE);
    char* head =
        head_value && jsc_value_is_string(head_value) ? jsc_value_to_string(head_value) : nullptr;
    const bool fits = head && length <= static_cast<double>(message_length_limit(head));
    g_free(head);
    if (head_value) g_object_unref(head_value);
    return fits;
}

}  // namespace

void Shell::Impl::handle_message(ShellWindow* window, JSCValue* value,
                                 WebKitScriptMessageReply* reply) {
    if (!jsc_value_is_string(value) || !message_length_fits(value)) {
        webkit_script_message_reply_return_error_message(reply, std::string(kBadMessage).c_str());
        return;
    }
    // As bytes with their size: a C string would end at a NUL inside the text.
    GBytes* bytes = jsc_value_to_string_as_bytes(value);
    gsize size = 0;
    const auto* data = bytes ? static_cast<const char*>(g_bytes_get_data(bytes, &size)) : nullptr;
    auto message = parse_page_message(data ? std::string_view(data, size) : std::string_view());
    if (bytes) g_bytes_unref(bytes);
    JSCContext* js = jsc_value_get_context(value);
    if (!message) {
        webkit_script_message_reply_return_error_message(reply, message.error().c_str());
        return;
    }
    if (auto* invoke = std::get_if<InvokeMessage>(&*message)) {
        webkit_script_message_reply_ref(reply);
        g_object_ref(js);
        const Lane lane =
            config.slow_command && config.slow_command(invoke->cmd) ? Lane::slow : Lane::quick;
        pool->post([this, reply, js, label = window->entry.label, cmd = std::move(invoke->cmd),
                    args = std::move(invoke->args)] {
            auto result = config.command(cmd, args, label);
            // After the loop has ended nobody is waiting for the answer any more.
            ui::post([reply, js, result = std::move(result)] {
                answer(reply, js, result);
                webkit_script_message_reply_unref(reply);
                g_object_unref(js);
            });
        }, lane);
        return;
    }
    if (auto* emit = std::get_if<EmitMessage>(&*message)) {
        events.append({std::move(emit->name), std::move(emit->payload)});
        flush_events();
    } else if (auto* listen = std::get_if<ListenMessage>(&*message)) {
        if (listen->listening)
            window->ignored.erase(listen->name);
        else if (window->ignored.size() < kMaxIgnoredEvents)
            window->ignored.insert(std::move(listen->name));
    } else {
        gtk_widget_hide(window->widget);
    }
    JSCValue* null = jsc_value_new_null(js);
    webkit_script_message_reply_return_value(reply, null);
    g_object_unref(null);
}

void Shell::Impl::flush_events(bool waited) {
    const std::deque<Event> batch = events.take(waited);
    if (batch.empty()) return;
    std::vector<std::string> arguments;
    arguments.reserve(batch.size());
    for (const Event& event : batch) arguments.push_back(event_argument(event.name, event.payload));
    for (const auto& w : windows) {
        if (!w->view) continue;
        if (w->page_ready) {
            // One call per page for the whole batch, in order.
            std::vector<std::string> heard;
            for (std::size_t i = 0; i < batch.size(); ++i)
                if (!w->ignored.contains(batch[i].name)) heard.push_back(arguments[i]);
            if (!heard.empty()) deliver_events(w->view, events_argument(heard));
        } else if (w->pending_uri.empty()) {
            // Loading: the page gets the events once its scripts are in. A page not yet
            // loading reads the current state when it loads and needs none of them.
            for (const std::string& argument : arguments)
                if (w->held.size() < kMaxHeldEvents) w->held.push_back(argument);
        }
    }
}

void Shell::Impl::quit() {
    if (exit_requested) return;
    exit_requested = true;
    for (const auto& w : windows)
        if (w->widget) gtk_widget_hide(w->widget);
    if (!loop_running) return;
    // Events already queued (the last key presses) reach the pages before the exit event.
    flush_events();
    const std::string argument = events_argument({event_argument(kExitEvent, std::nullopt)});
    exit_cancel = g_cancellable_new();
    for (const auto& w : windows) {
        if (!w->view || !w->page_ready) continue;
        ++exit_pending;
        deliver_events(w->view, argument, exit_cancel, on_exit_answer, this);
    }
    if (exit_pending == 0) {
        gtk_main_quit();
        return;
    }
    exit_timer = g_timeout_add(
        kExitPageWaitMs,
        +[](gpointer data) -> gboolean {
            auto* impl = static_cast<Shell::Impl*>(data);
            impl->exit_timer = 0;
            impl->end_exit_wait();
            return G_SOURCE_REMOVE;
        },
        this);
}

void Shell::Impl::end_exit_wait() {
    if (exit_timer) g_source_remove(exit_timer);
    exit_timer = 0;
    exit_pending = 0;  // answers after the wait count for nothing
    if (exit_answered == 0) {
        gtk_main_quit();
        return;
    }
    g_timeout_add(kStorageCommitMs, end_loop, nullptr);
}

// ---------------------------------------------------------------------------------------------

Shell::Shell(ShellConfig config) : impl_(std::make_unique<Impl>(std::move(config))) {}

Shell::~Shell() {
    // Commands still running finish (a wait for the UI thread gives up) before the windows go.
    ui::begin_shutdown();
    impl_->tearing_down = true;
    impl_->pool.reset();
    // A web process that is stopped (SIGSTOP) would never notice this process going.
    impl_->end_web_processes();
    if (impl_->recover_source) g_source_remove(impl_->recover_source);
    if (impl_->lost_notice) gtk_widget_destroy(impl_->lost_notice);
    destroy_step_aside(impl_->step_aside);
    impl_->step_aside = nullptr;
    impl_->unwatch_active_window();
    if (impl_->monitors_settle) g_source_remove(impl_->monitors_settle);
    if (impl_->monitors_handler && !impl_->windows.empty() && impl_->windows.front()->widget)
        g_signal_handler_disconnect(gtk_widget_get_screen(impl_->windows.front()->widget),
                                    impl_->monitors_handler);
    if (impl_->exit_timer) g_source_remove(impl_->exit_timer);
    if (impl_->exit_cancel) {
        // Answers still due report cancelled and no longer reach the Impl.
        g_cancellable_cancel(impl_->exit_cancel);
        g_object_unref(impl_->exit_cancel);
    }
    for (auto& w : impl_->windows) {
        if (w->rebuild_source) g_source_remove(w->rebuild_source);
        if (w->placement_timer) g_source_remove(w->placement_timer);
        if (w->view && !w->pending_uri.empty()) {
            // Never shown: the view never joined its window.
            gtk_widget_destroy(GTK_WIDGET(w->view));
            g_object_unref(w->view);
        }
        if (w->widget) {
            gtk_widget_destroy(w->widget);
            g_object_unref(w->widget);
        }
        w->widget = nullptr;
        w->view = nullptr;
    }
    if (impl_->settings) g_object_unref(impl_->settings);
    if (impl_->context) g_object_unref(impl_->context);
}

Status Shell::start() {
    ui::bind_to_this_thread();
    std::error_code ignored;
    std::filesystem::create_directories(impl_->config.data_dir, ignored);
    std::filesystem::create_directories(impl_->config.cache_dir, ignored);
    impl_->pool = std::make_unique<WorkerPool>(impl_->config.command_threads,
                                               impl_->config.slow_command_threads);
    if (GdkDisplay* display = gdk_display_get_default()) survive_lost_windows(display);
    impl_->create_context();
    for (const WindowEntry& entry : impl_->config.windows) {
        if (auto created = impl_->create_window(entry); !created) return created;
    }
    if (!impl_->windows.empty()) impl_->watch_monitors(impl_->windows.front()->widget);
    impl_->watch_active_window();
    return {};
}

int Shell::run() {
    if (impl_->exit_requested) return 0;
    impl_->loop_running = true;
    gtk_main();
    impl_->loop_running = false;
    ui::begin_shutdown();
    return 0;
}

void Shell::emit(std::string name, std::optional<nlohmann::json> payload) {
    std::optional<nlohmann::ordered_json> ordered;
    if (payload) ordered = nlohmann::ordered_json(*payload);
    impl_->post_event({std::move(name), std::move(ordered)});
}

void Shell::Impl::post_event(Event event) {
    switch (events.push(std::move(event))) {
        case EventQueue::Deliver::now:
            ui::post([this] { flush_events(); });
            break;
        case EventQueue::Deliver::after_wait:
            ui::post_after(kPointerMoveWait, [this] { flush_events(true); });
            break;
        case EventQueue::Deliver::already:
            break;
    }
}

void Shell::emit_json(std::string name, std::string_view payload_json) {
    // Parsed in order, so records with a fixed key order reach the pages with it.
    if (!platform::json_depth_at_most(payload_json, kMaxMessageDepth)) return;
    auto payload = nlohmann::ordered_json::parse(payload_json, nullptr, false);
    if (payload.is_discarded()) return;
    impl_->post_event({std::move(name), std::move(payload)});
}

}  // namespace mewlin::shell
