#include "main/commands.hpp"

#include <array>

#include "main/command_call.hpp"
#include "main/texts.hpp"
#include "main/window_table.hpp"
#include "window/bounds.hpp"
#include "window/input_shape.hpp"
#include "window/styles.hpp"

namespace mewlin::app {

namespace {

Outcome init_transparency(const Call& call) {
    // Without a native handle only the frame stripping is skipped.
    if (auto handle = call.windows().native_handle(call.caller))
        window::strip_frame_styles(call.services.styles, *handle);
    if (auto done = call.windows().set_window_background_transparent(call.caller); !done)
        return fail(done.error());
    return null_or(call.windows().set_view_background_transparent(call.caller));
}

// Every page hears the stage's new state, so the settings window shows it as it is.
Outcome set_click_through(const Call& call) {
    auto enabled = call.args.boolean("enabled");
    if (!enabled) return fail(enabled.error());
    auto handle = call.windows().native_handle(call.caller);
    if (!handle) return fail(handle.error());
    window::set_click_through_bits(call.services.styles, *handle, *enabled);
    if (call.caller == kMainWindow && call.services.emit)
        call.services.emit("click-through-changed",
                           nlohmann::json{{"enabled", *enabled}}.dump());
    return std::string(kNull);
}

// The stage's state as its style word holds it, whichever window asks.
Outcome get_click_through(const Call& call) {
    auto handle = call.windows().native_handle(kMainWindow);
    if (!handle) return fail(handle.error());
    return window::click_through_bits(call.services.styles, *handle) ? "true" : "false";
}

// The stage's "全屏时自动隐藏", sent by its page at start and whenever the setting changes.
Outcome set_hide_on_fullscreen(const Call& call) {
    auto enabled = call.args.boolean("enabled");
    if (!enabled) return fail(enabled.error());
    call.windows().set_hide_on_fullscreen(*enabled);
    return std::string(kNull);
}

// The stage's switches, sent by its page at start and whenever one changes, for the tray's
// check marks.
Outcome set_stage_switches(const Call& call) {
    tray::StageSwitches switches;
    for (auto [key, field] : {std::pair{"second", &tray::StageSwitches::second},
                              std::pair{"split", &tray::StageSwitches::split},
                              std::pair{"pass", &tray::StageSwitches::pass},
                              std::pair{"quiet", &tray::StageSwitches::quiet}}) {
        auto on = call.args.boolean(key);
        if (!on) return fail(on.error());
        switches.*field = *on;
    }
    if (call.services.show_switches) call.services.show_switches(switches);
    return std::string(kNull);
}

// The monitors for the choice of screen, in logical pixels with the scale to the physical
// ones, as the window system lists them.
Outcome get_monitors(const Call& call) {
    auto monitors = call.windows().monitors();
    if (!monitors) return fail(monitors.error());
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const window::Monitor& m : *monitors) {
        list.push_back({{"name", m.name},
                        {"x", m.geometry.left},
                        {"y", m.geometry.top},
                        {"width", m.geometry.width()},
                        {"height", m.geometry.height()},
                        {"area_x", m.work_area.left},
                        {"area_y", m.work_area.top},
                        {"area_w", m.work_area.width()},
                        {"area_h", m.work_area.height()},
                        {"primary", m.primary},
                        {"scale", m.scale}});
    }
    return list.dump();
}

// The stage's "显示在", sent by its page at start and whenever the setting changes: where the
// stage went ({x, y}) when it moved onto that monitor, else null.
Outcome set_display_monitor(const Call& call) {
    auto name = call.args.text("name");
    if (!name) return fail(name.error());
    auto moved = call.windows().set_display_monitor(*name);
    if (!moved) return fail(moved.error());
    if (!*moved) return std::string(kNull);
    return nlohmann::ordered_json{{"x", (*moved)->x}, {"y", (*moved)->y}}.dump();
}

Outcome set_window_size(const Call& call) {
    auto width = call.args.u32("width");
    if (!width) return fail(width.error());
    auto height = call.args.u32("height");
    if (!height) return fail(height.error());
    return null_or(call.windows().set_size(call.caller, static_cast<double>(*width),
                                           static_cast<double>(*height)));
}

Outcome move_window(const Call& call) {
    auto x = call.args.i32("x");
    if (!x) return fail(x.error());
    auto y = call.args.i32("y");
    if (!y) return fail(y.error());
    return null_or(
        call.windows().move(call.caller, static_cast<double>(*x), static_cast<double>(*y)));
}

// Clicks reach the window only inside the page's rectangles; outside them they go to the
// window beneath.
Outcome set_input_shape(const Call& call) {
    auto flat = call.args.i32s("rects", 4 * window::kMaxShapeRects);
    if (!flat) return fail(flat.error());
    auto rects = window::input_shape_rects(*flat);
    if (!rects) return fail(std::string(texts::kBadInputShape));
    return null_or(call.windows().set_input_shape(call.caller, std::move(*rects)));
}

// The page has given its window the stored size and place: now it may be seen.
Outcome window_placed(const Call& call) {
    call.windows().show_placed(call.caller);
    return std::string(kNull);
}

Outcome get_window_bounds(const Call& call) {
    auto geometry = call.windows().geometry(call.caller);
    if (!geometry) return fail(geometry.error());
    const double scale = geometry->scale.value_or(1.0);
    return window::to_json(window::logical_bounds(
        geometry->position, {geometry->width, geometry->height}, geometry->work_area, scale));
}

// Every failure is silent: the drag just stays unarmed. A drag is armed only while the left
// button is still down: when the page's answer to a press comes after the release (a message
// box closed with the mouse), the window would follow a free cursor until the next click.
Outcome start_move_drag(const Call& call) {
    const platform::NativeWindow main = call.services.main_window.get();
    if (main == 0) return std::string(kNull);
    if (call.windows().left_button_down() == false) return std::string(kNull);
    auto cursor = call.windows().cursor();
    if (!cursor) return std::string(kNull);
    auto rect = call.windows().outer_rect(main);
    if (!rect) return std::string(kNull);
    call.services.drag.arm(*cursor, {rect->left, rect->top});
    return std::string(kNull);
}

Outcome present(const Call& call, std::string_view label) {
    return null_or(call.windows().present(label));
}

Outcome show_settings(const Call& call) {
    return present(call, "settings");
}
Outcome show_dashboard(const Call& call) {
    return present(call, "dashboard");
}
Outcome show_about(const Call& call) {
    return present(call, "about");
}

Outcome get_app_version(const Call&) {
    return nlohmann::json(texts::kVersion).dump();
}

Outcome quit_app(const Call& call) {
    call.windows().request_exit();
    return std::string(kNull);
}

Outcome encode_snapshot_webm(const Call& call) {
    auto name = call.args.text("name");
    if (!name) return fail(name.error());
    auto fps = call.args.u32("fps");
    if (!fps) return fail(fps.error());
    auto frames = call.args.texts("frames");
    if (!frames) return fail(frames.error());
    auto path = call.services.download_destination(*name);
    if (!path) return fail(path.error());
    if (auto encoded = call.services.encode_webm(*path, *fps, *frames); !encoded)
        return fail(encoded.error());
    // The page tells the user where the file went.
    return nlohmann::json{{"file", path->filename().string()}, {"path", path->string()}}.dump();
}

struct Command {
    std::string_view name;
    Outcome (*run)(const Call&);
    bool slow = false;  // waits on the network
};

// Sized by its entries, so that adding a command is one line.
constexpr auto kCommands = std::to_array<Command>({
    {"init_transparency", init_transparency},
    {"set_click_through", set_click_through},
    {"get_click_through", get_click_through},
    {"set_window_size", set_window_size},
    {"move_window", move_window},
    {"get_window_bounds", get_window_bounds},
    {"window_placed", window_placed},
    {"set_input_shape", set_input_shape},
    {"start_move_drag", start_move_drag},
    {"show_settings", show_settings},
    {"show_dashboard", show_dashboard},
    {"show_about", show_about},
    {"get_autostart", get_autostart},
    {"set_autostart", set_autostart},
    {"get_app_version", get_app_version},
    {"open_web_page", open_web_page},
    {"restart_as_admin", restart_as_admin},
    {"quit_app", quit_app},
    {"check_update", check_update, true},
    {"start_install_update", start_install_update},
    {"cancel_install_update", cancel_install_update},
    {"get_update_support", get_update_support},
    {"encode_snapshot_webm", encode_snapshot_webm},
    {"get_input_source", get_input_source},
    {"set_hide_on_fullscreen", set_hide_on_fullscreen},
    {"set_input_paused", set_input_paused},
    {"get_input_paused", get_input_paused},
    {"set_shortcut_keys", set_shortcut_keys},
    {"get_monitors", get_monitors},
    {"set_display_monitor", set_display_monitor},
    {"set_stage_switches", set_stage_switches},
});

constexpr auto kNames = [] {
    std::array<std::string_view, kCommands.size()> names{};
    for (std::size_t i = 0; i < kCommands.size(); ++i) names[i] = kCommands[i].name;
    return names;
}();

}  // namespace

std::span<const std::string_view> command_names() {
    return kNames;
}

bool is_slow_command(std::string_view name) {
    for (const Command& c : kCommands)
        if (c.name == name) return c.slow;
    return false;
}

Result<std::string> update_channel(const Args& args) {
    return args.text_or("channel", "stable");
}

Result<std::string> run_command(std::string_view name, const nlohmann::json& args,
                                std::string_view caller, CommandServices& services) {
    const Command* command = nullptr;
    for (const Command& c : kCommands)
        if (c.name == name) command = &c;
    if (!command) return fail(texts::missing_command(name));
    auto decoded = Args::from(args);
    if (!decoded) return fail(decoded.error());
    return command->run(Call{*decoded, caller, services});
}

}  // namespace mewlin::app
