#include "input/window_logical.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/sim/sim_window_system.hpp"

namespace mewlin::input {
namespace {

using platform::Point;
using platform::Rect;

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

TEST(ToWindowLogical, DividesByTheWindowScaleAndRoundsHalvesAwayFromZero) {
    const struct {
        const char* name;
        Rect rect;
        unsigned dpi;
        Point screen;
        Point logical;
    } cases[] = {
        {"150 %", {1000, 200, 1690, 740}, 144, {1301, 200}, {201, 0}},
        {"left of the window", {1000, 200, 1690, 740}, 144, {700, 50}, {-200, -100}},
        {"just left", {1000, 200, 1690, 740}, 144, {999, 199}, {-1, -1}},
        {"halves", {0, 0, 10, 10}, 192, {3, -3}, {2, -2}},
        {"negative monitor", {-1920, -100, -1000, 500}, 96, {-1900, 0}, {20, 100}},
        {"DPI 0 floors the scale at 0.1", {1000, 500, 1460, 860}, 0, {1007, 499}, {70, -10}},
        {"saturates", {0, 0, 10, 10}, 0, {300000000, -300000000}, {kMax, kMin}},
        {"2^31 - 1 is 2^31 in float", {0, 0, 10, 10}, 96, {kMax, kMin}, {kMax, kMin}},
        {"whole int32 span", {kMin, kMax, 0, kMax}, 96, {kMax, kMin}, {kMax, kMin}},
    };
    for (const auto& c : cases) {
        platform::sim::SimWindowSystem windows;
        windows.windows[7] = {c.rect, c.dpi};
        EXPECT_EQ(to_window_logical(c.screen, 7, windows), c.logical) << c.name;
    }
}

TEST(ToWindowLogical, IsOriginWithoutAMainWindowOrItsRectangle) {
    platform::sim::SimWindowSystem windows;
    windows.windows[7] = {std::nullopt, 96};
    EXPECT_EQ(to_window_logical({500, 500}, 0, windows), (Point{0, 0}));
    EXPECT_EQ(to_window_logical({500, 500}, 7, windows), (Point{0, 0}));
}

TEST(ToWindowLogical, NotANumberGivesZero) {
    EXPECT_EQ(logical_coordinate(5, std::nanf("")), 0);
}

}  // namespace
}  // namespace mewlin::input
