// The update commands of a build without the self-updater: each says where updates come from,
// and nothing is fetched.
#include <gtest/gtest.h>

#include "main/commands.hpp"
#include "platform/sim/sim_window_system.hpp"
#include "update/site.hpp"
#include "../support/no_windows.hpp"

namespace mewlin::app {
namespace {

TEST(UpdaterOff, CommandsSayUpdatesComeFromTheDistribution) {
    mewlin::testing::NoWindows windows;
    platform::sim::SimWindowStyles styles;
    input::MoveDragState drag;
    input::MainWindowHandle main_window;
    int events = 0;
    CommandServices services{
        windows, styles, drag, main_window,
        [](std::string_view) -> Result<std::filesystem::path> { return fail("no"); },
        [](const std::filesystem::path&, std::uint32_t, const std::vector<std::string>&) -> Status {
            return {};
        },
        [&events](std::string_view, std::string_view) { ++events; },
        [] {}};
    const auto run = [&](std::string_view name, const nlohmann::json& args) {
        return run_command(name, args, "settings", services);
    };
    const std::string text = "此版本不自带自动更新，请通过安装喵趣的途径（例如系统的软件包管理器）获取新版本";
    EXPECT_EQ(run("get_update_support", nlohmann::json::object()).value(), R"({"updater":false,"signed":false})");
    EXPECT_EQ(run("check_update", nlohmann::json::object()).error(), text);
    EXPECT_EQ(run("start_install_update",
                  {{"url", std::string(update::official_site_base()) + "/d/setup"},
                   {"sha256", std::string(64, 'a')}, {"version", "9"}})
                  .error(),
              text);
    EXPECT_EQ(run("cancel_install_update", nlohmann::json::object()).error(), text);
    EXPECT_EQ(events, 0);
}

}  // namespace
}  // namespace mewlin::app
