// The signal handlers of each web view: navigation, file choosers, page messages, loading.
#include "shell/shell_impl.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "shell/navigation.hpp"
#include "shell/page_bridge.hpp"
#include "system/launch.hpp"

extern char** environ;

namespace mewlin::shell {

namespace {

// The desktop's program for the address, started with the user's environment rather than the
// switches this process set for itself and its web views.
void open_for_user(GdkDisplay* display, const char* uri) {
    GdkAppLaunchContext* launch = gdk_display_get_app_launch_context(display);
    GAppLaunchContext* context = G_APP_LAUNCH_CONTEXT(launch);
    const std::vector<std::string> outside = system::outside_environment();
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view text(*entry);
        const std::string name(text.substr(0, text.find('=')));
        const bool kept = std::ranges::any_of(outside, [&](const std::string& o) {
            return o.size() > name.size() && o.starts_with(name) && o[name.size()] == '=';
        });
        if (!kept) g_app_launch_context_unsetenv(context, name.c_str());
    }
    for (const std::string& entry : outside) {
        const std::size_t equals = entry.find('=');
        if (equals == std::string::npos) continue;
        g_app_launch_context_setenv(context, entry.substr(0, equals).c_str(),
                                    entry.c_str() + equals + 1);
    }
    g_app_info_launch_default_for_uri(uri, context, nullptr);
    g_object_unref(launch);
}

}  // namespace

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
        open_for_user(gtk_widget_get_display(GTK_WIDGET(view)), uri);
    }
    return TRUE;
}

namespace {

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

}  // namespace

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

void deliver_events(WebKitWebView* view, const std::string& events, GCancellable* cancellable,
                    GAsyncReadyCallback done, gpointer data) {
    GVariantDict dict;
    g_variant_dict_init(&dict, nullptr);
    g_variant_dict_insert(&dict, kEventArgument, "s", events.c_str());
    // The call only reads the arguments and never sinks them: a floating one would leak.
    GVariant* arguments = g_variant_ref_sink(g_variant_dict_end(&dict));
    webkit_web_view_call_async_javascript_function(
        view, kEventFunctionBody.data(), static_cast<gssize>(kEventFunctionBody.size()),
        arguments, nullptr, nullptr, cancellable, done, data);
    g_variant_unref(arguments);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* window = static_cast<ShellWindow*>(data);
    if (event == WEBKIT_LOAD_STARTED) {
        window->page_ready = false;
        window->ignored.clear();
    } else if (event == WEBKIT_LOAD_FINISHED) {
        window->page_ready = true;
        if (!window->held.empty())
            deliver_events(view, events_argument(std::exchange(window->held, {})));
    }
}

void answer(WebKitScriptMessageReply* reply, JSCContext* context,
            const Result<std::string>& result) {
    JSCValue* value = result ? jsc_value_new_from_json(context, result->c_str()) : nullptr;
    if (value) {
        webkit_script_message_reply_return_value(reply, value);
        g_object_unref(value);
    } else {
        const std::string text = result ? std::string(texts::kBadResult) : result.error();
        webkit_script_message_reply_return_error_message(reply, text.c_str());
    }
}

}  // namespace mewlin::shell
