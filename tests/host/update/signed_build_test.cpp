// A build configured with the publisher's key (the tests' own): the key reaches the installer
// hand-off, the pages learn that updates are signed, and an install without a usable signature
// is refused before anything is fetched.
#include <gtest/gtest.h>

#include "main/commands.hpp"
#include "platform/sim/sim_window_system.hpp"
#include "update/install.hpp"
#include "update/signature.hpp"
#include "update/site.hpp"
#include "../support/no_windows.hpp"

namespace mewlin::app {
namespace {

TEST(SignedBuild, TheKeyIsRequiredForEveryInstall) {
    ASSERT_EQ(update::update_public_key(), MEWLIN_UPDATE_PUBLIC_KEY);
    EXPECT_EQ(update::official_install_env({}, {}).public_key,
              update::decode_base64(MEWLIN_UPDATE_PUBLIC_KEY).value());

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
    EXPECT_EQ(run("get_update_support", nlohmann::json::object()).value(),
              R"({"updater":true,"signed":true})");
    nlohmann::json args{{"url", std::string(update::official_site_base()) + "/d/setup"},
                        {"sha256", std::string(64, 'a')},
                        {"version", "9"}};
    // A page from before signing sends none.
    EXPECT_EQ(run("start_install_update", args).error(), "更新包缺少签名，已拒绝安装");
    args["signature"] = "c2lnbmF0dXJl";
    EXPECT_EQ(run("start_install_update", args).error(), "版本清单里的签名格式不合法，已拒绝安装");
    EXPECT_EQ(events, 0);
}

}  // namespace
}  // namespace mewlin::app
