#include "window/placement.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace mewlin::window {
namespace {

using platform::Point;
using platform::Rect;

TEST(BringIntoView, MovesAWindowMostlyOffEveryMonitorIntoTheNearestWorkArea) {
    // Two monitors side by side; the panels take 40 px at the bottom of each.
    const std::vector<Rect> monitors{{0, 0, 1280, 800}, {1280, 0, 2560, 800}};
    const std::vector<Rect> areas{{0, 0, 1280, 760}, {1280, 0, 2560, 760}};
    const std::vector<Rect> left_only{monitors.front()};
    const std::vector<Rect> left_area{areas.front()};
    struct Case {
        const char* name;
        Rect window;
        std::vector<Rect> monitors;
        std::vector<Rect> areas;
        std::optional<Point> want;
    };
    const std::vector<Case> cases{
        {"inside", {100, 100, 560, 460}, monitors, areas, std::nullopt},
        {"across both monitors", {1000, 100, 1460, 460}, monitors, areas, std::nullopt},
        {"exactly half out", {-230, 100, 230, 460}, monitors, areas, std::nullopt},
        {"mostly out to the left", {-300, 100, 160, 460}, monitors, areas, Point{0, 100}},
        {"below the bottom", {600, 780, 1060, 1140}, monitors, areas, Point{600, 400}},
        // Left on a second monitor that is gone: 46 px of it show on the first.
        {"undocked", {1234, 200, 1694, 560}, left_only, left_area, Point{820, 200}},
        {"far away", {9000, -5000, 9460, -4640}, left_only, left_area, Point{820, 0}},
        {"nearest of two", {2500, 900, 2960, 1260}, monitors, areas, Point{2100, 400}},
        {"larger than the area", {-2000, 0, 1000, 2000}, left_only, left_area, Point{0, 0}},
        {"no monitors known", {5000, 0, 5460, 360}, {}, {}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bring_into_view(c.window, c.monitors, c.areas), c.want) << c.name;
}

}  // namespace
}  // namespace mewlin::window
