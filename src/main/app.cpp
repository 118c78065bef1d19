#include "main/app.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "focus/focus_guard.hpp"
#include "focus/gtk_window_procedures.hpp"
#include "input/input_channel.hpp"
#include "input/input_forwarder.hpp"
#include "input/input_poller.hpp"
#include "input/move_drag.hpp"
#include "main/asset_table.hpp"
#include "main/command_line.hpp"
#include "main/commands.hpp"
#include "main/commands_input.hpp"
#include "main/downloads.hpp"
#include "main/single_instance.hpp"
#include "main/snapshot_webm.hpp"
#include "main/system_services.hpp"
#include "main/texts.hpp"
#include "main/window_table.hpp"
#include "platform/app_id.hpp"
#include "platform/clock.hpp"
#include "platform/evdev/evdev_input_source.hpp"
#include "platform/x11/x11_display.hpp"
#include "platform/x11/x11_window_system.hpp"
#include "shell/gtk_styles.hpp"
#include "system/launch.hpp"
#include "net/http.hpp"
#include "update/site.hpp"
#include "update/update_check.hpp"
#include "shell/shell.hpp"
#include "shell/ui_thread.hpp"
#include "system/paths.hpp"
#include "system/storage.hpp"
#include "tray/app_icon.hpp"
#include "tray/tray.hpp"

// After the host's headers: Xlib's Status macro (from gdkx.h) would shadow the host's Status.
// clang-format off
#include <X11/Xauth.h>
#include <gdk/gdkx.h>
// clang-format on
#undef Status

namespace mewlin::app {

namespace {

int fatal(std::string_view error) {
    std::cerr << texts::kFatal << "：" << error << std::endl;
    return 1;
}

// Global input and keep-above need X11; on Wayland the program runs through XWayland, and
// setup_shell chooses the input source and says what it sees.
void choose_backend() {
    // GDK_BACKEND outranks the allowed list, and a session-wide "wayland" (wlroots sessions set
    // it) would leave us no display although X answers. Programs opened for the user keep it.
    system::replace_own_variable("GDK_BACKEND", "x11");
    gdk_set_allowed_backends("x11");
}

// The X display to open: the one --display names, else DISPLAY's; empty when there is none.
std::string display_asked() {
    const char* display = gdk_get_display_arg_name();
    if (!display || !*display) display = std::getenv("DISPLAY");
    return display ? display : "";
}

bool wayland_session() {
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* type = std::getenv("XDG_SESSION_TYPE");
    return (wayland && *wayland) || (type && std::string_view(type) == "wayland");
}

std::optional<shell::ServedFile> serve_asset(std::string_view path) {
    const AssetTable& table = AssetTable::embedded();
    const AssetEntry* entry = table.find(path);
    if (!entry) return std::nullopt;
    auto bytes = table.read(*entry);
    if (!bytes) return std::nullopt;
    return shell::ServedFile{std::move(*bytes), std::string(content_type(path))};
}

// The X display the program runs on, for a copy of it started elsewhere.
std::string display_name() {
    GdkDisplay* display = gdk_display_get_default();
    const char* name = display ? gdk_display_get_name(display) : nullptr;
    return name ? name : "";
}

// The folder of the web process's module: beside the program in a build, in its library
// folder once installed. Empty when there is none; the pages then end with the X server.
std::filesystem::path web_extensions_dir() {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    const std::filesystem::path dir = self.parent_path();
    for (const auto& candidate :
         {dir / "web-extensions", dir / ".." / "lib" / "mewlin" / "web-extensions"}) {
        if (std::filesystem::is_directory(candidate, ec)) return candidate;
    }
    return {};
}

// The X authority file the display's clients read, when there is one.
std::string xauthority_file() {
    const char* file = XauFileName();
    if (!file || !g_file_test(file, G_FILE_TEST_IS_REGULAR)) return {};
    return file;
}

// Lets threads call into the shell only while it exists: close() waits for a call in progress
// and turns every later one into nothing.
class ShellGate {
  public:
    void run(const std::function<void()>& call) {
        std::lock_guard lock(mutex_);
        if (open_) call();
    }
    void close() {
        std::lock_guard lock(mutex_);
        open_ = false;
    }

  private:
    std::mutex mutex_;
    bool open_ = true;
};

// The stage's switches for the tray's check marks: reported by the stage page on a command
// thread, shown on the UI thread, and kept until the tray exists. UI thread only.
struct StageSwitchBoard {
    tray::StageSwitches last;
    tray::Tray* tray = nullptr;  // while the tray exists

    static void report(const std::shared_ptr<StageSwitchBoard>& board,
                       const tray::StageSwitches& switches) {
        shell::ui::post([board, switches] {
            board->last = switches;
            if (board->tray) board->tray->show_switches(switches);
        });
    }
};

// The threads and state setup_shell starts; they live until the event loop ends.
struct Background {
    std::unique_ptr<platform::InputSource> input_source;
    std::unique_ptr<platform::x11::X11WindowSystem> window_system;
    platform::MonotonicClock clock;
    std::jthread forwarder;
    std::jthread poller;
    std::unique_ptr<focus::GtkWindowProcedures> procedures;
    std::unique_ptr<focus::FocusGuard> focus_guard;
    std::jthread stats_writer;
    std::jthread frame_keeper;
    // The keeper of a stage window that was lost: stopped, and joined when the next one goes or
    // at the end (it may be waiting for the UI thread when the new window comes).
    std::jthread retired_frame_keeper;
    std::unique_ptr<tray::Tray> tray;
    std::shared_ptr<StageSwitchBoard> switches;  // set before setup_shell
    std::unique_ptr<system::StorageWatch> storage;
};

constexpr std::string_view kStorageEvent = "mewlin-storage";
// The first check waits until the stage page is normally up: events held for a page that is
// still loading have been seen not to reach it.
constexpr std::chrono::seconds kStorageFirstCheck{4};
constexpr std::chrono::seconds kStorageCheckEvery{30};

// Process-wide, like the guard's window procedure.
focus::FocusGuardCounters& focus_counters() {
    static focus::FocusGuardCounters counters;
    return counters;
}

tray::TrayActions tray_actions(shell::Shell& shell) {
    return tray::TrayActions{
        .toggle_main = [&shell] { shell.toggle_main_window(); },
        .present = [&shell](std::string_view label) { (void)shell.present(label); },
        // The stage runs the check and answers it in its message panel, failures included.
        .check_update =
            [&shell] {
                // A stage the user hid would answer unseen: show it first.
                if (!shell.is_visible(kMainWindow).value_or(true)) (void)shell.present(kMainWindow);
                shell.emit("tray-command", nlohmann::json(std::string("check-update")));
            },
        .open_site = [] { (void)open_in_browser(update::official_site_base()); },
        .send_tray_command =
            [&shell](std::string_view command) {
                shell.emit("tray-command", nlohmann::json(std::string(command)));
            },
        .restart_elevated = [] { (void)restart_elevated(); },
        .quit = [&shell] { shell.request_exit(); },
    };
}

// The poller reads the main window's scale from the window system.
void follow_main_scale(shell::Shell& shell, platform::x11::X11WindowSystem& windows) {
    auto* main = static_cast<GtkWidget*>(shell.gtk_window(kMainWindow));
    if (!main) return;
    windows.set_main_scale(gtk_widget_get_scale_factor(main));
    g_signal_connect(main, "notify::scale-factor",
                     G_CALLBACK(+[](GtkWidget* widget, GParamSpec*, gpointer data) {
                         static_cast<platform::x11::X11WindowSystem*>(data)->set_main_scale(
                             gtk_widget_get_scale_factor(widget));
                     }),
                     &windows);
}

// UI thread: the stage's window was built anew after another program destroyed it. What follows
// the stage by its native window follows the new one.
void follow_new_main(shell::Shell& shell, platform::WindowStyles& styles,
                     input::MainWindowHandle& main_handle, Background& bg) {
    auto handle = shell.native_handle(kMainWindow);
    if (!handle) return;
    main_handle.replace(*handle);
    if (bg.window_system) follow_main_scale(shell, *bg.window_system);
    if (!bg.procedures || !bg.focus_guard) return;
    bg.procedures->follow(*handle);
    bg.focus_guard->install(*handle);
    bg.frame_keeper.request_stop();
    bg.retired_frame_keeper = std::move(bg.frame_keeper);
    bg.frame_keeper = focus::start_frame_keeper(styles, *bg.procedures, *handle);
}

// Runs once on the UI thread after the windows exist.
Status setup_shell(shell::Shell& shell, platform::WindowStyles& styles,
                   input::InputChannel& channel, input::MainWindowHandle& main_handle,
                   input::MoveDragState& drag, input::InputPause& pause,
                   const input::ShortcutKeys& shortcut_keys, Background& bg) {
    bg.forwarder = input::start_input_forwarder(channel, [&shell](const std::string& json) {
        shell.emit_json(std::string(input::kInputEventName), json);
    });

    if (auto handle = shell.native_handle(kMainWindow)) main_handle.set(*handle);

    // A Wayland session reads the input devices when it can; the pages are told what is seen.
    auto source = platform::evdev::choose_input_source(wayland_session());
    if (!source) return fail(source.error());
    bg.input_source = std::move(source->source);
    const InputSourceReport report{source->kind, source->missing};
    publish_input_source(report);
    if (const std::string note = input_source_note(report); !note.empty())
        std::cerr << note << std::endl;
    auto windows = platform::x11::X11WindowSystem::open();
    if (!windows) return fail(windows.error());
    bg.window_system = std::move(*windows);
    follow_main_scale(shell, *bg.window_system);
    bg.poller = input::start_input_poller(*bg.input_source, *bg.window_system, drag, main_handle,
                                          bg.clock, {}, &pause, &shortcut_keys);

    if (shell.exists(kMainWindow) && main_handle.get() != 0) {
        const platform::NativeWindow main = main_handle.get();
        bg.procedures = std::make_unique<focus::GtkWindowProcedures>(shell);
        bg.focus_guard =
            std::make_unique<focus::FocusGuard>(*bg.procedures, styles, bg.clock, focus_counters());
        bg.focus_guard->install(main);
        bg.stats_writer = focus::start_stats_writer(focus_counters(), system::user_temp_dir);
        bg.frame_keeper = focus::start_frame_keeper(styles, *bg.procedures, main);
    }

    // The icon file goes where it can be written; a full or read-only disk costs at most the
    // tray's picture, never the start.
    std::vector<std::filesystem::path> icon_dirs;
    for (auto dir : {system::user_temp_dir(), system::user_runtime_dir()})
        if (dir) icon_dirs.push_back(*dir);
    const tray::TrayIcon icon = tray::tray_icon(icon_dirs);
    if (!icon.problem.empty()) std::cerr << icon.problem << std::endl;
    auto tray = tray::Tray::create(icon, tray_actions(shell),
                                   bg.switches ? bg.switches->last : tray::StageSwitches{});
    if (!tray) return fail(tray.error());
    bg.tray = std::move(*tray);
    if (bg.switches) bg.switches->tray = bg.tray.get();

    // The pages save their records into the web view's storage, which fails silently: the
    // stage tells the user when the folder cannot take them.
    bg.storage = std::make_unique<system::StorageWatch>(
        std::filesystem::path(g_get_user_data_dir()) / "mewlin", kStorageFirstCheck,
        kStorageCheckEvery, [&shell](bool writable) {
            shell.emit(std::string(kStorageEvent), nlohmann::json{{"writable", writable}});
        });
    return {};
}

// The shell a lost display is told to, while it runs its loop.
std::atomic<shell::Shell*> g_running_shell{nullptr};
// From the X server's end to the process's end at the latest: the exit waits for the pages
// (1 s at most) and for their storage (0.8 s); this is for whatever else might hang on it.
constexpr auto kLostDisplayBound = std::chrono::milliseconds(3000);

// Any thread, once: the X server has gone. The program quits as the tray's "退出" does, so the
// pages save what they still hold.
void on_display_lost() {
    std::thread([] {
        std::this_thread::sleep_for(kLostDisplayBound);
        std::_Exit(1);
    }).detach();
    g_idle_add_full(
        G_PRIORITY_HIGH,
        +[](gpointer) -> gboolean {
            if (shell::Shell* shell = g_running_shell.load()) shell->request_exit();
            return G_SOURCE_REMOVE;
        },
        nullptr, nullptr);
}

gboolean on_quit_signal(gpointer data) {
    static_cast<shell::Shell*>(data)->request_exit();
    return G_SOURCE_CONTINUE;
}

}  // namespace

int run_app(int argc, char** argv) {
    // Before GTK's options are read: they prepare the display's opening.
    choose_backend();
    auto line = parse_command_line(argc, argv);
    if (!line) {
        std::cerr << line.error() << std::endl;
        return kUsageExit;
    }
    if (line->help || line->version) {
        std::cout << (line->help ? help_text() : version_text()) << std::flush;
        return 0;
    }
    // Whether another copy runs is known before any display is needed: `--quit` reaches the
    // running program from anywhere in the session.
    SingleInstance instance;
    const bool registered = instance.claim();
    if (instance.remote()) return instance.hand_over(line->requests);
    if (std::ranges::find(line->requests, Request::quit) != line->requests.end()) {
        if (registered)
            std::cerr << texts::kNotRunning << std::endl;
        else
            std::cerr << texts::cannot_reach(instance.problem()) << std::endl;
        return 1;
    }
    for (const Request request : line->requests) instance.deliver(request);

    if (display_asked().empty()) return fatal(texts::kNoDisplay);
    // The display --display names is the one for every connection: the input source's, the
    // window system's and the web process's, which read DISPLAY.
    if (const char* named = gdk_get_display_arg_name()) g_setenv("DISPLAY", named, TRUE);
    platform::x11::init_threads();
    // The web process paints its layers on the CPU, as it draws the stage's canvas already: the
    // pages are small, and GL painting costs Mesa's rasteriser about 20 MB of private memory
    // without a GPU, for no speed. Set before the web process starts, which inherits it; a
    // value the user set is kept, and programs opened for the user do not see ours.
    system::set_own_variable("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1");
    // The pages' scripts are small and short-lived per frame: the optimising JIT tier costs the
    // web process about 6 MB of compiler and code memory and more CPU in compiling than it
    // saves in running them. The interpreter and the baseline JIT stay.
    system::set_own_variable("JSC_useDFGJIT", "0");
    // The pages' heap is a few megabytes: parallel marking kept a helper thread per core for it
    // (up to seven), each woken some 25 times a second while the pointer moves, for marking the
    // main thread does alone in a few milliseconds a collection.
    system::set_own_variable("JSC_numberOfGCMarkers", "1");
    // Every view draws on the CPU and without compositing, so this process has no use for GL.
    // Left alone, GTK asks GLX for its visuals and WebKit opens an EGL display to look for a
    // GPU: each loads Mesa and its LLVM, about 25 MB of memory and part of the start-up. The
    // render device named here is never opened, as nothing draws through a GPU; naming one
    // only spares WebKit asking EGL for it.
    system::set_own_variable("GDK_GL", "disable");
    system::set_own_variable("WEBKIT_DISABLE_DMABUF_RENDERER", "1");
    system::set_own_variable("WEBKIT_WEB_RENDER_DEVICE_FILE", "/dev/null");
    if (!gtk_init_check(&argc, &argv)) return fatal(texts::cannot_open_display(display_asked()));
    platform::x11::handle_display_loss(on_display_lost);
    platform::x11::watch_display(GDK_DISPLAY_XDISPLAY(gdk_display_get_default()));
    // The windows' class (WM_CLASS) names the desktop entry, so that docks and window lists
    // match the windows to it. Set after initialisation, which sets it from the program's name.
    gdk_set_program_class(kAppId);
    g_set_application_name(std::string(texts::kProductName).c_str());
    // Without it the windows show the desktop's generic icon; the cat still starts.
    if (auto icon = tray::set_default_window_icon(); !icon) std::cerr << icon.error() << std::endl;

    auto channel = std::make_shared<input::InputChannel>();
    input::publish_input_sender(channel);
    input::MainWindowHandle main_handle;
    input::MoveDragState drag;
    input::InputPause input_pause;
    input::ShortcutKeys shortcut_keys;

    CommandServices* services = nullptr;  // set before the first page can call
    shell::ShellConfig config;
    config.windows = window_table();
    config.scheme = "mewlin";
    config.data_dir = std::filesystem::path(g_get_user_data_dir()) / "mewlin";
    config.cache_dir = std::filesystem::path(g_get_user_cache_dir()) / "mewlin";
    // The records (daily key and click counts among them) are the user's alone. Earlier versions
    // left the folder and its files readable by everyone; a folder that cannot be narrowed costs
    // a note, not the start.
    if (auto records = system::make_private_tree(config.data_dir); !records)
        std::cerr << records.error() << std::endl;
    config.serve = serve_asset;
    config.command = [&services](std::string_view cmd, const nlohmann::json& args,
                                 std::string_view caller) {
        return run_command(cmd, args, caller, *services);
    };
    config.slow_command = is_slow_command;
    config.download_path = download_destination;
    config.web_extensions_dir = web_extensions_dir();
    std::function<void()> main_rebuilt;  // set once the background is running
    config.window_rebuilt = [&main_rebuilt](std::string_view label) {
        if (label == kMainWindow && main_rebuilt) main_rebuilt();
    };

    shell::Shell shell(std::move(config));
    shell::GtkWindowStyles styles(shell);
    // Workers that outlive a command (an installer download) reach the shell only through
    // this gate, which closes before the shell goes away.
    auto gate = std::make_shared<ShellGate>();
    auto switches = std::make_shared<StageSwitchBoard>();
    CommandServices command_services{
        shell,       styles,         drag,
        main_handle, download_destination, encode_webm,
        [gate, &shell](std::string_view name, std::string_view payload) {
            gate->run([&] { shell.emit_json(std::string(name), payload); });
        },
        [gate, &shell] { gate->run([&] { shell.request_exit(); }); },
        &input_pause,
        [switches](const tray::StageSwitches& now) { StageSwitchBoard::report(switches, now); },
        &shortcut_keys};
    services = &command_services;
    SystemServices& system = system_services();
    system.display = display_name;
    system.xauthority = xauthority_file;

    if (auto started = shell.start(); !started) return fatal(started.error());
    Background background;
    background.switches = switches;
    if (auto ready = setup_shell(shell, styles, *channel, main_handle, drag, input_pause,
                                 shortcut_keys, background);
        !ready)
        return fatal(ready.error());
    main_rebuilt = [&] { follow_new_main(shell, styles, main_handle, background); };

    // The stage hears events once it has set its window up, and it shows the window then:
    // events held for a page still loading have been seen not to reach it.
    instance.serve_when([&shell] { return shell.is_visible(kMainWindow).value_or(false); },
                        [&shell](Request request) { carry_out(shell, request); });
    // The session's end (SIGTERM, or SIGHUP from a closing terminal) and Ctrl+C quit as the
    // tray does, so the pages save first. The handlers run from the event loop, not in the
    // signal's context.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        g_unix_signal_add(signal, on_quit_signal, &shell);
    g_running_shell.store(&shell);
    const int code = shell.run();
    g_running_shell.store(nullptr);
    switches->tray = nullptr;  // what is still posted finds no tray
    // Requests still under way (an update check, a download) end now, so the command workers
    // the shell joins on its way out are free within moments.
    net::stop_requests();

    background.poller.request_stop();
    background.forwarder.request_stop();
    background.frame_keeper.request_stop();
    background.stats_writer.request_stop();
    gate->close();
    return code;
}

}  // namespace mewlin::app
