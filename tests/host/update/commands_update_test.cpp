// The two update commands through the command catalogue, with a real event recorder.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "main/asset_table.hpp"
#include "main/commands.hpp"
#include "platform/sim/sim_window_system.hpp"
#include "update/install.hpp"
#include "update/signature.hpp"
#include "update/site.hpp"
#include "../support/no_windows.hpp"

namespace mewlin::app {
namespace {

using namespace std::chrono_literals;

// Only the exit request matters here.
using Windows = mewlin::testing::NoWindows;

struct Events {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<std::string, nlohmann::ordered_json>> got;
};

class UpdateCommands : public ::testing::Test {
  protected:
    // Shared with a worker that may still be running after the test.
    std::shared_ptr<Windows> windows = std::make_shared<Windows>();
    std::shared_ptr<Events> events = std::make_shared<Events>();
    platform::sim::SimWindowStyles styles;
    input::MoveDragState drag;
    input::MainWindowHandle main_window;
    CommandServices services{
        *windows, styles, drag, main_window,
        [](std::string_view) -> Result<std::filesystem::path> { return fail("no"); },
        [](const std::filesystem::path&, std::uint32_t, const std::vector<std::string>&) -> Status {
            return {};
        },
        [e = events, w = windows](std::string_view name, std::string_view payload) {
            std::lock_guard lock(e->mutex);
            e->got.emplace_back(std::string(name), nlohmann::ordered_json::parse(payload));
            e->changed.notify_all();
        },
        [w = windows] { w->request_exit(); }};

    Result<std::string> run(std::string_view name, const nlohmann::json& args) {
        return run_command(name, args, "settings", services);
    }
};

TEST_F(UpdateCommands, InstallRefusalsAnswerAtOnceWithoutEvents) {
    const std::string site(update::official_site_base());
    const std::string digest(64, 'a');
    const struct {
        nlohmann::json args;
        std::string error;
    } cases[] = {
        {{{"url", site + ".evil.net/x"}, {"sha256", digest}, {"version", "2"}},
         "更新地址不是官方站点，已拒绝下载"},
        {{{"url", site + "/x"}, {"sha256", digest}, {"version", " / "}}, "版本号不合法"},
        {{{"url", site + "/x"}, {"sha256", "abc"}, {"version", "2"}},
         "版本清单里的 SHA256 格式不合法，已取消安装"},
        {{{"url", site + "/x"}, {"sha256", ""}, {"version", "2"}}, "版本清单缺少 SHA256，已取消安装"},
        {{{"url", site + "/x"}, {"sha256", digest}}, "缺少参数 version"},
        {{{"url", site + "/x"}, {"sha256", 5}, {"version", "2"}}, "参数 sha256 无效：需要文本"},
        {{{"url", site + "/x"}, {"sha256", digest}, {"version", "2"}, {"signature", 5}},
         "参数 signature 无效：需要文本"},
    };
    for (const auto& c : cases) EXPECT_EQ(run("start_install_update", c.args).error(), c.error);
    EXPECT_TRUE(events->got.empty());
}

// An accepted install answers null before anything is downloaded, then reports as events. The
// built-in site is not reachable from a test, so the download fails.
TEST_F(UpdateCommands, AcceptedInstallReportsThroughEvents) {
    const std::string site(update::official_site_base());
    EXPECT_EQ(run("start_install_update",
                  {{"url", site + "/download/setup"}, {"sha256", std::string(64, 'B')},
                   {"version", "9.9"}, {"signature", std::string(86, 'A') + "=="}})
                  .value(),
              "null");
    std::unique_lock lock(events->mutex);
    ASSERT_TRUE(events->changed.wait_for(lock, 30s, [&] { return events->got.size() >= 2; }));
    EXPECT_EQ(events->got[0].first, "mewlin-install");
    EXPECT_EQ(events->got[0].second.dump(),
              R"({"stage":"downloading","message":"正在从官网下载新版本安装包…","percent":5})");
    EXPECT_EQ(events->got[1].first, "mewlin-install");
    EXPECT_EQ(events->got[1].second["stage"], "error");
    EXPECT_TRUE(events->got[1].second["message"].get<std::string>().starts_with("下载失败："));
    EXPECT_EQ(windows->exits, 0);
}

TEST_F(UpdateCommands, CheckAnswersAnUpdateInfo) {
    for (const auto& args : {nlohmann::json::object(), nlohmann::json{{"channel", nullptr}}}) {
        auto answer = run("check_update", args);
        ASSERT_TRUE(answer) << answer.error();
        const auto info = nlohmann::ordered_json::parse(*answer);
        std::vector<std::string> keys;
        for (const auto& [key, value] : info.items()) keys.push_back(key);
        EXPECT_EQ(keys, (std::vector<std::string>{"ok", "current", "latest", "has_update", "force",
                                                  "notes", "download_url", "published", "sha256",
                                                  "signature", "reason"}));
        EXPECT_EQ(info["current"], "1.8.1");
    }
    EXPECT_TRUE(events->got.empty()) << "the page broadcasts the result, not the host";
}

TEST_F(UpdateCommands, SupportAndCancelAnswer) {
    // Signed when the build was given the publisher's key (not by default).
    EXPECT_EQ(run("get_update_support", nlohmann::json::object()).value(),
              update::update_public_key().empty() ? R"({"updater":true,"signed":false})"
                                                  : R"({"updater":true,"signed":true})");
    EXPECT_EQ(run("cancel_install_update", nlohmann::json::object()).error(),
              "当前没有正在下载的更新");
}

// The host and the packed pages name the same site.
TEST(OfficialSite, HostAndPagesAgree) {
    const std::string base(update::official_site_base());
    EXPECT_TRUE(base.starts_with("https://") || base.starts_with("http://"));
    EXPECT_FALSE(base.ends_with("/"));
    const auto& table = AssetTable::embedded();
    const auto* entry = table.find("/assets/site.js");
    ASSERT_NE(entry, nullptr);
    auto text = table.read(*entry);
    ASSERT_TRUE(text);
    const std::string js(text->begin(), text->end());
    EXPECT_NE(js.find("export const OfficialSiteBase = '" + base + "';"), std::string::npos) << js;
}

}  // namespace
}  // namespace mewlin::app
