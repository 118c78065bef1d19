#include "update/install.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <condition_variable>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

#include "../net/loopback_server.hpp"
#include "net/ed25519.hpp"
#include "update/installer_platform.hpp"
#include "update/signature.hpp"

namespace mewlin::update {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::LoopbackServer;

const std::string kSendFailed = "发送请求失败（网络不可达或 TLS 校验未通过）";

std::string read_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The publisher's key of the tests (fixtures/test-update.key), and a stranger's.
const std::string& test_key() {
    static const std::string pem = read_file(MEWLIN_TEST_SIGNING_KEY);
    return pem;
}
const std::string& test_public_key() {
    static const std::string key = net::ed25519_public_key(test_key()).value();
    return key;
}
const std::string& other_key() {
    static const std::string pem = net::ed25519_generate().value().private_pem;
    return pem;
}

// The raw signature of `bytes` as `version`.
std::string sign_raw(std::string_view version, std::string_view bytes,
                     const std::string& pem = test_key()) {
    return net::ed25519_sign(pem, signed_message(version, sha256_hex(bytes))).value();
}
std::string sign(std::string_view version, std::string_view bytes) {
    return encode_base64(sign_raw(version, bytes));
}

std::vector<std::string> names_in(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::ranges::sort(names);
    return names;
}

// What the worker reported, shared with its thread (which may outlive a failed test).
struct Recorder {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<InstallProgress> records;
    Clock::time_point done_at{};
    Clock::time_point exit_at{};
    bool exit_requested = false;

    void add(const InstallProgress& p) {
        std::lock_guard lock(mutex);
        records.push_back(p);
        if (p.stage == "done") done_at = Clock::now();
        changed.notify_all();
    }
    void exit() {
        std::lock_guard lock(mutex);
        exit_requested = true;
        exit_at = Clock::now();
        changed.notify_all();
    }
    // Until the exit request or an error record.
    bool wait_end(std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, timeout, [&] {
            return exit_requested || (!records.empty() && (records.back().stage == "error" ||
                                                           records.back().stage == "cancelled"));
        });
    }
    // The steps, without the download's progress reports after its first step.
    std::vector<std::string> stages() {
        std::lock_guard lock(mutex);
        std::vector<std::string> out;
        for (const auto& r : records) {
            if (r.stage == "downloading" && !out.empty() && out.back().starts_with("downloading"))
                continue;
            out.push_back(r.stage + " " + std::to_string(r.percent));
        }
        return out;
    }
    std::vector<InstallProgress> progress() {
        std::lock_guard lock(mutex);
        std::vector<InstallProgress> out;
        for (const auto& r : records)
            if (r.stage == "downloading" && r.message.starts_with("正在下载：")) out.push_back(r);
        return out;
    }
};

class Install : public ::testing::Test {
  protected:
    LoopbackServer& server = LoopbackServer::shared();
    std::filesystem::path dir;
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    const std::string installer = read_file(MEWLIN_TEST_INSTALLER);

    void SetUp() override {
        std::string path = (std::filesystem::temp_directory_path() / "mewlin-install-XXXXXX").string();
        ASSERT_TRUE(::mkdtemp(path.data()));
        dir = path;
        ASSERT_GE(installer.size(), 1024u);
    }
    void TearDown() override {
        // The worker ends just after its exit request or its last report; the next test's
        // install would find it still busy.
        for (int i = 0; i < 500 && install_running(); ++i) std::this_thread::sleep_for(10ms);
        std::filesystem::remove_all(dir);
    }

    // A build that carries the publisher's key, unless told otherwise.
    InstallEnv env(bool signed_updates = true) {
        InstallEnv e;
        if (signed_updates) e.public_key = test_public_key();
        e.site_base = server.https("");
        e.http = server.trust();
        e.directory = [d = dir]() -> Result<std::filesystem::path> { return d; };
        e.launch = launch_detached;
        e.report = [r = recorder](const InstallProgress& p) { r->add(p); };
        e.request_exit = [r = recorder] { r->exit(); };
        return e;
    }

    // Serves the bytes as /file/<name>; the address of it.
    std::string serve(const std::string& name, std::string_view bytes) {
        std::ofstream(server.files() / name, std::ios::binary | std::ios::trunc) << bytes;
        return server.https("/file/" + name);
    }
};

// Signed by the publisher in a build with the key; by digest alone in a build without one.
class VerifiedInstall : public Install, public ::testing::WithParamInterface<bool> {};

TEST_P(VerifiedInstall, InstallerIsSavedStartedAndTheProgramEnds) {
    const std::string url = serve("setup-ok", installer);
    // Trailing white space, an upper-case digest and a version with a space and a slash; the
    // signature covers the version as installed.
    const std::string signature = GetParam() ? " " + sign("v2.0-beta1", installer) + "\n" : "";
    ASSERT_TRUE(start_install_update(url + " \n", upper(sha256_hex(installer)), "v2.0-beta /1",
                                     signature, env(GetParam())));
    ASSERT_TRUE(recorder->wait_end(30s));

    EXPECT_EQ(recorder->stages(),
              (std::vector<std::string>{"downloading 5", "verifying 80", "launching 95", "done 100"}));
    std::vector<std::string> messages;
    for (const auto& r : recorder->records)
        if (!r.message.starts_with("正在下载：")) messages.push_back(r.message);
    EXPECT_EQ(messages, (std::vector<std::string>{"正在从官网下载新版本安装包…",
                                                  "下载完成，正在校验安装包 SHA256…",
                                                  "安装包已就绪，正在启动安装程序…",
                                                  "安装程序已启动，Mewlin 即将退出以完成更新"}));
    ASSERT_TRUE(recorder->exit_requested);
    EXPECT_GE(recorder->exit_at - recorder->done_at, 600ms) << "the pages get time to show it";

    const auto file = dir / "Mewlin-v2.0-beta1-setup";
    EXPECT_EQ(read_file(file), installer);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // The installer ran on its own, without arguments.
    const auto marker = dir / "installer-ran";
    for (auto until = Clock::now() + 10s; !std::filesystem::exists(marker) && Clock::now() < until;)
        std::this_thread::sleep_for(20ms);
    EXPECT_EQ(read_file(marker), "ran 1\n");
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"Mewlin-v2.0-beta1-setup", "installer-ran"}));
}

INSTANTIATE_TEST_SUITE_P(Builds, VerifiedInstall, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Signed" : "Unsigned"; });

// Nothing the publisher did not sign as this version runs, and nothing older than the running
// version: each refusal is one error record, and nothing reaches the disk.
TEST_F(Install, UnsignedOrOldInstallersAreRefusedAndNothingIsWritten) {
    const std::string tampered = installer + "evil";
    const std::string good = sign_raw("2.0", installer);
    const std::vector<std::string> verified{"downloading 5", "verifying 80", "error 0"};
    const struct {
        const char* name;
        std::string body;
        std::string sha256;
        std::string version;
        std::string signature;
        std::vector<std::string> stages;
        std::string error;
        bool unanswered = false;  // the signature check cannot run
    } cases[] = {
        // Changed on the server, the manifest left alone: the digest tells first.
        {"tampered installer", tampered, sha256_hex(installer), "2.0", good, verified,
         "安装包 SHA256 与版本清单不一致，已取消安装（文件可能被篡改）"},
        // Changed along with the manifest's digest: only the signature can tell.
        {"tampered installer and digest", tampered, sha256_hex(tampered), "2.0", good, verified,
         "更新包签名无效，已拒绝安装（可能被篡改）"},
        // An old signed installer offered as the new version.
        {"signature of another version", installer, sha256_hex(installer), "2.0",
         sign_raw("1.9.0", installer), verified, "更新包签名无效，已拒绝安装（可能被篡改）"},
        {"signature by another key", installer, sha256_hex(installer), "2.0",
         sign_raw("2.0", installer, other_key()), verified, "更新包签名无效，已拒绝安装（可能被篡改）"},
        {"no signature", installer, sha256_hex(installer), "2.0", "", verified,
         "更新包缺少签名，已拒绝安装"},
        // Nothing could check it: refused, never run unchecked.
        {"check impossible", installer, sha256_hex(installer), "2.0", good, verified,
         "无法校验更新包签名，已取消安装：接收服务器响应失败", true},
        // Never back, and not the same again, with a good signature or not.
        {"older", installer, sha256_hex(installer), "1.8.0", sign_raw("1.8.0", installer),
         {"error 0"}, "不能安装比当前版本更旧或相同的版本（1.8.0，当前为 1.8.1）"},
        {"same", installer, sha256_hex(installer), "v1.8.1", sign_raw("v1.8.1", installer),
         {"error 0"}, "不能安装比当前版本更旧或相同的版本（v1.8.1，当前为 1.8.1）"},
        {"same, longer", installer, sha256_hex(installer), "1.8.1.0", good, {"error 0"},
         "不能安装比当前版本更旧或相同的版本（1.8.1.0，当前为 1.8.1）"},
    };
    int served = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorder = std::make_shared<Recorder>();
        InstallEnv e = env();
        if (c.unanswered)
            e.verify = [](std::string_view, std::string_view, std::string_view) -> Result<bool> {
                return fail("接收服务器响应失败");
            };
        const std::string url = serve("signed-" + std::to_string(served++), c.body);
        run_install({url, c.sha256, c.version, c.signature}, e);
        EXPECT_EQ(recorder->stages(), c.stages);
        EXPECT_EQ(recorder->records.back().message, c.error);
        EXPECT_FALSE(recorder->exit_requested);
        EXPECT_TRUE(std::filesystem::is_empty(dir)) << ::testing::PrintToString(names_in(dir));
    }
}

TEST_F(Install, OneInstallAtATime) {
    const std::string url = serve("setup-one", installer);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    InstallEnv held = env();
    // The first install waits at its launch until the second has been asked for.
    held.launch = [released](const std::filesystem::path&) -> Status {
        released.wait();
        return fail("held");
    };
    const std::string signature = sign("2.0", installer);
    ASSERT_TRUE(start_install_update(url, sha256_hex(installer), "2.0", signature, held));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(start_install_update(url, sha256_hex(installer), "2.0", signature, env()).error(),
                  "已有更新正在下载安装，请稍候");
    }
    release.set_value();
    ASSERT_TRUE(recorder->wait_end(30s));
    EXPECT_EQ(recorder->records.back().message, "启动安装程序失败：held");
    // Once it has ended, another may start.
    Status again = fail("");
    for (auto until = Clock::now() + 5s; Clock::now() < until; std::this_thread::sleep_for(10ms)) {
        recorder = std::make_shared<Recorder>();
        InstallEnv next = env();  // reports to the new recorder
        next.launch = held.launch;
        again = start_install_update(url, sha256_hex(installer), "2.0", signature, next);
        if (again) break;
    }
    EXPECT_TRUE(again);
    ASSERT_TRUE(recorder->wait_end(30s));
}

TEST_F(Install, EveryFailureEndsWithOneErrorAndRunsNothing) {
    const std::string elf_1023 = "\x7F" "ELF" + std::string(1019, '\0');
    const std::string elf_1024 = elf_1023 + '\0';
    const std::string dos = "MZ" + std::string(4000, '\x90');
    const std::string refused =
        "https://127.0.0.1:" + std::to_string(test::closed_port()) + "/setup";
    const struct {
        const char* name;
        std::string url;
        std::string sha256;
        bool unwritable;
        std::vector<std::string> stages;
        std::string error;
    } cases[] = {
        {"wrong digest", serve("a", installer), sha256_hex("something else"), false,
         {"downloading 5", "verifying 80"},
         "安装包 SHA256 与版本清单不一致，已取消安装（文件可能被篡改）"},
        {"1023 bytes", serve("b", elf_1023), sha256_hex(elf_1023), false,
         {"downloading 5", "verifying 80"}, "下载内容不是有效的 Linux 安装程序，已取消安装"},
        {"not ELF", serve("c", dos), sha256_hex(dos), false, {"downloading 5", "verifying 80"},
         "下载内容不是有效的 Linux 安装程序，已取消安装"},
        {"404", server.https("/file/missing"), sha256_hex(""), false, {"downloading 5"},
         "下载失败：HTTP 404"},
        {"empty", serve("d", ""), sha256_hex(""), false, {"downloading 5"},
         "下载失败：下载内容为空"},
        // Cut off midway: not a digest problem.
        {"cut off", server.https("/cut/5000"), sha256_hex(installer), false, {"downloading 5"},
         "下载不完整：只收到 5000 / 10000 字节，已取消安装（请重试）"},
        // An error page served with status 200 in the installer's place.
        {"web page", serve("g", "<!DOCTYPE html><html><body>出错了</body></html>"),
         sha256_hex(installer), false, {"downloading 5", "verifying 80"},
         "下载到的是网页或文本，不是安装包，已取消安装（请稍后重试）"},
        // The installer only ever comes from the site itself.
        {"moved away", server.https("/redirect/" + test::base64url(server.http("/file/a"))),
         sha256_hex(installer), false, {"downloading 5"},
         "下载失败：服务器把请求重定向到其他站点 127.0.0.1:" +
             server.http("").substr(server.http("").rfind(':') + 1) + "，已拒绝"},
        {"refused", refused, sha256_hex(""), false, {"downloading 5"}, "下载失败：" + kSendFailed},
        {"untrusted", server.untrusted("/file/a"), sha256_hex(installer), false,
         {"downloading 5"}, "下载失败：" + kSendFailed},
        {"unwritable", serve("e", installer), sha256_hex(installer), true,
         {"downloading 5", "verifying 80"}, "安装包保存失败：Not a directory"},
        // Long enough and ELF-signed, so it is saved, but the system cannot run it.
        {"not runnable", serve("f", elf_1024), sha256_hex(elf_1024), false,
         {"downloading 5", "verifying 80", "launching 95"}, "启动安装程序失败：Exec format error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorder = std::make_shared<Recorder>();
        InstallEnv e = env();
        if (c.unwritable) {
            std::ofstream(dir / "plain-file") << "x";
            e.directory = [d = dir]() -> Result<std::filesystem::path> {
                return d / "plain-file";
            };
        }
        // Signed as the manifest says, so only what the case breaks fails.
        run_install({c.url, c.sha256, "2.0",
                     net::ed25519_sign(test_key(), signed_message("2.0", c.sha256)).value()},
                    e);

        auto stages = c.stages;
        stages.push_back("error 0");
        EXPECT_EQ(recorder->stages(), stages);
        EXPECT_EQ(recorder->records.back().message, c.error);
        EXPECT_FALSE(recorder->exit_requested);
        EXPECT_FALSE(std::filesystem::exists(dir / "installer-ran"));
        // Nothing reaches the disk unless it passed every check (no half-written files either).
        const bool saved = std::string(c.name) == "not runnable";
        EXPECT_EQ(std::filesystem::exists(dir / "Mewlin-2.0-setup"), saved);
        std::filesystem::remove(dir / "Mewlin-2.0-setup");
        std::filesystem::remove(dir / "plain-file");
        EXPECT_TRUE(std::filesystem::is_empty(dir)) << ::testing::PrintToString(names_in(dir));
    }
}

TEST_F(Install, ReportsDownloadProgress) {
    const std::string body(400000, 'z');
    run_install({server.https("/slow/400000"), sha256_hex(body), "2.0", sign_raw("2.0", body)},
                env());
    const auto progress = recorder->progress();
    ASSERT_GE(progress.size(), 3u);
    int last = 0;
    for (const auto& p : progress) {
        EXPECT_GE(p.percent, last);
        EXPECT_LE(p.percent, 80);
        last = p.percent;
    }
    EXPECT_EQ(progress.back().message, "正在下载：0.4 MB / 0.4 MB（100%）");
    EXPECT_EQ(progress.back().percent, 80);
    // Throttled: ten parts 150 ms apart give a handful of reports, not one per read.
    EXPECT_LE(progress.size(), 12u);
    EXPECT_EQ(recorder->records.back().message, "下载内容不是有效的 Linux 安装程序，已取消安装");
}

TEST_F(Install, CancelStopsTheDownloadAndLeavesNothing) {
    EXPECT_EQ(cancel_install_update().error(), "当前没有正在下载的更新");
    const std::string body(400000, 'z');
    ASSERT_TRUE(start_install_update(server.https("/slow/400000"), sha256_hex(body), "2.0",
                                     sign("2.0", body), env()));
    for (auto until = Clock::now() + 10s; recorder->progress().empty() && Clock::now() < until;)
        std::this_thread::sleep_for(10ms);
    ASSERT_FALSE(recorder->progress().empty());
    ASSERT_TRUE(cancel_install_update());
    ASSERT_TRUE(recorder->wait_end(5s));
    EXPECT_EQ(recorder->records.back().stage, "cancelled");
    EXPECT_EQ(recorder->records.back().message, "已取消下载，没有留下任何文件");
    EXPECT_LT(recorder->progress().back().percent, 80) << "it stopped midway";
    EXPECT_FALSE(recorder->exit_requested);
    EXPECT_TRUE(std::filesystem::is_empty(dir)) << ::testing::PrintToString(names_in(dir));
    // The guard is free again.
    Status idle = {};
    for (auto until = Clock::now() + 5s; Clock::now() < until; std::this_thread::sleep_for(10ms)) {
        idle = cancel_install_update();
        if (!idle) break;
    }
    EXPECT_EQ(idle.error(), "当前没有正在下载的更新");
}

TEST(InstallRequest, IsCheckedBeforeAnyWorkStarts) {
    const std::string base = "https://a.example";
    const std::string digest(64, 'a');
    const struct {
        std::string url, sha256, version;
        std::string error;  // empty: accepted
        InstallRequest want;
    } cases[] = {
        {" https://a.example/d/setup \r\n", upper(std::string(64, 'c')), "v1.9.0", "",
         {"https://a.example/d/setup", std::string(64, 'c'), "v1.9.0", ""}},
        {"\u3000https://a.example/x\u00A0", " " + digest + "\t", "1 .2/3", "",
         {"https://a.example/x", digest, "1.23", ""}},
        {"https://a.example/x", digest, std::string(40, '7'), "",
         {"https://a.example/x", digest, std::string(32, '7'), ""}},
        {"https://a.example/x", digest, "../喵/x_y-z", "", {"https://a.example/x", digest, "..x_y-z", ""}},
        // Only the site itself, followed by "/".
        {"https://a.example.evil.net/x", digest, "2", "更新地址不是官方站点，已拒绝下载", {}},
        {"https://a.example@evil.net/x", digest, "2", "更新地址不是官方站点，已拒绝下载", {}},
        {"https://a.example", digest, "2", "更新地址不是官方站点，已拒绝下载", {}},
        {"http://a.example/x", digest, "2", "更新地址不是官方站点，已拒绝下载", {}},
        {"https://b.example/x", digest, "2", "更新地址不是官方站点，已拒绝下载", {}},
        {"", "", "", "更新地址不是官方站点，已拒绝下载", {}},
        {"https://a.example/x", digest, "   ", "版本号不合法", {}},
        {"https://a.example/x", digest, "版本", "版本号不合法", {}},
        {"https://a.example/x", "", "   ", "版本号不合法", {}},
        {"https://a.example/x", std::string(63, 'a'), "2", "版本清单里的 SHA256 格式不合法，已取消安装", {}},
        {"https://a.example/x", std::string(65, 'a'), "2", "版本清单里的 SHA256 格式不合法，已取消安装", {}},
        {"https://a.example/x", std::string(63, 'a') + "g", "2", "版本清单里的 SHA256 格式不合法，已取消安装", {}},
        // Without a digest nothing could be checked: refused rather than run unchecked.
        {"https://a.example/x", "", "2", "版本清单缺少 SHA256，已取消安装", {}},
        {"https://a.example/x", " \n", "2", "版本清单缺少 SHA256，已取消安装", {}},
    };
    for (const auto& c : cases) {
        // A build without the publisher's key does not look at the signature.
        auto got = validate_install(c.url, c.sha256, c.version, "not base64!", base, false);
        if (c.error.empty()) {
            ASSERT_TRUE(got) << c.url << ": " << got.error();
            EXPECT_EQ(*got, c.want);
        } else {
            EXPECT_EQ(got.error(), c.error) << c.url << " / " << c.sha256 << " / " << c.version;
        }
    }
}

// With the key, the signature must be there and be 64 bytes in standard, canonical base64.
TEST(InstallRequest, ASigningBuildWantsAWellFormedSignature) {
    const std::string digest(64, 'a');
    std::string raw(64, '\0');
    for (std::size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<char>(i * 37 + 251);
    const std::string text = encode_base64(raw);
    ASSERT_EQ(text.size(), 88u);
    std::string url_safe = text;
    std::ranges::replace(url_safe, '+', '-');
    std::ranges::replace(url_safe, '/', '_');
    ASSERT_NE(url_safe, text);
    std::string stray_bits = text;
    stray_bits[85] = stray_bits[85] == 'B' ? 'C' : 'B';  // the last digit's low bits set
    const std::string bad = "版本清单里的签名格式不合法，已拒绝安装";
    const struct {
        std::string signature;
        std::string error;
    } cases[] = {
        {text, ""},
        {" " + text + "\r\n", ""},
        {"", "更新包缺少签名，已拒绝安装"},
        {" \n", "更新包缺少签名，已拒绝安装"},
        {text.substr(0, 86), bad},                      // padding left off
        {url_safe, bad},
        {stray_bits, bad},
        {text.substr(0, 40) + " " + text.substr(40), bad},
        {encode_base64(raw.substr(1)), bad},            // 63 bytes
        {encode_base64(raw + "x"), bad},                // 65 bytes
        {"喵", bad},
    };
    for (const auto& c : cases) {
        auto got = validate_install("https://a.example/x", digest, "2", c.signature,
                                    "https://a.example", true);
        if (c.error.empty()) {
            ASSERT_TRUE(got) << c.signature << ": " << got.error();
            EXPECT_EQ(got->signature, raw);
        } else {
            ASSERT_FALSE(got) << c.signature;
            EXPECT_EQ(got.error(), c.error) << c.signature;
        }
    }
}

TEST(InstallRequest, ARefusalStartsNoWorker) {
    bool reported = false;
    InstallEnv env;
    env.site_base = "https://a.example";
    env.report = [&](const InstallProgress&) { reported = true; };
    EXPECT_EQ(start_install_update("https://b.example/x", std::string(64, 'a'), "2", "", env).error(),
              "更新地址不是官方站点，已拒绝下载");
    env.public_key = std::string(32, 'k');
    EXPECT_EQ(start_install_update("https://a.example/x", std::string(64, 'a'), "2", "", env).error(),
              "更新包缺少签名，已拒绝安装");
    EXPECT_FALSE(reported);
}

TEST(InstallProgress, JsonKeysInOrder) {
    EXPECT_EQ(to_json({"error", "下载失败：HTTP 404", 0}),
              R"({"stage":"error","message":"下载失败：HTTP 404","percent":0})");
    EXPECT_EQ(to_json({"done", "x", 100}), R"({"stage":"done","message":"x","percent":100})");
}

TEST(Sha256, MatchesKnownDigests) {
    EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// The per-user temporary directory is ours alone: made private, never a link elsewhere.
TEST(PrivateTempDir, IsMadePrivateAndNeverFollowsALink) {
    std::string path = (std::filesystem::temp_directory_path() / "mewlin-cache-XXXXXX").string();
    ASSERT_TRUE(::mkdtemp(path.data()));
    const std::filesystem::path cache = path;
    ASSERT_EQ(::setenv("XDG_CACHE_HOME", path.c_str(), 1), 0);
    const auto dir = cache / "mewlin";

    std::filesystem::create_directory(cache / "elsewhere");
    std::filesystem::create_directory_symlink(cache / "elsewhere", dir);
    EXPECT_FALSE(private_temp_dir());
    std::filesystem::remove(dir);

    std::filesystem::create_directory(dir);
    std::filesystem::permissions(dir, std::filesystem::perms(0777));
    EXPECT_EQ(private_temp_dir().value(), dir);
    struct stat st {};
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    std::filesystem::remove(dir);
    EXPECT_EQ(private_temp_dir().value(), dir);
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    std::filesystem::remove_all(cache);
}

}  // namespace
}  // namespace mewlin::update
