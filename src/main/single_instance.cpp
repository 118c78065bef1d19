#include "main/single_instance.hpp"

#include <algorithm>
#include <iostream>
#include <nlohmann/json.hpp>
#include <utility>

#include "main/texts.hpp"
#include "main/window_table.hpp"
#include "platform/app_id.hpp"

namespace mewlin::app {

namespace {

constexpr const char* kSettingsWindow = "settings";
// How long `--quit` waits for the running program to end: it saves the pages' records first,
// within about two seconds.
constexpr int kQuitWaitSeconds = 10;

}  // namespace

SingleInstance::~SingleInstance() {
    if (ready_timer_) g_source_remove(ready_timer_);
    if (app_) g_object_unref(app_);
}

bool SingleInstance::claim() {
    app_ = g_application_new(kAppId, G_APPLICATION_DEFAULT_FLAGS);
    add_action(0, "quit", nullptr, Request::quit);
    add_action(1, "settings", nullptr, Request::settings);
    add_action(2, "quiet", G_VARIANT_TYPE_BOOLEAN, Request::quiet_on);
    g_signal_connect(app_, "activate", G_CALLBACK(+[](GApplication*, gpointer self) {
                         static_cast<SingleInstance*>(self)->deliver(Request::show);
                     }),
                     this);
    GError* error = nullptr;
    if (!g_application_register(app_, nullptr, &error)) {
        problem_ = error ? error->message : "";
        g_clear_error(&error);
        g_clear_object(&app_);
        return false;
    }
    // GLib registers an application without a session bus as the only one.
    if (!g_application_get_dbus_connection(app_)) {
        problem_ = texts::kNoSessionBus;
        return false;
    }
    return true;
}

int SingleInstance::hand_over(const std::vector<Request>& requests) {
    if (requests.empty()) g_application_activate(app_);
    for (const Request request : requests) {
        switch (request) {
            case Request::show:
                g_application_activate(app_);
                break;
            case Request::settings:
                g_action_group_activate_action(G_ACTION_GROUP(app_), "settings", nullptr);
                break;
            case Request::quiet_on:
            case Request::quiet_off:
                g_action_group_activate_action(G_ACTION_GROUP(app_), "quiet",
                                               g_variant_new_boolean(request == Request::quiet_on));
                break;
            case Request::quit:
                g_action_group_activate_action(G_ACTION_GROUP(app_), "quit", nullptr);
                break;
        }
    }
    GDBusConnection* bus = g_application_get_dbus_connection(app_);
    // The calls go out on the bus's own thread: they must have left before this process ends.
    if (bus) g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    const bool quit = std::ranges::find(requests, Request::quit) != requests.end();
    if (!quit || !bus) return 0;
    if (wait_until_gone(bus, kQuitWaitSeconds)) return 0;
    std::cerr << texts::did_not_quit(kQuitWaitSeconds) << std::endl;
    return 1;
}

void SingleInstance::serve_when(std::function<bool()> ready, std::function<void(Request)> handle) {
    ready_ = std::move(ready);
    handle_ = std::move(handle);
    ready_polls_ = 0;
    for (const Request request : std::exchange(waiting_, {})) deliver(request);
    if (try_serve()) return;
    ready_timer_ = g_timeout_add(
        static_cast<guint>(kReadyPoll.count()),
        +[](gpointer self) -> gboolean {
            auto* instance = static_cast<SingleInstance*>(self);
            if (!instance->try_serve()) return G_SOURCE_CONTINUE;
            instance->ready_timer_ = 0;
            return G_SOURCE_REMOVE;
        },
        this);
}

void SingleInstance::deliver(Request request) {
    const bool for_stage = request == Request::quiet_on || request == Request::quiet_off;
    if (handle_ && (stage_ready_ || !for_stage))
        handle_(request);
    else
        waiting_.push_back(request);
}

bool SingleInstance::try_serve() {
    if (!ready_() && ++ready_polls_ < kReadyPolls) return false;
    stage_ready_ = true;
    for (const Request request : std::exchange(waiting_, {})) handle_(request);
    return true;
}

void SingleInstance::add_action(std::size_t slot, const char* name, const GVariantType* parameter,
                                Request request) {
    targets_[slot] = {this, request};
    GSimpleAction* action = g_simple_action_new(name, parameter);
    g_signal_connect(
        action, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant* value, gpointer data) {
            const auto* t = static_cast<const ActionTarget*>(data);
            Request request = t->request;
            if (value && g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN))
                request = g_variant_get_boolean(value) ? Request::quiet_on : Request::quiet_off;
            t->self->deliver(request);
        }),
        &targets_[slot]);
    g_action_map_add_action(G_ACTION_MAP(app_), G_ACTION(action));
    g_object_unref(action);
}

bool SingleInstance::wait_until_gone(GDBusConnection* bus, int seconds) {
    struct Wait {
        GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
        bool gone = false;
        guint timeout = 0;
    } wait;
    const guint watch = g_bus_watch_name_on_connection(
        bus, kAppId, G_BUS_NAME_WATCHER_FLAGS_NONE, nullptr,
        +[](GDBusConnection*, const gchar*, gpointer data) {
            auto* w = static_cast<Wait*>(data);
            w->gone = true;
            g_main_loop_quit(w->loop);
        },
        &wait, nullptr);
    wait.timeout = g_timeout_add_seconds(
        static_cast<guint>(seconds),
        +[](gpointer data) -> gboolean {
            auto* w = static_cast<Wait*>(data);
            w->timeout = 0;
            g_main_loop_quit(w->loop);
            return G_SOURCE_REMOVE;
        },
        &wait);
    g_main_loop_run(wait.loop);
    if (wait.timeout) g_source_remove(wait.timeout);
    g_bus_unwatch_name(watch);
    g_main_loop_unref(wait.loop);
    return wait.gone;
}

// UI thread: what a start asks of the program, carried out as the tray would.
void carry_out(shell::Shell& shell, Request request) {
    switch (request) {
        case Request::show:
            (void)shell.present(kMainWindow);
            break;
        case Request::settings:
            (void)shell.present(kSettingsWindow);
            break;
        case Request::quiet_on:
        case Request::quiet_off:
            shell.emit("tray-command",
                       nlohmann::json(
                           std::string(request == Request::quiet_on ? "quiet-on" : "quiet-off")));
            break;
        case Request::quit:
            shell.request_exit();
            break;
    }
}

}  // namespace mewlin::app
