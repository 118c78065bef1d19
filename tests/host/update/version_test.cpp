#include "update/version.hpp"

#include <gtest/gtest.h>

namespace mewlin::update {
namespace {

using Numbers = std::vector<std::uint64_t>;

TEST(VersionNumbers, ReadsEveryRunOfDigits) {
    const std::pair<const char*, Numbers> cases[] = {
        {"1.8.1", {1, 8, 1}},
        {"v1.8.1", {1, 8, 1}},
        {"vv2", {2}},
        {"V1.2", {1, 2}},  // only lower-case v is a prefix; V is a separator anyway
        {"1.8.1-beta.2", {1, 8, 1, 2}},
        {"1..10", {1, 10}},
        {"abc", {}},
        {"", {}},
        {"007", {7}},
        {"18446744073709551615", {18446744073709551615u}},
        {"18446744073709551616.3", {0, 3}},  // too large for 64 bits
        {"１.2", {2}},                        // full-width digits are not digits
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(version_numbers(text), want) << text;
}

TEST(VersionIsOlder, ComparesNumbersPositionByPosition) {
    const struct {
        Numbers a, b;
        bool older;
    } cases[] = {
        {{1, 8, 1}, {1, 8, 1}, false}, {{1, 8, 1}, {1, 8, 1, 1}, true}, {{1, 8, 1}, {1, 9}, true},
        {{1, 9}, {1, 10, 0}, true},    {{1, 8, 1}, {2}, true},          {{1, 8, 1}, {1, 8}, false},
        {{1, 8, 1}, {1, 7, 99}, false}, {{1, 8, 0}, {1, 8}, false},     {{}, {}, false},
        {{1, 8, 1}, {}, false},        {{}, {0, 0, 1}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(version_is_older(c.a, c.b), c.older)
            << ::testing::PrintToString(c.a) << " < " << ::testing::PrintToString(c.b);
}

}  // namespace
}  // namespace mewlin::update
