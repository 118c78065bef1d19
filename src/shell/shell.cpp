#include "shell/shell.hpp"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <utility>

#include "shell/navigation.hpp"
#include "shell/page_bridge.hpp"
#include "shell/shell_texts.hpp"
#include "shell/ui_thread.hpp"
#include "shell/worker_pool.hpp"

// Xlib's Status macro (from gdkx.h) would shadow the host's own Status.
#undef Status

namespace mewlin::shell {

namespace {

using texts::kBadMessage;
using texts::kBadResult;
using texts::kExiting;
using texts::kNotShown;
using texts::kNotTransparent;

std::unexpected<std::string> no_window(std::string_view label) {
    return fail(texts::no_window(label));
}

struct Event {
    std::string name;
    std::optional<nlohmann::ordered_json> payload;  // keeps the sender's key order
};

}  // namespace

struct ShellWindow {
    Shell::Impl* shell = nullptr;
    WindowEntry entry;
    GtkWidget* widget = nullptr;  // the toplevel; a reference is held
    WebKitWebView* view = nullptr;
    std::string pending_uri;  // a hidden window's page, loaded when the window is first shown
    bool page_ready = false;  // the current page has finished loading
    std::vector<std::string> held;  // event scripts waiting for the page to finish loading
};

struct Shell::Impl {
    explicit Impl(ShellConfig c) : config(std::move(c)) {}

    ShellConfig config;
    std::vector<std::unique_ptr<ShellWindow>> windows;
    WebKitWebContext* context = nullptr;
    WebKitSettings* settings = nullptr;
    std::string dev_script;  // benchmark builds: a probe injected into every page; else empty
    std::unique_ptr<WorkerPool> pool;
    bool loop_running = false;
    bool exit_requested = false;

    std::mutex events_mutex;
    std::deque<Event> events;
    bool flush_posted = false;

    ShellWindow* find(std::string_view label) const {
        for (const auto& w : windows)
            if (w->entry.label == label && w->widget) return w.get();
        return nullptr;
    }

    ShellWindow* find(platform::NativeWindow xid) const {
        for (const auto& w : windows) {
            if (!w->widget) continue;
            GdkWindow* gdk = gtk_widget_get_window(w->widget);
            if (gdk && GDK_IS_X11_WINDOW(gdk) && gdk_x11_window_get_xid(gdk) == xid) return w.get();
        }
        return nullptr;
    }

    void create_context();
    Status create_window(const WindowEntry& entry);
    void flush_events();
    // Starts loading a window's page if it was held back until the window is shown.
    static void load_pending_page(ShellWindow* window);
    // Queues an event for every page; safe from any thread.
    void post_event(Event event);
    void handle_message(ShellWindow* window, JSCValue* value, WebKitScriptMessageReply* reply);
    void quit();
};

// ---------------------------------------------------------------------------------------------
// Serving the app origin

namespace {

void finish_with(WebKitURISchemeRequest* request, std::vector<std::uint8_t> bytes,
                 const std::string& content_type, int status, const char* reason) {
    auto* owned = new std::vector<std::uint8_t>(std::move(bytes));
    GBytes* data = g_bytes_new_with_free_func(
        owned->data(), owned->size(),
        [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, owned);
    const auto size = static_cast<gint64>(g_bytes_get_size(data));
    GInputStream* stream = g_memory_input_stream_new_from_bytes(data);
    g_bytes_unref(data);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
    g_object_unref(stream);
    webkit_uri_scheme_response_set_status(response, status, reason);
    webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
    // The header too, so fetch() sees the type (Response.headers, Blob.type), not only loads.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", content_type.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
}

void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
    auto* impl = static_cast<Shell::Impl*>(data);
    const std::string prefix = impl->config.scheme + "://app/";
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    std::optional<ServedFile> file;
    if (uri && g_str_has_prefix(uri, prefix.c_str())) {
        const char* raw_path = webkit_uri_scheme_request_get_path(request);
        // Decoding refuses an escaped "/" (and NUL), so a path is always one table key.
        char* path = raw_path ? g_uri_unescape_string(raw_path, "/") : nullptr;
        if (path) {
            std::string_view key = path;
            file = impl->config.serve(key == "/" || key.empty() ? "/index.html" : key);
            g_free(path);
        }
    }
    if (file) {
        finish_with(request, std::move(file->bytes), file->content_type, 200, "OK");
    } else {
        static constexpr std::string_view kBody = "Not Found";
        finish_with(request, std::vector<std::uint8_t>(kBody.begin(), kBody.end()),
                    "text/plain; charset=utf-8", 404, "Not Found");
    }
}

// Page downloads (and the host's snapshot files) go to the user's download folder. Every page
// hears how each one ended (`mewlin-download`), so the page that asked can tell the user.
struct DownloadNote {
    Shell::Impl* impl = nullptr;
    std::string suggested;
    std::string file;   // the name it is saved under
    std::string error;  // why no destination was given
    bool failed = false;
};

DownloadNote* note_of(WebKitDownload* download) {
    return static_cast<DownloadNote*>(g_object_get_data(G_OBJECT(download), "mewlin-note"));
}

void report_download(const DownloadNote& note, bool ok, std::string_view message) {
    {
        std::lock_guard lock(note.impl->events_mutex);
        note.impl->events.push_back(
            {"mewlin-download", download_report(note.suggested, ok ? note.file : "", ok, message)});
    }
    note.impl->flush_events();
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer) {
    DownloadNote* note = note_of(download);
    note->suggested = suggested ? suggested : "";
    auto path = note->impl->config.download_path
                    ? note->impl->config.download_path(note->suggested)
                    : Result<std::filesystem::path>(fail(std::string(texts::kDownloadFailed)));
    if (!path) {
        note->error = path.error();
        webkit_download_cancel(download);
        return TRUE;
    }
    note->file = path->filename().string();
    webkit_download_set_destination(download, path->c_str());
    return TRUE;
}

void on_download_failed(WebKitDownload* download, GError*, gpointer) {
    DownloadNote* note = note_of(download);
    note->failed = true;
    report_download(*note, false, note->error.empty() ? texts::kDownloadFailed : note->error);
}

void on_download_finished(WebKitDownload* download, gpointer) {
    // A failure has been reported already; "finished" follows it.
    if (DownloadNote* note = note_of(download); !note->failed) report_download(*note, true, "");
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
    auto note = std::make_unique<DownloadNote>();
    note->impl = static_cast<Shell::Impl*>(data);
    // The download owns its note from here on.
    g_object_set_data_full(G_OBJECT(download), "mewlin-note", note.release(),
                           [](gpointer p) { delete static_cast<DownloadNote*>(p); });
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
    g_signal_connect(download, "failed", G_CALLBACK(on_download_failed), nullptr);
    g_signal_connect(download, "finished", G_CALLBACK(on_download_finished), nullptr);
}

// Pages stay on the app origin. A link to the web or a mail address goes to the desktop's own
// program instead of replacing the page with an error page.
gboolean keep_pages_home(WebKitWebView* view, WebKitPolicyDecision* decision,
                         WebKitPolicyDecisionType type, gpointer data) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    auto* impl = static_cast<Shell::Impl*>(data);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const auto choice = navigation_choice(uri ? uri : "", impl->config.scheme,
                                          type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION);
    if (choice == NavigationChoice::stay) return FALSE;
    webkit_policy_decision_ignore(decision);
    // Only what the user clicked leaves the program.
    if (choice == NavigationChoice::open_outside &&
        webkit_navigation_action_is_user_gesture(action)) {
        GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
        gtk_show_uri_on_window(GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr, uri,
                               GDK_CURRENT_TIME, nullptr);
    }
    return TRUE;
}

// A page's file button: the chooser belongs to the window that asked (transient and modal, so
// it stays above that keep-above window), with the page's own type filter.
void on_chooser_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    auto* request = static_cast<WebKitFileChooserRequest*>(data);
    GSList* files = response == GTK_RESPONSE_ACCEPT
                        ? gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog))
                        : nullptr;
    if (files) {
        std::vector<const gchar*> names;
        for (GSList* f = files; f; f = f->next) names.push_back(static_cast<const gchar*>(f->data));
        names.push_back(nullptr);
        webkit_file_chooser_request_select_files(request, names.data());
        g_slist_free_full(files, g_free);
    } else {
        webkit_file_chooser_request_cancel(request);
    }
    g_object_unref(request);
    g_object_unref(dialog);
}

gboolean run_file_chooser(WebKitWebView* view, WebKitFileChooserRequest* request, gpointer) {
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
        std::string(texts::kChooseFile).c_str(), GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr,
        GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser),
                                         webkit_file_chooser_request_get_select_multiple(request));
    if (GtkFileFilter* filter = webkit_file_chooser_request_get_mime_types_filter(request)) {
        gtk_file_filter_set_name(filter, std::string(texts::kSupportedFiles).c_str());
        gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter);
        gtk_file_chooser_set_filter(GTK_FILE_CHOOSER(chooser), filter);
    }
    g_object_ref(request);
    g_signal_connect(chooser, "response", G_CALLBACK(on_chooser_response), request);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
    return TRUE;
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer data) {
    auto* window = static_cast<ShellWindow*>(data);
    window->shell->handle_message(window, value, reply);
    return TRUE;
}

gboolean refuse_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                             gpointer) {
    return TRUE;
}

// Events for a page that is still loading wait for it, but not without end: a page that never
// finishes must not hold the events of a whole session.
constexpr std::size_t kMaxHeldEvents = 1024;

void run_script(WebKitWebView* view, const std::string& script) {
    webkit_web_view_evaluate_javascript(view, script.data(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* window = static_cast<ShellWindow*>(data);
    if (event == WEBKIT_LOAD_STARTED) {
        window->page_ready = false;
    } else if (event == WEBKIT_LOAD_FINISHED) {
        window->page_ready = true;
        for (const std::string& script : std::exchange(window->held, {})) run_script(view, script);
    }
}

void answer(WebKitScriptMessageReply* reply, JSCContext* context,
            const Result<std::string>& result) {
    JSCValue* value = result ? jsc_value_new_from_json(context, result->c_str()) : nullptr;
    if (value) {
        webkit_script_message_reply_return_value(reply, value);
        g_object_unref(value);
    } else {
        const std::string text = result ? std::string(kBadResult) : result.error();
        webkit_script_message_reply_return_error_message(reply, text.c_str());
    }
}

}  // namespace

void Shell::Impl::create_context() {
    const std::string data = config.data_dir.string();
    const std::string cache = config.cache_dir.string();
    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
        "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
    context = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);
    // Not registered as a local scheme: that would keep module scripts from loading.
    webkit_web_context_register_uri_scheme(context, config.scheme.c_str(), on_scheme_request, this,
                                           nullptr);
    g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), this);

    settings = webkit_settings_new();
    // "复制邮箱" falls back to the editing command when the clipboard API refuses, which may be
    // after the click's user activation has lapsed.
    webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
    // The stage's canvases are small; software canvas drawing costs far less CPU than the GL
    // path's per-update compositing.
    webkit_settings_set_enable_2d_canvas_acceleration(settings, FALSE);
    // The cats' voices start on cat events, not on clicks.
    webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);

#ifdef MEWLIN_DEV_PROBE
    // Benchmark builds only: a probe script run in every page before the page's own, whose
    // console lines the web process writes to its standard streams. Release builds have no
    // such door.
    if (const char* path = std::getenv("MEWLIN_DEV_SCRIPT"); path && *path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        dev_script = text.str();
        if (!dev_script.empty())
            webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
    }
#endif
}

Status Shell::Impl::create_window(const WindowEntry& entry) {
    auto window = std::make_unique<ShellWindow>();
    window->shell = this;
    window->entry = entry;

    GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    if (!widget) return fail(texts::cannot_create_window(entry.label));
    window->widget = GTK_WIDGET(g_object_ref(widget));
    GtkWindow* gtk = GTK_WINDOW(widget);
    gtk_window_set_title(gtk, entry.title.c_str());
    gtk_window_set_default_size(gtk, entry.width, entry.height);
    if (entry.min_width > 0 || entry.min_height > 0) {
        GdkGeometry geometry{};
        geometry.min_width = entry.min_width;
        geometry.min_height = entry.min_height;
        gtk_window_set_geometry_hints(gtk, nullptr, &geometry, GDK_HINT_MIN_SIZE);
    }
    gtk_window_set_decorated(gtk, entry.decorated);
    gtk_window_set_resizable(gtk, entry.resizable);
    gtk_window_set_keep_above(gtk, entry.keep_above);
    gtk_window_set_skip_taskbar_hint(gtk, !entry.in_taskbar);
    gtk_window_set_skip_pager_hint(gtk, !entry.in_taskbar);
    gtk_window_set_position(gtk, GTK_WIN_POS_CENTER);
    if (entry.transparent) {
        if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(widget)))
            gtk_widget_set_visual(widget, visual);
        gtk_widget_set_app_paintable(widget, TRUE);
    }
    // Closing hides: the page keeps running and the window can be shown again.
    g_signal_connect(widget, "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), nullptr);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    const std::string_view source = bridge_user_script();
    WebKitUserScript* script =
        webkit_user_script_new(std::string(source).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    if (!dev_script.empty()) {
        WebKitUserScript* probe =
            webkit_user_script_new(dev_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(content, probe);
        webkit_user_script_unref(probe);
    }
    const std::string signal = std::string("script-message-with-reply-received::") + kHostHandler;
    g_signal_connect(content, signal.c_str(), G_CALLBACK(on_message), window.get());
    webkit_user_content_manager_register_script_message_handler_with_reply(content, kHostHandler,
                                                                           nullptr);
    WebKitWebsitePolicies* policies =
        webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);

    // Every view after the first shares the first one's web process (and so its storage).
    WebKitWebView* first = windows.empty() ? nullptr : windows.front()->view;
    GtkWidget* view =
        first ? GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", first, "settings",
                                        settings, "user-content-manager", content,
                                        "website-policies", policies, nullptr))
              : GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings",
                                        settings, "user-content-manager", content,
                                        "website-policies", policies, nullptr));
    g_object_unref(content);
    g_object_unref(policies);
    window->view = WEBKIT_WEB_VIEW(view);
    if (entry.transparent) {
        const GdkRGBA clear{0, 0, 0, 0};
        webkit_web_view_set_background_color(window->view, &clear);
    }
    if (!entry.context_menu)
        g_signal_connect(view, "context-menu", G_CALLBACK(refuse_context_menu), nullptr);
    g_signal_connect(view, "decide-policy", G_CALLBACK(keep_pages_home), this);
    g_signal_connect(view, "run-file-chooser", G_CALLBACK(run_file_chooser), nullptr);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), window.get());
    const std::string uri = config.scheme + "://app/" + entry.page;
    if (windows.empty() || entry.visible) {
        gtk_container_add(GTK_CONTAINER(widget), view);
        gtk_widget_show(view);
        webkit_web_view_load_uri(window->view, uri.c_str());
    } else {
        // A hidden window's page costs the shared web process memory for as long as the
        // program runs, and so does a view on the display even without a page (about 6 MB
        // each); most sessions never open these windows, so the view joins its window and the
        // page loads on the first show. Until then the view is ours alone.
        g_object_ref_sink(view);
        window->pending_uri = uri;
    }
    if (entry.visible) {
        gtk_widget_show(widget);
        gtk_window_present(gtk);
    } else {
        // Hidden windows exist on the display from the start, like every window of the table.
        gtk_widget_realize(widget);
    }
    windows.push_back(std::move(window));
    return {};
}

void Shell::Impl::load_pending_page(ShellWindow* window) {
    if (window->pending_uri.empty()) return;
    GtkWidget* view = GTK_WIDGET(window->view);
    gtk_container_add(GTK_CONTAINER(window->widget), view);
    g_object_unref(view);  // the window holds it now
    gtk_widget_show(view);
    webkit_web_view_load_uri(window->view, window->pending_uri.c_str());
    window->pending_uri.clear();
}

void Shell::Impl::handle_message(ShellWindow* window, JSCValue* value,
                                 WebKitScriptMessageReply* reply) {
    if (!jsc_value_is_string(value)) {
        webkit_script_message_reply_return_error_message(reply, std::string(kBadMessage).c_str());
        return;
    }
    char* text = jsc_value_to_string(value);
    auto message = parse_page_message(text ? text : "");
    g_free(text);
    JSCContext* js = jsc_value_get_context(value);
    if (!message) {
        webkit_script_message_reply_return_error_message(reply, message.error().c_str());
        return;
    }
    if (auto* invoke = std::get_if<InvokeMessage>(&*message)) {
        webkit_script_message_reply_ref(reply);
        g_object_ref(js);
        pool->post([this, reply, js, label = window->entry.label, cmd = std::move(invoke->cmd),
                    args = std::move(invoke->args)] {
            auto result = config.command(cmd, args, label);
            // After the loop has ended nobody is waiting for the answer any more.
            ui::post([reply, js, result = std::move(result)] {
                answer(reply, js, result);
                webkit_script_message_reply_unref(reply);
                g_object_unref(js);
            });
        });
        return;
    }
    if (auto* emit = std::get_if<EmitMessage>(&*message)) {
        Event event{std::move(emit->name), std::move(emit->payload)};
        {
            std::lock_guard lock(events_mutex);
            events.push_back(std::move(event));
        }
        flush_events();
    } else {
        gtk_widget_hide(window->widget);
    }
    JSCValue* null = jsc_value_new_null(js);
    webkit_script_message_reply_return_value(reply, null);
    g_object_unref(null);
}

void Shell::Impl::flush_events() {
    std::deque<Event> batch;
    {
        std::lock_guard lock(events_mutex);
        batch.swap(events);
        flush_posted = false;
    }
    for (const Event& event : batch) {
        const std::string script = event_script(event.name, event.payload);
        for (const auto& w : windows) {
            if (!w->view) continue;
            if (w->page_ready) {
                run_script(w->view, script);
            } else if (w->pending_uri.empty() && w->held.size() < kMaxHeldEvents) {
                // Loading: the page gets the event once its scripts are in. A page not yet
                // loading reads the current state when it loads and needs none of them.
                w->held.push_back(script);
            }
        }
    }
}

void Shell::Impl::quit() {
    if (exit_requested) return;
    exit_requested = true;
    for (const auto& w : windows)
        if (w->widget) gtk_widget_hide(w->widget);
    if (loop_running) gtk_main_quit();
}

// ---------------------------------------------------------------------------------------------

Shell::Shell(ShellConfig config) : impl_(std::make_unique<Impl>(std::move(config))) {}

Shell::~Shell() {
    // Commands still running finish (a wait for the UI thread gives up) before the windows go.
    ui::begin_shutdown();
    impl_->pool.reset();
    for (auto& w : impl_->windows) {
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
    impl_->pool = std::make_unique<WorkerPool>(impl_->config.command_threads);
    impl_->create_context();
    for (const WindowEntry& entry : impl_->config.windows) {
        if (auto created = impl_->create_window(entry); !created) return created;
    }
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
    bool post = false;
    {
        std::lock_guard lock(events_mutex);
        events.push_back(std::move(event));
        post = !flush_posted;
        flush_posted = true;
    }
    if (post) ui::post([this] { flush_events(); });
}

void Shell::emit_json(std::string name, std::string_view payload_json) {
    // Parsed in order, so records with a fixed key order reach the pages with it.
    auto payload = nlohmann::ordered_json::parse(payload_json, nullptr, false);
    if (payload.is_discarded()) return;
    impl_->post_event({std::move(name), std::move(payload)});
}

void* Shell::gtk_window(std::string_view label) const {
    ShellWindow* w = impl_->find(label);
    return w ? w->widget : nullptr;
}

void* Shell::gtk_window(platform::NativeWindow window) const {
    ShellWindow* w = impl_->find(window);
    return w ? w->widget : nullptr;
}

bool Shell::exists(std::string_view label) {
    return ui::call<bool>([&] { return impl_->find(label) != nullptr; }, false);
}

Status Shell::present(std::string_view label) {
    return ui::call<Status>(
        [&]() -> Status {
            ShellWindow* w = impl_->find(label);
            if (!w) return {};
            Impl::load_pending_page(w);
            gtk_widget_show(w->widget);
            GdkWindow* gdk = gtk_widget_get_window(w->widget);
            // A real server time lets the window manager hand over the focus.
            const guint32 time =
                gdk && GDK_IS_X11_WINDOW(gdk) ? gdk_x11_get_server_time(gdk) : GDK_CURRENT_TIME;
            gtk_window_present_with_time(GTK_WINDOW(w->widget), time);
            return {};
        },
        fail(std::string(kExiting)));
}

Status Shell::hide(std::string_view label) {
    return ui::call<Status>(
        [&]() -> Status {
            ShellWindow* w = impl_->find(label);
            if (!w) return no_window(label);
            gtk_widget_hide(w->widget);
            return {};
        },
        fail(std::string(kExiting)));
}

Result<bool> Shell::is_visible(std::string_view label) {
    return ui::call<Result<bool>>(
        [&]() -> Result<bool> {
            ShellWindow* w = impl_->find(label);
            if (!w) return no_window(label);
            return static_cast<bool>(gtk_widget_get_visible(w->widget));
        },
        fail(std::string(kExiting)));
}

namespace {

// Waits (off the UI thread only) until the window system has carried out a size or position
// change, so that a page that reads the bounds right after setting them sees the new ones. A
// window manager may refuse or adjust the request: the wait is bounded.
void wait_until_applied(const std::function<bool()>& applied) {
    if (ui::on_ui_thread()) return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
    while (!ui::call<bool>(applied, true)) {
        if (std::chrono::steady_clock::now() >= deadline) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace

Status Shell::set_size(std::string_view label, double width, double height) {
    const int cw = static_cast<int>(std::clamp(width, 1.0, 32767.0));
    const int ch = static_cast<int>(std::clamp(height, 1.0, 32767.0));
    auto done = ui::call<Status>(
        [&]() -> Status {
            ShellWindow* w = impl_->find(label);
            if (!w) return no_window(label);
            // A window the user cannot resize takes its size from its content's request.
            if (gtk_window_get_resizable(GTK_WINDOW(w->widget)))
                gtk_widget_set_size_request(GTK_WIDGET(w->view), -1, -1);
            else
                gtk_widget_set_size_request(GTK_WIDGET(w->view), cw, ch);
            gtk_window_resize(GTK_WINDOW(w->widget), cw, ch);
            return {};
        },
        fail(std::string(kExiting)));
    if (done) {
        wait_until_applied([&] {
            ShellWindow* w = impl_->find(label);
            GdkWindow* gdk = w ? gtk_widget_get_window(w->widget) : nullptr;
            if (!gdk || !gtk_widget_get_mapped(w->widget)) return true;
            return gdk_window_get_width(gdk) == cw && gdk_window_get_height(gdk) == ch;
        });
    }
    return done;
}

Status Shell::move(std::string_view label, double x, double y) {
    const int lx = static_cast<int>(std::clamp(std::round(x), -1e9, 1e9));
    const int ly = static_cast<int>(std::clamp(std::round(y), -1e9, 1e9));
    auto done = ui::call<Status>(
        [&]() -> Status {
            ShellWindow* w = impl_->find(label);
            if (!w) return no_window(label);
            gtk_window_move(GTK_WINDOW(w->widget), lx, ly);
            return {};
        },
        fail(std::string(kExiting)));
    if (done) {
        wait_until_applied([&] {
            ShellWindow* w = impl_->find(label);
            GdkWindow* gdk = w ? gtk_widget_get_window(w->widget) : nullptr;
            if (!gdk || !gtk_widget_get_mapped(w->widget)) return true;
            GdkRectangle frame{};
            gdk_window_get_frame_extents(gdk, &frame);
            return frame.x == lx && frame.y == ly;
        });
    }
    return done;
}

Result<WindowGeometry> Shell::geometry(std::string_view label) {
    return ui::call<Result<WindowGeometry>>(
        [&]() -> Result<WindowGeometry> {
            ShellWindow* w = impl_->find(label);
            if (!w) return no_window(label);
            GdkWindow* gdk = gtk_widget_get_window(w->widget);
            if (!gdk) return fail(std::string(kNotShown));
            WindowGeometry g;
            const int scale = gdk_window_get_scale_factor(gdk);
            if (scale > 0) g.scale = scale;
            const int s = scale > 0 ? scale : 1;
            GdkRectangle frame{};
            gdk_window_get_frame_extents(gdk, &frame);
            g.position = {frame.x * s, frame.y * s};
            g.width = static_cast<std::uint32_t>(std::max(0, frame.width * s));
            g.height = static_cast<std::uint32_t>(std::max(0, frame.height * s));
            if (GdkMonitor* monitor =
                    gdk_display_get_monitor_at_window(gdk_window_get_display(gdk), gdk)) {
                GdkRectangle area{};
                gdk_monitor_get_workarea(monitor, &area);
                g.work_area = platform::Rect{area.x * s, area.y * s, (area.x + area.width) * s,
                                             (area.y + area.height) * s};
            }
            return g;
        },
        fail(std::string(kExiting)));
}

Result<platform::NativeWindow> Shell::native_handle(std::string_view label) {
    return ui::call<Result<platform::NativeWindow>>(
        [&]() -> Result<platform::NativeWindow> {
            ShellWindow* w = impl_->find(label);
            if (!w) return no_window(label);
            // A hidden window gets its native window without being shown.
            gtk_widget_realize(w->widget);
            GdkWindow* gdk = gtk_widget_get_window(w->widget);
            if (!gdk || !GDK_IS_X11_WINDOW(gdk)) return fail(std::string(texts::kNoNativeHandle));
            return static_cast<platform::NativeWindow>(gdk_x11_window_get_xid(gdk));
        },
        fail(std::string(kExiting)));
}

Status Shell::set_window_background_transparent(std::string_view label) {
    return ui::call<Status>(
        [&]() -> Status {
            ShellWindow* w = impl_->find(label);
            if (!w) return no_window(label);
            GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(w->widget));
            if (gtk_widget_get_visual(w->widget) != rgba) {
                // The visual is fixed once the window exists on the display.
                if (!rgba || gtk_widget_get_realized(w->widget))
                    return fail(std::string(kNotTransparent));
                gtk_widget_set_visual(w->widget, rgba);
            }
            gtk_widget_set_app_paintable(w->widget, TRUE);
            gtk_widget_queue_draw(w->widget);
            return {};
        },
        fail(std::string(kExiting)));
}

Status Shell::set_view_background_transparent(std::string_view label) {
    return ui::call<Status>(
        [&]() -> Status {
            ShellWindow* w = impl_->find(label);
            if (!w) return no_window(label);
            const GdkRGBA clear{0, 0, 0, 0};
            webkit_web_view_set_background_color(w->view, &clear);
            return {};
        },
        fail(std::string(kExiting)));
}

std::optional<bool> Shell::left_button_down() {
    return ui::call<std::optional<bool>>(
        []() -> std::optional<bool> {
            GdkDisplay* display = gdk_display_get_default();
            if (!display || !GDK_IS_X11_DISPLAY(display)) return std::nullopt;
            Display* x = gdk_x11_display_get_xdisplay(display);
            Window root = 0, child = 0;
            int root_x = 0, root_y = 0, win_x = 0, win_y = 0;
            unsigned mask = 0;
            if (!XQueryPointer(x, DefaultRootWindow(x), &root, &child, &root_x, &root_y, &win_x,
                               &win_y, &mask))
                return std::nullopt;
            return (mask & Button1Mask) != 0;
        },
        std::nullopt);
}

std::optional<platform::Point> Shell::cursor() {
    return ui::call<std::optional<platform::Point>>(
        []() -> std::optional<platform::Point> {
            GdkDisplay* display = gdk_display_get_default();
            if (!display || !GDK_IS_X11_DISPLAY(display)) return std::nullopt;
            Display* x = gdk_x11_display_get_xdisplay(display);
            Window root = 0, child = 0;
            int root_x = 0, root_y = 0, win_x = 0, win_y = 0;
            unsigned mask = 0;
            if (!XQueryPointer(x, DefaultRootWindow(x), &root, &child, &root_x, &root_y, &win_x,
                               &win_y, &mask))
                return std::nullopt;
            return platform::Point{root_x, root_y};
        },
        std::nullopt);
}

std::optional<platform::Rect> Shell::outer_rect(platform::NativeWindow window) {
    return ui::call<std::optional<platform::Rect>>(
        [&]() -> std::optional<platform::Rect> {
            ShellWindow* w = impl_->find(window);
            if (!w) return std::nullopt;
            GdkWindow* gdk = gtk_widget_get_window(w->widget);
            if (!gdk) return std::nullopt;
            const int s = std::max(1, gdk_window_get_scale_factor(gdk));
            GdkRectangle frame{};
            gdk_window_get_frame_extents(gdk, &frame);
            return platform::Rect{frame.x * s, frame.y * s, (frame.x + frame.width) * s,
                                  (frame.y + frame.height) * s};
        },
        std::nullopt);
}

void Shell::request_exit() {
    if (ui::on_ui_thread()) {
        impl_->quit();
    } else {
        ui::post([impl = impl_.get()] { impl->quit(); });
    }
}

void Shell::toggle_main_window() {
    if (impl_->windows.empty()) return;
    const std::string label = impl_->windows.front()->entry.label;
    ui::call<bool>(
        [&] {
            ShellWindow* w = impl_->find(label);
            if (!w) return false;
            if (gtk_widget_get_visible(w->widget))
                gtk_widget_hide(w->widget);
            else
                gtk_widget_show(w->widget);
            return true;
        },
        false);
}

}  // namespace mewlin::shell
