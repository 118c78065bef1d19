// The system commands as the pages call them, with the operating system replaced.
#include <gtest/gtest.h>

#include "../support/no_windows.hpp"
#include "main/commands.hpp"
#include "main/system_services.hpp"
#include "platform/sim/sim_window_system.hpp"
#include "system/autostart.hpp"
#include "temp_dir.hpp"

namespace mewlin::app {
namespace {

using mewlin::testing::NoWindows;
using mewlin::testing::read_file;
using mewlin::testing::TempDir;
using nlohmann::json;

class SystemCommands : public ::testing::Test {
  protected:
    TempDir config;
    std::vector<system::Argv> started, started_outliving;
    Status start_result;
    int ended = 0;
    std::filesystem::path exe = "/opt/it's mine/mewlin";
    bool exe_found = true;
    SystemServices saved = system_services();

    NoWindows windows;
    platform::sim::SimWindowStyles styles;
    input::MoveDragState drag;
    input::MainWindowHandle main_window;
    std::vector<std::string> events;  // "name payload"
    CommandServices services{windows,
                             styles,
                             drag,
                             main_window,
                             nullptr,
                             nullptr,
                             [this](std::string_view name, std::string_view payload) {
                                 events.push_back(std::string(name) + " " + std::string(payload));
                             }};

    void SetUp() override {
        system_services() = SystemServices{
            .config_dir = config.path,
            .executable = [this]() -> Result<std::filesystem::path> {
                if (!exe_found) return fail("找不到程序自身的路径：gone");
                return exe;
            },
            .start =
                [this](const system::Argv& argv) {
                    started.push_back(argv);
                    return start_result;
                },
            .start_outliving =
                [this](const system::Argv& argv) {
                    started_outliving.push_back(argv);
                    return start_result;
                },
            .display = [] { return std::string(":7"); },
            .xauthority = [] { return std::string("/home/u/.Xauthority"); },
            .end_process = [this] { ++ended; },
        };
    }
    void TearDown() override { system_services() = saved; }

    Result<std::string> run(std::string_view name, const json& args = json::object()) {
        return run_command(name, args, "main", services);
    }
};

TEST_F(SystemCommands, AutostartWritesAndRemovesTheEntry) {
    EXPECT_EQ(run("get_autostart").value(), "false");
    EXPECT_EQ(run("set_autostart", {{"enabled", true}}).value(), "null");
    EXPECT_EQ(run("set_autostart", {{"enabled", true}}).value(), "null");
    EXPECT_EQ(run("get_autostart").value(), "true");
    EXPECT_NE(read_file(system::autostart_file(config.path)).find("Exec=\"/opt/it's mine/mewlin\""),
              std::string::npos);
    EXPECT_EQ(run("set_autostart", {{"enabled", false}}).value(), "null");
    EXPECT_EQ(run("get_autostart").value(), "false");
    // Each change that took is announced, so every window showing the state can follow it.
    EXPECT_EQ(events, (std::vector<std::string>{R"(autostart-changed {"enabled":true})",
                                                R"(autostart-changed {"enabled":true})",
                                                R"(autostart-changed {"enabled":false})"}));
    events.clear();

    EXPECT_TRUE(
        run("set_autostart", {{"enabled", false}}).error().starts_with("错误：找不到开机自启项"));
    EXPECT_EQ(run("set_autostart").error(), "缺少参数 enabled");
    exe_found = false;
    EXPECT_EQ(run("set_autostart", {{"enabled", true}}).error(), "找不到程序自身的路径：gone");
    EXPECT_EQ(run("get_autostart").value(), "false");
    EXPECT_TRUE(events.empty());
}

TEST_F(SystemCommands, OpenWebPageHandsOnlyWebAddressesToTheBrowserWhole) {
    // [asked, handed to the browser]: the scheme in lower case, the rest as it is.
    const std::pair<std::string, std::string> opened[] = {
        {"https://mewlin.example.com", "https://mewlin.example.com"},
        {"HTTP://example.org/a?b=1&c=2|x;$(reboot)`id`",
         "http://example.org/a?b=1&c=2|x;$(reboot)`id`"},
        {"HttPS://Example.ORG/A", "https://Example.ORG/A"},
        {"https://example.org/%E5%96%B5#top", "https://example.org/%E5%96%B5#top"},
    };
    for (const auto& [url, handed] : opened) {
        started.clear();
        EXPECT_EQ(run("open_web_page", {{"url", url}}).value(), "null") << url;
        EXPECT_EQ(started, (std::vector<system::Argv>{{"xdg-open", handed}})) << url;
    }
    const std::string refused[] = {
        "",
        "file:///etc/passwd",
        "/usr/bin/xterm",
        "--help",
        "javascript:alert(1)",
        "mailto:someone@example.org",
        "smb://server/share",
        "https://",
        " https://example.org",
        "https://example.org/a b",
        "https://example.org/\nx",
        "https://example.org/a\tb",
        "https://example.org/\x7f",
        "https://example.org/ ",
    };
    started.clear();
    for (const std::string& url : refused)
        EXPECT_EQ(run("open_web_page", {{"url", url}}).error(),
                  "只能打开以 http:// 或 https:// 开头的网址")
            << url;
    EXPECT_TRUE(started.empty());

    // The browser could not be started: its error is the answer.
    start_result = fail("无法启动 xdg-open");
    EXPECT_EQ(run("open_web_page", {{"url", "https://example.org"}}).error(), "无法启动 xdg-open");
}

TEST_F(SystemCommands, RestartAsAdminStartsTheElevatedCopyOnThisDisplayThenEnds) {
    EXPECT_EQ(run("restart_as_admin").value(), "null");
    EXPECT_EQ(started_outliving, (std::vector<system::Argv>{{"pkexec", "env", "DISPLAY=:7",
                                                             "XAUTHORITY=/home/u/.Xauthority",
                                                             "/opt/it's mine/mewlin"}}));
    EXPECT_EQ(ended, 1);

    // Nothing ends when the copy could not be started, or the program cannot find itself.
    start_result = fail("无法启动 pkexec");
    EXPECT_EQ(run("restart_as_admin").error(), "无法启动 pkexec");
    exe_found = false;
    EXPECT_EQ(run("restart_as_admin").error(), "找不到程序自身的路径：gone");
    EXPECT_EQ(started_outliving.size(), 2u);
    EXPECT_EQ(ended, 1);

    // Without an authority file the display alone is passed.
    EXPECT_EQ(system::elevation_argv("/usr/bin/mewlin", ":0", ""),
              (system::Argv{"pkexec", "env", "DISPLAY=:0", "/usr/bin/mewlin"}));
}

}  // namespace
}  // namespace mewlin::app
