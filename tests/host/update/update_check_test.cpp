#include "update/update_check.hpp"

#include <gtest/gtest.h>

#include <future>

#include "../net/loopback_server.hpp"

namespace mewlin::update {
namespace {

using test::LoopbackServer;

// A site whose update service answers `status` with `body` (the rest of the path is ignored).
UpdateEndpoint site(int status, std::string_view body) {
    auto& server = LoopbackServer::shared();
    return {server.https(LoopbackServer::answer(status, body)), server.trust()};
}

TEST(UpdateCheck, RequestsTheChannelUnchanged) {
    EXPECT_EQ(update_check_url("https://a.example", "stable"),
              "https://a.example/api/update/latest?version=1.8.1&channel=stable");
    EXPECT_EQ(update_check_url("https://a.example", "beta 2"),
              "https://a.example/api/update/latest?version=1.8.1&channel=beta 2");
}

TEST(UpdateCheck, AUsableManifestIsCopiedField) {
    const auto info = run_update_check("stable", site(200, R"({
        "ok": true, "latest": "v1.9.0", "force": true, "notes": "更快的猫", "published": "2025-05-01",
        "download_url": "https://a.example/d/setup", "sha256": "AB12", "signature": "c2ln",
        "reason": "ignored",
        "extra": [1, 2]})"));
    EXPECT_EQ(info, (UpdateInfo{true, "1.8.1", "v1.9.0", true, true, "更快的猫",
                                "https://a.example/d/setup", "2025-05-01", "AB12", "c2ln", "发现新版本"}));
    EXPECT_EQ(to_json(info),
              R"({"ok":true,"current":"1.8.1","latest":"v1.9.0","has_update":true,"force":true,)"
              R"("notes":"更快的猫","download_url":"https://a.example/d/setup",)"
              R"("published":"2025-05-01","sha256":"AB12","signature":"c2ln","reason":"发现新版本"})");
}

TEST(UpdateCheck, ManifestAnswers) {
    const struct {
        int status;
        std::string body;
        bool ok;
        bool has_update;
        std::string reason;
    } cases[] = {
        {200, R"({"ok":true,"latest":"1.8.1"})", true, false, "已是最新版本"},
        {200, R"({"ok":true,"latest":"v1.8.1"})", true, false, "已是最新版本"},
        {200, R"({"ok":true,"latest":"1.8.1.1"})", true, true, "发现新版本"},
        {200, R"({"ok":true,"latest":"1.9"})", true, true, "发现新版本"},
        {200, R"({"ok":true,"latest":"1.10.0"})", true, true, "发现新版本"},
        {200, R"({"ok":true,"latest":"2"})", true, true, "发现新版本"},
        {200, R"({"ok":true,"latest":"1.8.0"})", true, false, "已是最新版本"},
        {200, R"({"ok":true,"latest":"1.7.99"})", true, false, "已是最新版本"},
        // A pre-release of this version came before it; one of the next comes after.
        {200, R"({"ok":true,"latest":"1.8.1-beta.2"})", true, false, "已是最新版本"},
        {200, R"({"ok":true,"latest":"1.8.2-rc.1"})", true, true, "发现新版本"},
        {200, R"({"ok":true,"latest":"latest"})", false, false, "更新服务返回的版本号无法识别（latest）"},
        {200, R"({"ok":true,"latest":""})", false, false, "更新服务未返回最新版本号"},
        {200, R"({"ok":true,"latest":2})", false, false, "更新服务未返回最新版本号"},
        {200, R"({"ok":true})", false, false, "更新服务未返回最新版本号"},
        {200, R"({"ok":"true","latest":"9"})", false, false, "版本清单不可用"},
        {200, R"({"ok":1,"latest":"9"})", false, false, "版本清单不可用"},
        {200, R"({"ok":false,"reason":""})", false, false, ""},
        {200, R"({"ok":false,"reason":"维护中","latest":"9"})", false, false, "维护中"},
        {200, R"({"ok":false,"reason":7})", false, false, "版本清单不可用"},
        {200, R"({})", false, false, "版本清单不可用"},
        {200, R"([{"ok":true,"latest":"9"}])", false, false, "版本清单不可用"},
        {200, R"("ok")", false, false, "版本清单不可用"},
        {404, R"({"ok":true,"latest":"9"})", false, false, "更新服务返回 HTTP 404"},
        {500, "", false, false, "更新服务返回 HTTP 500"},
    };
    for (const auto& c : cases) {
        const auto info = run_update_check("stable", site(c.status, c.body));
        SCOPED_TRACE(c.body);
        EXPECT_EQ(info.ok, c.ok);
        EXPECT_EQ(info.has_update, c.has_update);
        EXPECT_EQ(info.reason, c.reason);
        EXPECT_EQ(info.current, "1.8.1");
        // A record that is not ok carries nothing of the manifest.
        if (!info.ok) {
            EXPECT_EQ(info, (UpdateInfo{false, "1.8.1", "", false, false, "", "", "", "", "",
                                        c.reason}));
        }
    }
}

TEST(UpdateCheck, OnlyTrueCountsForTheFlags) {
    const auto info =
        run_update_check("stable", site(200, R"({"ok":true,"latest":"1.8.1","force":"true"})"));
    EXPECT_TRUE(info.ok);
    EXPECT_FALSE(info.force);
}

TEST(UpdateCheck, FailuresGoIntoTheReason) {
    // The reader's English detail stays out of what the user reads.
    for (const char* body : {"{\"ok\": tru", "<!DOCTYPE html><html><body>Welcome</body></html>"}) {
        const auto bad_json = run_update_check("stable", site(200, body));
        EXPECT_FALSE(bad_json.ok);
        EXPECT_EQ(bad_json.reason, "更新服务返回的不是版本清单（可能是网页或错误页）") << body;
    }

    // A manifest from another host (here: another port) is never read.
    const std::string elsewhere = LoopbackServer::shared().http(
        LoopbackServer::answer(200, R"({"ok":true,"latest":"9"})") + "/api");
    const UpdateEndpoint moved{
        LoopbackServer::shared().https("/redirect/" + test::base64url(elsewhere)),
        LoopbackServer::shared().trust()};
    const auto redirected = run_update_check("stable", moved);
    EXPECT_FALSE(redirected.ok);
    EXPECT_TRUE(redirected.reason.starts_with("连接更新服务失败：服务器把请求重定向到其他站点 127.0.0.1:"))
        << redirected.reason;

    // Half a manifest is a failed request, not a manifest nor a reader's complaint.
    const UpdateEndpoint cut{LoopbackServer::shared().https("/cut/400"),
                             LoopbackServer::shared().trust()};
    EXPECT_EQ(run_update_check("stable", cut).reason, "连接更新服务失败：接收服务器响应失败");

    const UpdateEndpoint nowhere{"http://127.0.0.1:" + std::to_string(test::closed_port()), {}};
    EXPECT_EQ(run_update_check("stable", nowhere).reason,
              "连接更新服务失败：发送请求失败（网络不可达或 TLS 校验未通过）");
    // The official site is never reached through an untrusted certificate.
    const UpdateEndpoint impostor{LoopbackServer::shared().untrusted(""),
                                  LoopbackServer::shared().trust()};
    EXPECT_EQ(run_update_check("stable", impostor).reason,
              "连接更新服务失败：发送请求失败（网络不可达或 TLS 校验未通过）");
}

// Checks asked for while one is under way wait for its answer; one asked for afterwards sends
// its own request. The server answers its first request after 1 s, every later one with 409.
TEST(UpdateCheck, AShareOfTheRunningCheck) {
    auto& server = LoopbackServer::shared();
    const UpdateEndpoint endpoint{
        server.https("/once/shared/" + test::base64url(R"({"ok":true,"latest":"9"})")),
        server.trust()};
    auto first =
        std::async(std::launch::async, [&] { return run_shared_update_check("stable", endpoint); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    auto second =
        std::async(std::launch::async, [&] { return run_shared_update_check("stable", endpoint); });
    EXPECT_EQ(first.get().reason, "发现新版本");
    EXPECT_EQ(second.get().reason, "发现新版本");
    EXPECT_EQ(run_shared_update_check("stable", endpoint).reason, "更新服务返回 HTTP 409");
}

// The record stays valid JSON whatever bytes the reason picked up.
TEST(UpdateCheck, RecordJsonIsAlwaysValid) {
    UpdateInfo info;
    info.reason = "x\xFFy\"\n";
    EXPECT_EQ(to_json(info),
              R"({"ok":false,"current":"","latest":"","has_update":false,"force":false,"notes":"",)"
              R"("download_url":"","published":"","sha256":"","signature":"","reason":"x�y\"\n"})");
}

}  // namespace
}  // namespace mewlin::update
