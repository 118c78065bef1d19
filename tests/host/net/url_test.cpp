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
        {"http://h:+81/", {false, "h", 81, "/"}},
        {"http://h:65535", {false, "h", 65535, "/"}},
        {"http://h:0/", {false, "h", 0, "/"}},
        // The port is after the authority's last colon, as written.
        {"http://[::1]:8080/x", {false, "[::1]", 8080, "/x"}},
        {"https://h/a:b", {true, "h", 443, "/a:b"}},
    };
    for (const auto& c : cases) {
        auto got = split_url(c.url);
        ASSERT_TRUE(got) << c.url << ": " << got.error();
        EXPECT_EQ(*got, c.want) << c.url;
    }
}

TEST(SplitUrl, RefusesWithTheTextOfTheFirstFault) {
    const struct {
        const char* url;
        const char* error;
    } cases[] = {
        {"HTTPS://h/", "地址必须以 http:// 或 https:// 开头"},
        {"ftp://h/", "地址必须以 http:// 或 https:// 开头"},
        {"https:/", "地址必须以 http:// 或 https:// 开头"},
        {"", "地址必须以 http:// 或 https:// 开头"},
        {"http://h:/x", "端口不合法"},
        {"http://h:+/x", "端口不合法"},
        {"http://h:-1/x", "端口不合法"},
        {"http://h:65536/", "端口不合法"},
        {"http://h:99999999999999999999/", "端口不合法"},
        {"http://h:8a/", "端口不合法"},
        {"http://[::1]/", "端口不合法"},
        {"http://:80/x", "地址缺少主机名"},
        {"https:///x", "地址缺少主机名"},
        {"http://", "地址缺少主机名"},
    };
    for (const auto& c : cases) EXPECT_EQ(split_url(c.url).error(), c.error) << c.url;
}

}  // namespace
}  // namespace mewlin::net
