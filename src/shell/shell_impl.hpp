// What the shell's sources share: a window of the shell, the shell's state, and the WebKit
// signal handlers each source installs.
#pragma once

#include <webkit2/webkit2.h>

#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "shell/event_queue.hpp"
#include "shell/shell.hpp"
#include "shell/shell_texts.hpp"
#include "shell/ui_thread.hpp"
#include "shell/worker_pool.hpp"
#include "window/placement.hpp"

#include <gdk/gdkx.h>
// Xlib's Status macro (from gdkx.h) would shadow the host's own Status.
#undef Status

namespace mewlin::shell {

inline std::unexpected<std::string> no_window(std::string_view label) {
    return fail(texts::no_window(label));
}

struct ShellWindow {
    Shell::Impl* shell = nullptr;
    WindowEntry entry;
    GtkWidget* widget = nullptr;  // the toplevel; a reference is held
    WebKitWebView* view = nullptr;
    std::string pending_uri;  // a hidden window's page, loaded when the window is first shown
    bool page_ready = false;  // the current page has finished loading
    std::vector<std::string> held;  // events waiting for the page to finish loading
    bool user_resizable = true;
    bool awaiting_placement = false;  // visible, but not mapped before its page placed it
    std::vector<platform::Rect> input_shape;  // logical pixels; empty: the whole window
    bool passthrough = false;                 // every click goes through
    // Events the current page said it has no listener for; it gets none of them until it says
    // it listens again. Bounded: past the bound a page is sent everything it does not yet ignore.
    std::set<std::string, std::less<>> ignored;
    guint placement_timer = 0;  // the bound on the wait for the page to place the window
    // Where the window last stood (its frame) and its content size, logical pixels: a window
    // destroyed from outside is built again there.
    std::optional<platform::Rect> last_frame;
    int last_width = 0;
    int last_height = 0;
    bool shown_when_lost = true;  // as last told by a loss
    guint rebuild_source = 0;
    bool kept_above = false;  // above_while_active: kept above for now
};

// Errors of requests for a window another program destroyed do not end the program.
void survive_lost_windows(GdkDisplay* display);

// The monitors of a display, in logical pixels.
std::vector<window::Monitor> monitor_list(GdkDisplay* display);

// Hides the main window while a fullscreen window is active on its monitor.
struct StepAsideWatch;
void destroy_step_aside(StepAsideWatch* watch);
// The main window was moved while it may stand aside: it comes back at (x, y).
void step_aside_moved(StepAsideWatch* watch, int x, int y);
bool step_aside_enabled(const StepAsideWatch* watch);
// The window manager's active window (the root's _NET_ACTIVE_WINDOW, read as `atom`); 0 for none.
Window read_active_window(Display* x, Window root, Atom atom);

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
    // Exiting: the pages that have yet to answer the exit event, those that did, the bound on
    // the wait and what cancels the answers still due when the shell goes.
    int exit_pending = 0;
    int exit_answered = 0;
    guint exit_timer = 0;
    GCancellable* exit_cancel = nullptr;

    StepAsideWatch* step_aside = nullptr;  // UI thread; made on the first setting
    bool step_aside_was_on = false;         // the main window was lost with it on
    // The root window whose _NET_ACTIVE_WINDOW is followed, once the windows exist.
    GdkWindow* active_window_root = nullptr;
    Atom active_window_atom = 0;

    // UI thread: the monitor the main window stays on ('' for wherever the user puts it),
    // whether it was connected at the last look and its work area when it last was, and the
    // look due once RandR's burst of changes has settled.
    std::string display_monitor;
    bool display_monitor_present = false;
    std::optional<platform::Rect> display_monitor_area;
    // The main window's frame as it last stood while that monitor was connected: the window
    // manager may have moved it off the monitor by the time the change settles.
    std::optional<platform::Rect> main_frame;
    guint monitors_settle = 0;
    gulong monitors_handler = 0;

    EventQueue events;

    // The windows are being destroyed by the shell itself, not lost.
    bool tearing_down = false;
    // When the web process was lost lately; reloading stops after too many losses in a row,
    // and the notice that says so is shown once.
    std::deque<std::chrono::steady_clock::time_point> web_process_losses;
    guint recover_source = 0;
    bool reloads_stopped = false;
    GtkWidget* lost_notice = nullptr;

    ShellWindow* find(std::string_view label) const {
        for (const auto& w : windows)
            if (w->entry.label == label && w->widget) return w.get();
        return nullptr;
    }

    // Runs fn(window) on the UI thread for the labelled window: a label with no window and a
    // shell that is exiting answer with their texts, as every window operation does.
    template <class R, class F>
    R on_window(std::string_view label, F&& fn) {
        return ui::call<R>(
            [&]() -> R {
                ShellWindow* w = find(label);
                if (!w) return no_window(label);
                return fn(w);
            },
            fail(std::string(texts::kExiting)));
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
    std::string page_uri(const WindowEntry& entry) const;
    // The GTK window of an entry, and its web view (not yet in the window), each set up as the
    // entry says; a window lost from outside gets new ones.
    bool build_toplevel(ShellWindow* window);
    void build_view(ShellWindow* window);
    // Realizes a window whose page places it, and shows it after a while if the page does not.
    void await_placement(ShellWindow* window);
    // Notices a window destroyed from outside (xkill, a tool's XDestroyWindow): it is dropped,
    // and built again with its page.
    void watch_for_loss(ShellWindow* window);
    void window_lost(ShellWindow* window);
    void rebuild(ShellWindow* window);
    // Builds a window that is waiting to be built again at once: it is being shown.
    void rebuild_now(std::string_view label);
    // Notices the web process ending (a crash, its memory limit, killed): every page loads
    // again in a new one, unless it keeps ending.
    void watch_web_process(ShellWindow* window);
    void web_process_lost();
    void recover_pages();
    void show_lost_notice();
    // Ends the web processes of every view, also one that is stopped and would never notice
    // this process going.
    void end_web_processes();
    // Delivers what is queued; `waited`: the delivery arranged after a pointer move's wait.
    void flush_events(bool waited = false);
    // Starts loading a window's page if it was held back until the window is shown.
    static void load_pending_page(ShellWindow* window);
    // Queues an event for every page; safe from any thread.
    void post_event(Event event);
    void handle_message(ShellWindow* window, JSCValue* value, WebKitScriptMessageReply* reply);
    void quit();
    // The wait for the pages' answers to the exit event is over: all came, or time ran out.
    void end_exit_wait();
    // Fixes a window the user cannot resize at exactly this size, or lets the user resize it.
    static void apply_size_hints(ShellWindow* window, int width, int height);
    // Maps a window waiting for its placement.
    static void show_placed(ShellWindow* window);
    // Brings a window of which less than half shows back inside the nearest work area.
    static void keep_in_view(ShellWindow* window);
    // The window's outer rectangle, or where it will show when it is not shown yet.
    static platform::Rect frame_of(ShellWindow* window);
    // Hides the main window while a fullscreen window is active on its monitor, or stops.
    void set_step_aside(bool enabled);
    // Keeps the windows that stand above only while active so, as the active window changes.
    void watch_active_window();
    void unwatch_active_window();
    void follow_active_window();
    // Follows monitors coming and going for the pages and the main window's chosen monitor.
    void watch_monitors(GtkWidget* main);
    void follow_main_frame(GtkWidget* main);
    void monitors_settled();
    // Notes whether the chosen monitor is connected, and where; answers whether it was before.
    bool look_for_display_monitor();
    // Keeps main_frame while the chosen monitor is connected.
    void note_main_frame();
    // Moves the main window onto its chosen monitor when it stands elsewhere (at `frame`, or
    // where it is now); where it went.
    std::optional<platform::Point> move_onto_home(std::optional<platform::Rect> frame = {});
    // Gives the window and its window manager frame the X input shape it should have now.
    static void apply_input_shape(ShellWindow* window);
};

// Events for a page that is still loading wait for it, but not without end: a page that never
// finishes must not hold the events of a whole session.
inline constexpr std::size_t kMaxHeldEvents = 1024;
// Distinct event names one page may ignore.
inline constexpr std::size_t kMaxIgnoredEvents = 256;

// The app origin (data: the Impl).
void on_scheme_request(WebKitURISchemeRequest* request, gpointer data);
// Page downloads (data: the Impl).
void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data);
// Handlers of each web view.
gboolean keep_pages_home(WebKitWebView* view, WebKitPolicyDecision* decision,
                         WebKitPolicyDecisionType type, gpointer data);
gboolean run_file_chooser(WebKitWebView* view, WebKitFileChooserRequest* request, gpointer);
gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer data);
gboolean refuse_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                             gpointer);
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data);
// Calls the page's dispatch with one event (event_argument's text); `done`, when given, runs
// once the page's listeners have returned (or the call failed).
// Delivers a list of events (events_argument) to a page in one call.
void deliver_events(WebKitWebView* view, const std::string& events,
                    GCancellable* cancellable = nullptr, GAsyncReadyCallback done = nullptr,
                    gpointer data = nullptr);
void answer(WebKitScriptMessageReply* reply, JSCContext* context,
            const Result<std::string>& result);

}  // namespace mewlin::shell
