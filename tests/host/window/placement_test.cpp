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

TEST(MoveOntoHome, BringsTheWindowOntoTheChosenMonitorOrThePrimaryOne) {
    // DUMMY0 on the left (primary), DUMMY1 on the right; panels take 40 px at the bottom.
    const Monitor left{"DUMMY0", {0, 0, 1280, 800}, {0, 0, 1280, 760}, true};
    const Monitor right{"DUMMY1", {1280, 0, 2560, 800}, {1280, 0, 2560, 760}, false};
    const std::vector<Monitor> both{left, right};
    const std::vector<Monitor> left_only{left};
    Monitor unflagged_right = right;
    Monitor unflagged_left = left;
    unflagged_left.primary = false;
    const std::vector<Monitor> none_primary{unflagged_right, unflagged_left};
    struct Case {
        const char* name;
        std::string chosen;
        Rect window;
        std::vector<Monitor> monitors;
        std::optional<Point> want;
        std::optional<Rect> was_in = std::nullopt;
    };
    const std::vector<Case> cases{
        {"wherever the user puts it", "", {9000, 0, 9460, 360}, left_only, std::nullopt},
        {"on the chosen one", "DUMMY1", {1400, 100, 1860, 460}, both, std::nullopt},
        {"mostly on the chosen one", "DUMMY1", {1100, 100, 1560, 460}, both, std::nullopt},
        {"elsewhere: same offset there", "DUMMY1", {100, 120, 560, 480}, both, Point{1380, 120}},
        {"mostly elsewhere", "DUMMY1", {1000, 100, 1460, 460}, both, Point{2100, 100}},
        {"offset clamped inside", "DUMMY1", {900, 700, 1300, 1060}, both, Point{2160, 400}},
        {"chosen gone: onto the primary", "DUMMY1", {1500, 100, 1960, 460}, left_only,
         Point{820, 100}},
        {"chosen gone: same spot on the primary", "DUMMY1", {1500, 100, 1960, 460}, left_only,
         Point{220, 100}, right.work_area},
        {"off a gone area it never stood in", "DUMMY1", {3000, 100, 3460, 460}, left_only,
         Point{820, 100}, right.work_area},
        {"chosen gone, already on the primary", "DUMMY1", {100, 100, 560, 460}, left_only,
         std::nullopt},
        {"chosen gone, on another monitor", "HDMI-1", {1400, 100, 1860, 460}, both,
         Point{120, 100}},
        {"no primary flagged: the first", "HDMI-1", {100, 100, 560, 460}, none_primary,
         Point{1380, 100}},
        {"larger than the work area", "DUMMY1", {0, 0, 1500, 900}, both, Point{1280, 0}},
        {"no monitors known", "DUMMY1", {100, 100, 560, 460}, {}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(move_onto_home(c.window, c.chosen, c.monitors, c.was_in), c.want) << c.name;
}

}  // namespace
}  // namespace mewlin::window
