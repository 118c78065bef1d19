// The window shell: GTK windows with one WebKit web view each, the app origin served from a
// callback, and the bridge that carries page commands to the host and events to every page.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/window_ops.hpp"

namespace mewlin::shell {

// The event every loaded page gets when the program is about to exit: the page saves what it
// holds in memory before its listeners return. The exit waits for that, but not for long.
inline constexpr std::string_view kExitEvent = "mewlin-exit";

struct WindowEntry {
    std::string label;
    std::string page;  // path on the app origin, "index.html"
    std::string title;
    int width = 0;  // logical pixels of the content area
    int height = 0;
    int min_width = 0;  // 0 × 0: no minimum
    int min_height = 0;
    // set_size keeps a window within its minimum, these (0: no maximum) and the work area of
    // its monitor: a page must not be able to ask for a window the size of a wall.
    int max_width = 0;
    int max_height = 0;
    bool visible = false;
    bool decorated = true;
    bool transparent = false;
    bool keep_above = false;
    // Above every other window only while it, or a dialog of its own, is the active window.
    bool above_while_active = false;
    bool in_taskbar = true;
    bool resizable = true;  // by the user; a fixed-size window still takes set_size
    bool takes_focus = true;  // false: never given the keyboard, on map or on click
    // A visible window whose page places it first: mapped once the page calls show_placed, or
    // after a short time at the latest.
    bool show_when_placed = false;
};

struct ServedFile {
    std::vector<std::uint8_t> bytes;
    std::string content_type;
};

struct ShellConfig {
    std::vector<WindowEntry> windows;  // in creation order; the first one is the main window
    std::string scheme;                // pages load from <scheme>://app/<page>
    std::filesystem::path data_dir;    // persistent profile (local storage)
    std::filesystem::path cache_dir;
    // One file of the app origin by absolute path ("/index.html"); empty for "not found".
    std::function<std::optional<ServedFile>(std::string_view path)> serve;
    // Runs one page command off the UI thread: JSON text of the result, or the error text.
    std::function<Result<std::string>(std::string_view cmd, const nlohmann::json& args,
                                      std::string_view caller)>
        command;
    // Where a page's download is saved, given the name the page suggested.
    std::function<Result<std::filesystem::path>(std::string_view suggested)> download_path;
    // Whether a command waits on the network (the update check): such commands run on threads
    // of their own, so the window commands never queue behind them.
    std::function<bool(std::string_view cmd)> slow_command;
    std::size_t command_threads = 3;
    std::size_t slow_command_threads = 2;
    // UI thread: a window lost from outside has been built again (a new native window); its page
    // is loading anew.
    std::function<void(std::string_view label)> window_rebuilt;
    // Modules the pages' web process loads; empty for none.
    std::filesystem::path web_extensions_dir;
};

class Shell final : public WindowOps {
  public:
    explicit Shell(ShellConfig config);
    ~Shell() override;
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;

    // UI thread, after gtk_init: creates every window of the table and loads its page.
    Status start();
    // Runs the event loop until request_exit; answers the exit code.
    int run();

    // Broadcasts an event to every page, in the order of the calls; any thread.
    void emit(std::string name, std::optional<nlohmann::json> payload);
    // The same with the payload as JSON text; text that is not JSON is dropped.
    void emit_json(std::string name, std::string_view payload_json);

    // UI thread: the GTK toplevel of a label, or of a native window; nullptr when unknown.
    void* gtk_window(std::string_view label) const;
    void* gtk_window(platform::NativeWindow window) const;
    // Window operations (any thread; carried out on the UI thread).
    bool exists(std::string_view label) override;
    Status present(std::string_view label) override;
    Status hide(std::string_view label) override;
    Result<bool> is_visible(std::string_view label) override;
    Status set_size(std::string_view label, double width, double height) override;
    Status move(std::string_view label, double x, double y) override;
    Result<WindowGeometry> geometry(std::string_view label) override;
    Result<platform::NativeWindow> native_handle(std::string_view label) override;
    Status set_window_background_transparent(std::string_view label) override;
    Status set_view_background_transparent(std::string_view label) override;
    std::optional<platform::Point> cursor() override;
    std::optional<bool> left_button_down() override;
    std::optional<platform::Rect> outer_rect(platform::NativeWindow window) override;
    // Any thread: hides every window, sends kExitEvent to the pages, and ends the event loop
    // once they have saved, within about two seconds whatever the pages do.
    void request_exit() override;

    // Shows the main window if hidden, hides it if visible; errors are ignored.
    void toggle_main_window();
    // Maps a window held back until its page placed it (any thread); nothing otherwise.
    void show_placed(std::string_view label) override;
    Status set_input_shape(std::string_view label, std::vector<platform::Rect> rects) override;
    // UI thread: lets every click through the window (and its frame), or takes them again
    // inside its input shape.
    void set_passthrough(platform::NativeWindow window, bool enabled);
    void set_hide_on_fullscreen(bool enabled) override;
    Result<std::vector<window::Monitor>> monitors() override;
    Result<std::optional<platform::Point>> set_display_monitor(std::string_view name) override;

    // UI thread: whether the user may resize a window. A fixed-size window keeps exactly the
    // size it was last given.
    bool user_resizable(platform::NativeWindow window) const;
    void set_user_resizable(platform::NativeWindow window, bool resizable);

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace mewlin::shell
