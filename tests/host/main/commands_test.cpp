#include "main/commands.hpp"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "main/commands_input.hpp"
#include "platform/sim/sim_window_system.hpp"

namespace mewlin::app {
namespace {

using nlohmann::json;
using platform::kGwlExStyle;
using platform::kGwlStyle;

std::string op(std::string_view what, std::string_view label, double a, double b) {
    std::ostringstream out;
    out << what << ' ' << label << ' ' << a << ' ' << b;
    return out.str();
}

// Records what the commands asked of the window shell.
class FakeWindows final : public shell::WindowOps {
  public:
    std::map<std::string, platform::NativeWindow, std::less<>> handles{{"main", 0x1001}};
    std::vector<std::string> log;
    Result<shell::WindowGeometry> geometry_result = shell::WindowGeometry{};
    std::optional<platform::Point> cursor_at;
    std::optional<bool> left_down = true;
    std::optional<platform::Rect> rect;
    std::string fail_with;  // when set, the operations that can fail do

    Status outcome() const {
        if (!fail_with.empty()) return fail(fail_with);
        return {};
    }
    bool exists(std::string_view label) override { return handles.contains(label); }
    Status present(std::string_view label) override {
        log.push_back("present " + std::string(label));
        return outcome();
    }
    Status hide(std::string_view label) override {
        log.push_back("hide " + std::string(label));
        return outcome();
    }
    Result<bool> is_visible(std::string_view) override { return true; }
    Status set_size(std::string_view label, double w, double h) override {
        log.push_back(op("size", label, w, h));
        return outcome();
    }
    Status move(std::string_view label, double x, double y) override {
        log.push_back(op("move", label, x, y));
        return outcome();
    }
    Result<shell::WindowGeometry> geometry(std::string_view) override { return geometry_result; }
    Result<platform::NativeWindow> native_handle(std::string_view label) override {
        auto it = handles.find(label);
        if (it == handles.end()) return fail("no handle");
        return it->second;
    }
    Status set_window_background_transparent(std::string_view label) override {
        log.push_back("window clear " + std::string(label));
        return outcome();
    }
    Status set_view_background_transparent(std::string_view label) override {
        log.push_back("view clear " + std::string(label));
        return outcome();
    }
    std::optional<platform::Point> cursor() override { return cursor_at; }
    std::optional<bool> left_button_down() override { return left_down; }
    std::optional<platform::Rect> outer_rect(platform::NativeWindow) override { return rect; }
    Result<std::vector<window::Monitor>> monitors() override { return monitor_list; }
    Result<std::optional<platform::Point>> set_display_monitor(std::string_view name) override {
        log.push_back("display " + std::string(name));
        return moved_to;
    }
    void request_exit() override { log.push_back("exit"); }

    std::vector<window::Monitor> monitor_list;
    std::optional<platform::Point> moved_to;
};

class Commands : public ::testing::Test {
  protected:
    FakeWindows windows;
    platform::sim::SimWindowStyles styles;
    input::MoveDragState drag;
    input::MainWindowHandle main_window;
    std::vector<std::string> encoded;  // "path fps frame-count"
    std::vector<std::string> events;   // "name payload"
    CommandServices services{windows,
                             styles,
                             drag,
                             main_window,
                             [](std::string_view name) -> Result<std::filesystem::path> {
                                 if (name.find('/') != std::string_view::npos)
                                     return fail("bad name");
                                 return std::filesystem::path("/downloads") / std::string(name);
                             },
                             [this](const std::filesystem::path& path, std::uint32_t fps,
                                    const std::vector<std::string>& frames) -> Status {
                                 encoded.push_back(path.string() + " " + std::to_string(fps) + " " +
                                                   std::to_string(frames.size()));
                                 return {};
                             },
                             [this](std::string_view name, std::string_view payload) {
                                 events.push_back(std::string(name) + " " + std::string(payload));
                             }};

    Result<std::string> run(std::string_view name, std::string_view args = "{}",
                            std::string_view caller = "main") {
        return run_command(name, json::parse(args), caller, services);
    }
};

TEST_F(Commands, NamesMatchExactly) {
    const std::vector<std::string_view> expected{
        "init_transparency",  "set_click_through",    "get_click_through",   "set_window_size",
        "move_window",        "get_window_bounds",    "window_placed",       "set_input_shape",
        "start_move_drag",    "show_settings",        "show_dashboard",      "show_about",
        "get_autostart",      "set_autostart",        "get_app_version",     "open_web_page",
        "restart_as_admin",   "quit_app",             "check_update",        "start_install_update",
        "cancel_install_update", "get_update_support", "encode_snapshot_webm",
        "get_input_source", "set_hide_on_fullscreen", "set_input_paused", "get_input_paused",
        "set_shortcut_keys",
        "get_monitors", "set_display_monitor", "set_stage_switches"};
    EXPECT_EQ(std::vector<std::string_view>(command_names().begin(), command_names().end()),
              expected);
    for (const char* unknown : {"Get_App_Version", "get_app_version ", "getAppVersion", "", "quit"})
        EXPECT_EQ(run(unknown).error(), "命令不存在：" + std::string(unknown)) << unknown;
    EXPECT_EQ(run("get_app_version").value(), R"("1.8.1")");
}

TEST_F(Commands, TheInputSourceIsTheOneStartUpPublished) {
    publish_input_source({platform::evdev::SourceKind::xwayland, platform::evdev::Missing::no_access});
    const json answer = json::parse(run("get_input_source", "{}", "settings").value());
    EXPECT_EQ(answer["source"], "xwayland");
    EXPECT_NE(answer["fix"].get<std::string>().find("usermod -aG input"), std::string::npos);
    publish_input_source({});
    EXPECT_EQ(json::parse(run("get_input_source").value())["source"], "x11");
}

TEST_F(Commands, PausingTheInputParksThePollerAndTellsEveryPage) {
    EXPECT_EQ(run("set_input_paused", R"({"paused": true})").error(), "输入监听无法暂停");
    input::InputPause pause;
    services.input_pause = &pause;
    EXPECT_EQ(run("get_input_paused", "{}", "settings").value(), "false");
    EXPECT_FALSE(run("set_input_paused", R"({"paused": 1})"));
    EXPECT_EQ(run("set_input_paused", R"({"paused": true})").value(), "null");
    EXPECT_TRUE(pause.paused());
    EXPECT_EQ(run("get_input_paused", "{}", "settings").value(), "true");
    EXPECT_EQ(run("set_input_paused", R"({"paused": false})", "settings").value(), "null");
    EXPECT_FALSE(pause.paused());
    EXPECT_EQ(events, (std::vector<std::string>{R"(input-paused-changed {"paused":true})",
                                                R"(input-paused-changed {"paused":false})"}));
}

TEST_F(Commands, TheStageSwitchesReachTheTrayOnlyWhole) {
    std::vector<tray::StageSwitches> shown;
    services.show_switches = [&](const tray::StageSwitches& s) { shown.push_back(s); };
    // Each switch lands in its own place.
    EXPECT_EQ(run("set_stage_switches",
                  R"({"second": true, "split": false, "pass": false, "quiet": true})")
                  .value(),
              "null");
    EXPECT_EQ(run("set_stage_switches",
                  R"({"second": false, "split": true, "pass": true, "quiet": false})")
                  .value(),
              "null");
    EXPECT_EQ(shown, (std::vector<tray::StageSwitches>{{.second = true, .quiet = true},
                                                       {.split = true, .pass = true}}));
    // A report missing a switch or with a non-boolean one changes nothing.
    for (const char* args : {R"({"second": true, "split": false, "pass": false})",
                             R"({"second": true, "split": false, "pass": 1, "quiet": true})",
                             R"({"second": "on", "split": false, "pass": false, "quiet": true})"})
        EXPECT_FALSE(run("set_stage_switches", args)) << args;
    EXPECT_EQ(shown.size(), 2u);
}

TEST_F(Commands, TheShortcutModeSwitchesTakingTheKeysOverTheStage) {
    static input::ShortcutKeys keys;  // outlives the fixture's services, which keep its address
    services.shortcut_keys = &keys;
    const struct {
        const char* args;
        bool ok;
        bool taking;
    } cases[] = {
        {R"({"mode": "hover"})", true, true},  {R"({"mode": "off"})", true, false},
        {R"({"mode": "always"})", true, true}, {R"({"mode": "sometimes"})", false, true},
        {R"({"mode": true})", false, true},    {R"({})", false, true},
        {R"({"mode": "off"})", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        EXPECT_EQ(run("set_shortcut_keys", c.args).has_value(), c.ok);
        EXPECT_EQ(keys.taking(), c.taking);
    }
}

TEST_F(Commands, TheMonitorsAndTheChoiceOfScreen) {
    windows.monitor_list = {{"DUMMY0", {0, 0, 1280, 800}, {0, 0, 1280, 760}, true},
                            {"DUMMY1", {1280, 0, 2560, 800}, {1280, 24, 2560, 800}, false, 2}};
    EXPECT_EQ(json::parse(run("get_monitors", "{}", "settings").value()),
              json::parse(R"([
                {"name":"DUMMY0","x":0,"y":0,"width":1280,"height":800,
                 "area_x":0,"area_y":0,"area_w":1280,"area_h":760,"primary":true,"scale":1},
                {"name":"DUMMY1","x":1280,"y":0,"width":1280,"height":800,
                 "area_x":1280,"area_y":24,"area_w":1280,"area_h":776,"primary":false,
                 "scale":2}])"));
    // Where the stage went when it moved, else null.
    EXPECT_EQ(run("set_display_monitor", R"({"name": ""})").value(), "null");
    windows.moved_to = platform::Point{1380, 120};
    EXPECT_EQ(run("set_display_monitor", R"({"name": "DUMMY1"})").value(), R"({"x":1380,"y":120})");
    EXPECT_EQ(windows.log, (std::vector<std::string>{"display ", "display DUMMY1"}));
}

TEST_F(Commands, GeometryActsOnTheCallingWindow) {
    EXPECT_EQ(run("move_window", R"({"x": -900, "y": 80})", "settings").value(), "null");
    EXPECT_EQ(run("set_window_size", R"({"width": 460, "height": 360})").value(), "null");
    EXPECT_EQ(windows.log,
              (std::vector<std::string>{"move settings -900 80", "size main 460 360"}));
}

TEST_F(Commands, RefusedArgumentsDoNotRunTheCommand) {
    struct Case {
        const char* name;
        const char* args;
        const char* error;
    };
    const Case cases[] = {
        {"move_window", R"({"x": 12.5, "y": 0})",
         "参数 x 无效：需要 -2147483648 到 2147483647 的整数"},
        {"move_window", R"({"x": 1})", "缺少参数 y"},
        {"set_window_size", R"({"width": -460, "height": 360})",
         "参数 width 无效：需要 0 到 4294967295 的整数"},
        {"set_window_size", R"({"width": 460, "height": "360"})",
         "参数 height 无效：需要 0 到 4294967295 的整数"},
        {"set_click_through", R"({"enabled": "yes"})", "参数 enabled 无效：需要 true 或 false"},
        {"set_click_through", "{}", "缺少参数 enabled"},
        {"set_hide_on_fullscreen", R"({"enabled": 1})", "参数 enabled 无效：需要 true 或 false"},
        {"set_display_monitor", "{}", "缺少参数 name"},
        {"encode_snapshot_webm", R"({"name": "a.webm", "fps": 15.5, "frames": []})",
         "参数 fps 无效：需要 0 到 4294967295 的整数"},
        {"encode_snapshot_webm", R"({"name": "a.webm", "fps": 15})", "缺少参数 frames"},
        {"show_settings", "[1]", "命令参数无效：需要一个对象"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.name, c.args).error(), c.error) << c.name << ' ' << c.args;
    }
    EXPECT_TRUE(windows.log.empty());
    EXPECT_TRUE(styles.writes.empty());
    EXPECT_TRUE(encoded.empty());
}

TEST_F(Commands, WindowShellFailuresAreAnswered) {
    windows.fail_with = "窗口出错";
    EXPECT_EQ(run("set_window_size", R"({"width": 1, "height": 1})").error(), "窗口出错");
    EXPECT_EQ(run("move_window", R"({"x": 1, "y": 1})").error(), "窗口出错");
    EXPECT_EQ(run("show_about").error(), "窗口出错");
    // The window background failed: the web view's is not tried.
    EXPECT_EQ(run("init_transparency").error(), "窗口出错");
    EXPECT_EQ(windows.log.back(), "window clear main");
}

TEST_F(Commands, ShowCommandsPresentTheirWindow) {
    EXPECT_EQ(run("show_settings").value(), "null");
    EXPECT_EQ(run("show_dashboard").value(), "null");
    EXPECT_EQ(run("show_about", "null").value(), "null");
    EXPECT_EQ(windows.log,
              (std::vector<std::string>{"present settings", "present dashboard", "present about"}));
}

TEST_F(Commands, BoundsAreLogical) {
    shell::WindowGeometry g;
    g.scale = 1.5;
    g.position = {1500, 300};
    g.width = 691;
    g.height = 540;
    g.work_area = platform::Rect{0, 0, 2560, 1392};
    windows.geometry_result = g;
    EXPECT_EQ(run("get_window_bounds").value(),
              R"({"x":1000,"y":200,"width":461,"height":360,"area_x":0,"area_y":0,)"
              R"("area_w":1707,"area_h":928,"scale":1.5})");

    // No scale reads as 1.0; no monitor gives an empty work area.
    g.scale.reset();
    g.work_area.reset();
    g.position = {-900, 80};
    windows.geometry_result = g;
    EXPECT_EQ(run("get_window_bounds").value(),
              R"({"x":-900,"y":80,"width":691,"height":540,"area_x":0,"area_y":0,)"
              R"("area_w":0,"area_h":0,"scale":1.0})");

    windows.geometry_result = fail("无法读取窗口位置");
    EXPECT_EQ(run("get_window_bounds").error(), "无法读取窗口位置");
}

TEST_F(Commands, StartMoveDragArmsOnlyWithEverythingKnown) {
    windows.cursor_at = platform::Point{700, 500};
    windows.rect = platform::Rect{410, 220, 870, 580};
    // No main window yet.
    EXPECT_EQ(run("start_move_drag").value(), "null");
    EXPECT_FALSE(drag.active());

    main_window.set(0x1001);
    windows.cursor_at.reset();
    EXPECT_EQ(run("start_move_drag").value(), "null");
    EXPECT_FALSE(drag.active());

    windows.cursor_at = platform::Point{700, 500};
    windows.rect.reset();
    EXPECT_EQ(run("start_move_drag").value(), "null");
    EXPECT_FALSE(drag.active());

    windows.rect = platform::Rect{410, 220, 870, 580};
    windows.left_down = false;  // released before the command came
    EXPECT_EQ(run("start_move_drag").value(), "null");
    EXPECT_FALSE(drag.active());

    windows.left_down.reset();  // unknown: the poller still drops a drag without the button
    EXPECT_EQ(run("start_move_drag").value(), "null");
    EXPECT_TRUE(drag.active());
    drag.clear();

    windows.left_down = true;
    EXPECT_EQ(run("start_move_drag", "{}", "settings").value(), "null");
    ASSERT_TRUE(drag.active());
    EXPECT_EQ(drag.cursor_start(), (input::Position64{700, 500}));
    EXPECT_EQ(drag.window_start(), (input::Position64{410, 220}));
    EXPECT_EQ(drag.last_set(), (input::Position64{410, 220}));
}

TEST_F(Commands, TransparencyStripsTheFrameAndClearsBothBackgrounds) {
    styles.words[{0x1001, kGwlStyle}] = 0x16CF0000;  // a framed window
    EXPECT_EQ(run("init_transparency").value(), "null");
    EXPECT_EQ(styles.words[std::pair(platform::NativeWindow{0x1001}, kGwlStyle)], 0x16030000u);
    EXPECT_EQ(windows.log, (std::vector<std::string>{"window clear main", "view clear main"}));

    // Without a native handle the stripping is skipped, the backgrounds still cleared.
    windows.log.clear();
    styles.writes.clear();
    EXPECT_EQ(run("init_transparency", "{}", "nowhere").value(), "null");
    EXPECT_TRUE(styles.writes.empty());
    EXPECT_EQ(windows.log,
              (std::vector<std::string>{"window clear nowhere", "view clear nowhere"}));
}

TEST_F(Commands, ClickThroughChangesOnlyTheTransparentBit) {
    styles.words[{0x1001, kGwlExStyle}] = 0x80088;
    EXPECT_EQ(run("set_click_through", R"({"enabled": true})").value(), "null");
    EXPECT_EQ(run("set_click_through", R"({"enabled": true})").value(), "null");
    EXPECT_EQ(styles.words[std::pair(platform::NativeWindow{0x1001}, kGwlExStyle)], 0x800A8u);
    EXPECT_EQ(run("set_click_through", R"({"enabled": false})").value(), "null");
    EXPECT_EQ(styles.words[std::pair(platform::NativeWindow{0x1001}, kGwlExStyle)], 0x80088u);
    // A window without a native handle is an error and changes nothing.
    styles.writes.clear();
    EXPECT_EQ(run("set_click_through", R"({"enabled": true})", "nowhere").error(), "no handle");
    EXPECT_TRUE(styles.writes.empty());
}

TEST_F(Commands, ClickThroughStateIsTheStagesAndEveryChangeIsAnnounced) {
    windows.handles["settings"] = 0x2002;
    styles.words[{0x1001, kGwlExStyle}] = 0x80088;
    styles.words[{0x2002, kGwlExStyle}] = 0x80088 | 0x20;
    // Asked from the settings window, the answer is the stage's, not the asking window's.
    EXPECT_EQ(run("get_click_through", "{}", "settings").value(), "false");
    EXPECT_EQ(run("set_click_through", R"({"enabled": true})").value(), "null");
    EXPECT_EQ(run("get_click_through", "{}", "settings").value(), "true");
    EXPECT_EQ(run("get_click_through").value(), "true");
    EXPECT_EQ(run("set_click_through", R"({"enabled": false})").value(), "null");
    EXPECT_EQ(run("get_click_through", "{}", "settings").value(), "false");
    EXPECT_EQ(events, (std::vector<std::string>{R"(click-through-changed {"enabled":true})",
                                                 R"(click-through-changed {"enabled":false})"}));
    // Another window's own bit is no news about the stage; a refused change announces nothing.
    events.clear();
    EXPECT_EQ(run("set_click_through", R"({"enabled": true})", "settings").value(), "null");
    EXPECT_EQ(run("set_click_through", R"({"enabled": 1})").error(),
              "参数 enabled 无效：需要 true 或 false");
    EXPECT_TRUE(events.empty());
    windows.handles.erase("main");
    EXPECT_EQ(run("get_click_through", "{}", "settings").error(), "no handle");
}

TEST_F(Commands, QuitRequestsTheExit) {
    EXPECT_EQ(run("quit_app").value(), "null");
    EXPECT_EQ(windows.log, std::vector<std::string>{"exit"});
}

TEST_F(Commands, UpdateArgumentsAreCheckedBeforeAnythingRuns) {
    EXPECT_EQ(run("check_update", R"({"channel": 1})").error(), "参数 channel 无效：需要文本");
    EXPECT_EQ(run("start_install_update", R"({"url": "u", "sha256": "s"})").error(),
              "缺少参数 version");

    const json empty = json::object();
    EXPECT_EQ(update_channel(*Args::from(empty)).value(), "stable");
}

TEST_F(Commands, SnapshotGoesToTheDownloadFolder) {
    // The answer says where the file went, for the page to tell the user.
    EXPECT_EQ(json::parse(run("encode_snapshot_webm", R"({"name": "mewlin-1.webm", "fps": 15,
                                                         "frames": ["a", "b"]})")
                              .value()),
              json({{"file", "mewlin-1.webm"}, {"path", "/downloads/mewlin-1.webm"}}));
    EXPECT_EQ(encoded, std::vector<std::string>{"/downloads/mewlin-1.webm 15 2"});
    EXPECT_EQ(
        run("encode_snapshot_webm", R"({"name": "../x.webm", "fps": 15, "frames": []})").error(),
        "bad name");
    EXPECT_EQ(encoded.size(), 1u);
}

}  // namespace
}  // namespace mewlin::app
