#include "net/url.hpp"

#include <gtest/gtest.h>

namespace mewlin::net {
namespace {

TEST(SplitUrl, SplitsSchemeHostPortAndPath) {
    const struct {
        const char* url;
        HttpTarget want;
    } cases[] = {
        {"https://a.example", {true, "a.example", 443, "/"}},
        {"http://a.example", {false, "a.example", 80, "/"}},
        {"https://h:8443/p/q?x=1&y=/z", {true, "h", 8443, "/p/q?x=1&y=/z"}},
        {"http://h:65535", {false, "h", 65535, "/"}},
        {"http://h:0/", {false, "h", 0, "/"}},
        // An empty port is the scheme's (RFC 3986).
        {"http://h:/x", {false, "h", 80, "/x"}},
        // IPv6 literals keep their brackets; the port is outside them.
        {"https://[::1]/api", {true, "[::1]", 443, "/api"}},
        {"http://[::1]:8080/x", {false, "[::1]", 8080, "/x"}},
        {"https://[fe80::1%25eth0]/", {true, "[fe80::1%25eth0]", 443, "/"}},
        // A query straight after the host asks for "/"; a colon in the path is no port.
        {"https://host?x=1", {true, "host", 443, "/?x=1"}},
        {"https://h/a:b", {true, "h", 443, "/a:b"}},
        // The fragment stays with the client; path and query are kept as written.
        {"https://h/p?q=1#part", {true, "h", 443, "/p?q=1"}},
        {"https://h#part", {true, "h", 443, "/"}},
        {"https://h/a/../b%2F?y=%41", {true, "h", 443, "/a/../b%2F?y=%41"}},
    };
    for (const auto& c : cases) {
        auto got = split_url(c.url);
        ASSERT_TRUE(got) << c.url << ": " << got.error();
        EXPECT_EQ(*got, c.want) << c.url;
    }
}

TEST(SplitUrl, RefusesWithTheTextOfTheFault) {
    const struct {
        const char* url;
        const char* error;
    } cases[] = {
        {"HTTPS://h/", "地址必须以 http:// 或 https:// 开头"},
        {"Http://h/", "地址必须以 http:// 或 https:// 开头"},
        {"ftp://h/", "地址必须以 http:// 或 https:// 开头"},
        {"https:/", "地址必须以 http:// 或 https:// 开头"},
        {" https://h/", "地址必须以 http:// 或 https:// 开头"},
        {"", "地址必须以 http:// 或 https:// 开头"},
        {"http://h:+81/x", "端口不合法"},
        {"http://h:-1/x", "端口不合法"},
        {"http://h:65536/", "端口不合法"},
        {"http://h:99999999999999999999/", "端口不合法"},
        {"http://h:8a/", "端口不合法"},
        {"http://:80/x", "地址缺少主机名"},
        {"https:///x", "地址缺少主机名"},
        {"http://", "地址缺少主机名"},
        // A user name is the old disguise of a host: official.example@elsewhere.
        {"https://user@host/x", "地址不能包含用户名或密码"},
        {"https://a.example:pw@elsewhere.example/", "地址不能包含用户名或密码"},
        {"https://h/%zz", "地址格式不合法"},
        {"https://[::1/", "地址格式不合法"},
    };
    for (const auto& c : cases) {
        auto got = split_url(c.url);
        ASSERT_FALSE(got) << c.url;
        EXPECT_EQ(got.error(), c.error) << c.url;
    }
    using namespace std::string_view_literals;
    EXPECT_EQ(split_url("https://h/\0x"sv).error(), "地址格式不合法");
}

}  // namespace
}  // namespace mewlin::net
