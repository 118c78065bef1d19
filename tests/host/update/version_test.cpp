#include "update/version.hpp"

#include <gtest/gtest.h>

namespace mewlin::update {
namespace {

// Each row is older than the next; a row of two texts lists equal spellings of one version.
TEST(Version, OrdersAsSemanticVersioning) {
    const std::vector<std::vector<const char*>> ascending = {
        {"0.0.1"},
        {"1.0.0-0", "1.0-0"},
        {"1.0.0-2"},
        {"1.0.0-10"},       // numeric identifiers by value
        {"1.0.0-alpha"},    // numbers before texts
        {"1.0.0-alpha.1"},  // a longer list after the shorter one it extends
        {"1.0.0-alpha.beta"},
        {"1.0.0-beta"},
        {"1.0.0-beta.2"},
        {"1.0.0-beta.11"},
        {"1.0.0-rc.1", "1.0.0-rc.1+build.5"},
        {"1.0.0", "1", "v1.0.0", "vv1.0", "1.0.0+20250101", "01.0.0"},
        {"1.8.1"},
        {"1.8.1.1"},
        {"1.9.0-rc1"},
        {"1.9.0", "1.9"},
        {"1.10.0"},
        {"2"},
        {"18446744073709551615"},
    };
    for (std::size_t i = 0; i < ascending.size(); ++i) {
        for (std::size_t j = 0; j < ascending.size(); ++j) {
            for (const char* a : ascending[i]) {
                for (const char* b : ascending[j]) {
                    EXPECT_EQ(version_is_older(a, b), i < j) << a << " < " << b;
                    auto x = parse_version(a), y = parse_version(b);
                    ASSERT_TRUE(x && y) << a << ", " << b;
                    EXPECT_EQ(compare_versions(*x, *y) == 0, i == j) << a << " = " << b;
                }
            }
        }
    }
}

TEST(Version, RefusesWhatHasNoPlaceInTheOrder) {
    for (const char* text :
         {"", "v", "latest", "1.9.x", "1..9", "1.9.", ".1", "1.9.0-", "1.9.0-rc..1", "1.9.0-rc_1",
          "1.9.0+", "1.9.0+a..b", "1.9 beta", "V1.9", "1.9.0-beta.2-3+x+y", "18446744073709551616",
          "1.0.0-18446744073709551616", "１.2"}) {
        EXPECT_FALSE(parse_version(text)) << text;
        EXPECT_FALSE(version_is_older("1.0", text)) << text;
        EXPECT_FALSE(version_is_older(text, "9")) << text;
    }
}

}  // namespace
}  // namespace mewlin::update
