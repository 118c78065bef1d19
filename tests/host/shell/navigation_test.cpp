#include "shell/navigation.hpp"

#include <gtest/gtest.h>

namespace mewlin::shell {
namespace {

TEST(Navigation, PagesStayOnTheirOriginAndLinksLeaveForTheDesktop) {
    struct Case {
        const char* uri;
        bool new_window;
        NavigationChoice want;
    };
    using enum NavigationChoice;
    const Case cases[] = {
        {"mewlin://app/about.html", false, stay},
        {"mewlin://app/settings.html?tab=cats", false, stay},
        {"blob:mewlin://app/5f0c-uuid", false, stay},  // a page's own download link
        {"about:blank", false, stay},
        {"mewlin://app/about.html", true, refuse},  // no second window of a page
        {"mailto:hello@mewlin.example.com", false, open_outside},
        {"MAILTO:hello@mewlin.example.com", false, open_outside},
        {"https://mewlin.example.com/download", false, open_outside},
        {"http://mewlin.example.com", true, open_outside},
        {"mewlin://other/x.html", false, refuse},
        {"mewlin://app.evil/x.html", false, refuse},
        {"file:///etc/passwd", false, refuse},
        {"javascript:alert(1)", false, refuse},
        {"data:text/html,<b>x</b>", false, refuse},
        {"blob:https://elsewhere/1", false, refuse},
        {"", false, refuse},
        {"1http://x", false, refuse},
    };
    for (const Case& c : cases)
        EXPECT_EQ(navigation_choice(c.uri, "mewlin", c.new_window), c.want) << c.uri;
}

TEST(Navigation, DownloadReportCarriesTheSavedNameOrTheFailure) {
    EXPECT_EQ(download_report("a.png", "a (1).png", true, "").dump(),
              R"({"file":"a (1).png","message":"","ok":true,"suggested":"a.png"})");
    EXPECT_EQ(download_report("a.png", "", false, "文件保存失败").dump(),
              R"({"file":"","message":"文件保存失败","ok":false,"suggested":"a.png"})");
}

}  // namespace
}  // namespace mewlin::shell
