#include "net/http.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "loopback_server.hpp"
#include "net/fetch.hpp"

namespace mewlin::net {
namespace {

using test::LoopbackServer;

const std::string kSendFailed = "发送请求失败（网络不可达或 TLS 校验未通过）";
const std::string kNoResponse = "接收服务器响应失败";

LoopbackServer& server() {
    return LoopbackServer::shared();
}

Result<HttpResponse> get(const std::string& url, std::uint64_t limit = 1 << 20) {
    return http_request(url, "GET", limit, server().trust());
}

TEST(HttpRequest, SendsThePathQueryAndUserAgentUnchanged) {
    for (const std::string& url : {server().http("/echo/a/b?x=1&y=%41"),
                                   server().https("/echo/a/b?x=1&y=%41")}) {
        auto got = get(url);
        ASSERT_TRUE(got) << url << ": " << got.error();
        EXPECT_EQ(got->status, 200);
        const auto echo = nlohmann::json::parse(got->body);
        EXPECT_EQ(echo["method"], "GET");
        EXPECT_EQ(echo["url"], "/echo/a/b?x=1&y=%41");
        EXPECT_EQ(echo["ua"], "Mewlin/1.6 (WinHTTP)");
    }
}

// Bytes that could end the request line are escaped, so a path cannot add a header.
TEST(HttpRequest, EscapesControlBytesInThePath) {
    auto got = get(server().http("/echo/a b?c=\r\nX-Injected: 1"));
    ASSERT_TRUE(got) << got.error();
    std::string url = nlohmann::json::parse(got->body)["url"];
    for (char& c : url) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(url, "/echo/a%20b?c=%0d%0ax-injected:%201");
}

TEST(HttpRequest, AnyStatusIsAResult) {
    auto got = get(server().https("/nothing-here"));
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(got->status, 404);
    EXPECT_EQ(got->body, "not found");
}

TEST(HttpRequest, BodyLimitIsInclusive) {
    const struct {
        int size;
        std::uint64_t limit;
        bool ok;
    } cases[] = {{100, 100, true}, {100, 99, false}, {0, 0, true}, {200000, 50000, false},
                 {200000, 200000, true}};
    for (const auto& c : cases) {
        auto got = get(server().http("/bytes/" + std::to_string(c.size)), c.limit);
        if (c.ok) {
            ASSERT_TRUE(got) << c.size << "/" << c.limit << ": " << got.error();
            EXPECT_EQ(got->body, std::string(static_cast<std::size_t>(c.size), 'x'));
        } else {
            EXPECT_EQ(got.error(), "响应体超过上限 " + std::to_string(c.limit) + " 字节");
        }
    }
}

TEST(HttpRequest, ABodyCutOffIsReturnedAsReceived) {
    auto got = get(server().http("/cut/30000"));
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(got->status, 200);
    EXPECT_EQ(got->body, std::string(30000, 'y'));
}

TEST(HttpRequest, FailuresBecomeOneText) {
    const std::string refused = "http://127.0.0.1:" + std::to_string(test::closed_port()) + "/";
    const struct {
        std::string url;
        std::string method;
        HttpOptions options;
        std::string error;
    } cases[] = {
        {refused, "GET", server().trust(), kSendFailed},
        // A certificate nobody vouches for, and our own CA's when it is not trusted: both are
        // refused, verification is never relaxed.
        {server().untrusted("/echo"), "GET", server().trust(), kSendFailed},
        {server().https("/echo"), "GET", HttpOptions(), kSendFailed},
        {server().http("/echo"), "NO SUCH", HttpOptions(), "无法创建 HTTP 请求"},
        {server().http("/echo"), "", HttpOptions(), "无法创建 HTTP 请求"},
        // A user name before another host is refused, never sent to either.
        {"http://127.0.0.1@localhost:1/", "GET", HttpOptions(), "地址不能包含用户名或密码"},
        {"https//x", "GET", HttpOptions(), "地址必须以 http:// 或 https:// 开头"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(http_request(c.url, c.method, 1000, c.options).error(), c.error) << c.url;
}

TEST(HttpRequest, FollowsRedirectsOnlyWithinTheSite) {
    const auto redirect = [](const std::string& origin, const std::string& to) {
        return origin + "/redirect/" + test::base64url(to);
    };
    const std::string https_origin = server().https("");
    const std::string http_origin = server().http("");
    const std::string body = LoopbackServer::answer(200, "followed");

    // Same scheme, host and port: followed.
    for (const std::string& origin : {https_origin, http_origin}) {
        auto got = get(redirect(origin, origin + body));
        ASSERT_TRUE(got) << origin << ": " << got.error();
        EXPECT_EQ(got->status, 200);
        EXPECT_EQ(got->body, "followed");
    }
    // Another port or scheme (a step down to http, or up from it) or host: refused.
    const auto elsewhere = [](int port) {
        return "服务器把请求重定向到其他站点 " + std::string("127.0.0.1:") + std::to_string(port) +
               "，已拒绝";
    };
    const int http_port = std::stoi(http_origin.substr(http_origin.rfind(':') + 1));
    const int https_port = std::stoi(https_origin.substr(https_origin.rfind(':') + 1));
    const struct {
        std::string url, error;
    } refused[] = {
        {redirect(https_origin, http_origin + body), elsewhere(http_port)},
        {redirect(http_origin, https_origin + body), elsewhere(https_port)},
        {redirect(https_origin, "https://localhost:" + std::to_string(https_port) + body),
         "服务器把请求重定向到其他站点 localhost:" + std::to_string(https_port) + "，已拒绝"},
    };
    for (const auto& c : refused) {
        auto got = get(c.url);
        ASSERT_FALSE(got) << c.url << " was followed";
        EXPECT_EQ(got.error(), c.error) << c.url;
    }

    // A chain that never ends is given up.
    std::string chain = https_origin + body;
    for (int i = 0; i <= kMaxRedirects; ++i) chain = redirect(https_origin, chain);
    EXPECT_EQ(get(chain).error(), kNoResponse);
}

// The body's progress comes while it arrives, with the announced size; a cut-off body says
// how much was announced; a cancel ends the exchange at once.
TEST(HttpRequest, ReportsProgressSizeAndCancels) {
    std::vector<std::pair<std::uint64_t, std::int64_t>> seen;
    HttpWatch watch;
    watch.progress = [&](std::uint64_t got, std::int64_t total) { seen.emplace_back(got, total); };
    auto whole = http_request(server().https("/bytes/300000"), "GET", 1 << 20, server().trust(), watch);
    ASSERT_TRUE(whole) << whole.error();
    EXPECT_EQ(whole->expected_size, 300000);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), (std::pair<std::uint64_t, std::int64_t>{300000, 300000}));

    auto cut = get(server().https("/cut/5000"));
    ASSERT_TRUE(cut) << cut.error();
    EXPECT_EQ(cut->body.size(), 5000u);
    EXPECT_EQ(cut->expected_size, 10000);

    // The silent port never answers: only the cancel ends this one.
    std::atomic<bool> cancel{false};
    HttpWatch stopper;
    stopper.cancelled = [&] { return cancel.load(); };
    const auto started = std::chrono::steady_clock::now();
    std::thread later([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        cancel = true;
    });
    auto stopped = http_request(server().silent("/x"), "GET", 1000, {}, stopper);
    later.join();
    EXPECT_EQ(stopped.error(), "已取消");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
}

// A server that sends a byte now and then is never silent for long: the bound on the whole
// request ends it, in the helper, and in this program when a helper does not end by itself.
TEST(HttpRequest, TheWholeRequestHasABound) {
    HttpOptions bounded = server().trust();
    bounded.total_timeout_ms = 1000;
    // 30 bytes, one every 200 ms: 6 s without a silence of 8 s.
    for (const std::string& url : {server().http("/trickle/30"), server().https("/trickle/30")}) {
        auto trickled = http_request(url, "GET", 1000, bounded);
        ASSERT_FALSE(trickled) << url << " was read whole";
        EXPECT_EQ(trickled.error(), kNoResponse) << url;
    }

    // A helper that would answer only after its bound and the grace have passed.
    const auto late = std::filesystem::temp_directory_path() /
                      ("mewlin-late-helper-" + std::to_string(::getpid()));
    std::ofstream(late) << "#!/bin/sh\nsleep 5\nprintf 'ok 200 2\\nhi'\n";
    ::chmod(late.c_str(), 0755);
    set_fetch_helper(late);
    auto got = http_request(server().http("/echo"), "GET", 1000, bounded);
    set_fetch_helper(MEWLIN_FETCH_HELPER);
    std::filesystem::remove(late);
    ASSERT_FALSE(got) << "the late answer was taken";
    EXPECT_EQ(got.error(), kNoResponse);
}

// The program's end: a request under way ends at once, and none starts afterwards. In a
// process of its own, since nothing can be fetched there afterwards.
TEST(HttpRequestDeathTest, StoppingEndsEveryRequestAndRefusesNewOnes) {
    GTEST_FLAG_SET(death_test_style, "fast");
    const std::string silent = server().silent("/");  // answers nothing for 8 s
    const std::string echo = server().http("/echo");
    EXPECT_EXIT(
        {
            std::thread stopper([] {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                stop_requests();
            });
            auto running = http_request(silent, "GET", 1000);
            stopper.join();
            auto later = http_request(echo, "GET", 1000);
            std::fprintf(stderr, "running: %s, later: %s\n",
                         running ? "answer" : running.error().c_str(),
                         later ? "answer" : later.error().c_str());
            // Not exit(): the shared server's destructor would end it for the parent too.
            std::fflush(stderr);
            ::_exit(0);
        },
        ::testing::ExitedWithCode(0), "running: 已取消, later: 已取消");
}

TEST(HttpRequestText, ReplacesInvalidUtf8) {
    auto got = http_request_text(
        server().https(LoopbackServer::answer(200, "\xE5\x96\xB5 a\xFF" "b\xE5\x96")),
        "GET", server().trust());
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(got->status, 200);
    EXPECT_EQ(got->text, "\xE5\x96\xB5 a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
}

// Half a manifest is no manifest: where http_request returns what came, the text fails.
TEST(HttpRequestText, ABodyShorterThanAnnouncedIsAFailure) {
    auto cut = http_request_text(server().http("/cut/3000"), "GET");
    ASSERT_FALSE(cut) << "half a body was taken";
    EXPECT_EQ(cut.error(), kNoResponse);
    auto whole = http_request_text(server().http("/bytes/3000"), "GET");
    ASSERT_TRUE(whole) << whole.error();
    EXPECT_EQ(whole->text.size(), 3000u);
}

TEST(Utf8Lossy, OneReplacementPerInvalidSequence) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain 喵", "plain 喵"},
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},          // overlong: two bad bytes
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
        {"\xF0\x9F\x98", "\xEF\xBF\xBD"},                  // cut short: one
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // past U+10FFFF
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(utf8_lossy(in), want);
}

// The one slow case: a server that takes the connection and never answers is given up after
// the silence time-out.
TEST(HttpRequest, SilenceIsGivenUp) {
    EXPECT_EQ(get(server().silent("/")).error(), kNoResponse);
}


// The exchange runs in the helper process; a helper that cannot start, dies or answers
// nothing is a failure with a text, never a result.
TEST(HttpRequest, AHelperThatFailsIsAFailure) {
    const struct {
        const char* helper;
        std::string text;
    } cases[] = {
        {"/nonexistent/mewlin-fetch", "无法初始化 WinHTTP 会话"},
        {"/bin/false", kNoResponse},
        {"/bin/true", kNoResponse},
    };
    for (const auto& c : cases) {
        set_fetch_helper(c.helper);
        auto got = get(server().http("/echo/x"));
        ASSERT_FALSE(got) << c.helper;
        EXPECT_EQ(got.error(), c.text) << c.helper;
    }
    set_fetch_helper(MEWLIN_FETCH_HELPER);
    EXPECT_TRUE(get(server().http("/echo/x")));
}

// A helper that ended before reading its request: the write fails and this program goes on.
TEST(FetchWire, AWriteToAGoneReaderFailsWithoutEndingTheProgram) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);
    EXPECT_FALSE(write_fd(fds[1], "request"));
    ::close(fds[1]);
    sigset_t pending;
    sigpending(&pending);
    EXPECT_NE(sigismember(&pending, SIGPIPE), 1) << "the write's signal is left pending";
}

TEST(FetchWire, RequestsCarryEveryByte) {
    const FetchRequest request{std::string("https://a.example/x:1\0\n5:y", 26), "GET", 268435456,
                               HttpOptions{"/tmp/ca:1.pem", 1800000}, true};
    auto back = decode_fetch_request(encode_fetch_request(request));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->url, request.url);
    EXPECT_EQ(back->method, "GET");
    EXPECT_EQ(back->body_limit, 268435456u);
    EXPECT_EQ(back->options.trusted_ca_file, "/tmp/ca:1.pem");
    EXPECT_EQ(back->options.total_timeout_ms, 1800000);
    EXPECT_TRUE(back->progress);
    ASSERT_TRUE(decode_fetch_request("1:a1:b1:00:1:05:30000"));
    for (const std::string bad :
         {"", "3:abc", "4:abc", "x:a1:b1:01:1:05:30000", "1:a1:b1:x0:1:05:30000",
          "1:a1:b1:00:1:05:30000extra", "1:a1:b1:00:1:25:30000", "1:a1:b1:00:1:0",
          "1:a1:b1:00:1:01:0", "1:a1:b1:00:1:02:-1", "1:a1:b1:00:1:01:x"})
        EXPECT_FALSE(decode_fetch_request(bad)) << bad;
}

TEST(FetchWire, AnswersAreReadOrRefusedWhole) {
    const std::string broken = "cut";
    const struct {
        std::string bytes;
        std::optional<std::pair<int, std::string>> result;  // status and body
        std::string error;
    } cases[] = {
        {std::string("ok 200 5\nbo\0dy", 14), std::pair{200, std::string("bo\0dy", 5)}, ""},
        {"ok 404\n", std::pair{404, std::string()}, ""},
        {"error\n无法连接服务器 a:1", std::nullopt, "无法连接服务器 a:1"},
        {"error\n", std::nullopt, broken},
        {"ok 200", std::nullopt, broken},
        {"ok 2x0\nbody", std::nullopt, broken},
        {"ok 70000\n", std::nullopt, broken},
        {"ok 200 x\n", std::nullopt, broken},
        {"ok 200 -2\n", std::nullopt, broken},
        {"", std::nullopt, broken},
    };
    for (const auto& c : cases) {
        auto got = decode_fetch_answer(c.bytes, broken);
        if (c.result) {
            ASSERT_TRUE(got) << c.bytes;
            EXPECT_EQ(got->status, c.result->first);
            EXPECT_EQ(got->body, c.result->second);
        } else {
            ASSERT_FALSE(got) << c.bytes;
            EXPECT_EQ(got.error(), c.error);
        }
    }
}

}  // namespace
}  // namespace mewlin::net
