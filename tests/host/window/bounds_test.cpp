#include "window/bounds.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace mewlin::window {
namespace {

using platform::Point;
using platform::Rect;
using platform::Size;

TEST(LogicalBounds, TheWorkedExampleAt150Percent) {
    const WindowBounds b = logical_bounds({1500, 300}, {690, 540}, Rect{0, 0, 2560, 1392}, 1.5);
    EXPECT_EQ(to_json(b), R"({"x":1000,"y":200,"width":460,"height":360,"area_x":0,"area_y":0,)"
                          R"("area_w":1707,"area_h":928,"scale":1.5})");
}

TEST(LogicalBounds, RoundsHalvesAwayFromZero) {
    const struct {
        Point pos;
        Size size;
        double scale;
        std::int32_t x;
        std::uint32_t width;
    } cases[] = {
        {{0, 0}, {691, 0}, 1.5, 0, 461},     {{0, 0}, {689, 0}, 1.5, 0, 459},
        {{-1500, 0}, {0, 0}, 1.5, -1000, 0}, {{-3, 0}, {3, 0}, 2.0, -2, 2},
        {{-1, 0}, {1, 0}, 2.0, -1, 1},       {{-2561, 0}, {1, 0}, 1.25, -2049, 1},
    };
    for (const auto& c : cases) {
        const WindowBounds b = logical_bounds(c.pos, c.size, std::nullopt, c.scale);
        EXPECT_EQ(b.x, c.x) << c.pos.x << " at " << c.scale;
        EXPECT_EQ(b.width, c.width) << c.size.width << " at " << c.scale;
    }
}

TEST(LogicalBounds, NoMonitorGivesAZeroWorkArea) {
    const WindowBounds b = logical_bounds({-400, 30}, {460, 360}, std::nullopt, 1.0);
    EXPECT_EQ(to_json(b), R"({"x":-400,"y":30,"width":460,"height":360,"area_x":0,"area_y":0,)"
                          R"("area_w":0,"area_h":0,"scale":1.0})");
}

TEST(LogicalBounds, ClampsToTheFieldRanges) {
    const WindowBounds tiny = logical_bounds({5, -5}, {5, 0}, Rect{0, 0, -10, 10}, 1e-9);
    EXPECT_EQ(tiny.x, std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(tiny.y, std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(tiny.width, std::numeric_limits<std::uint32_t>::max());
    EXPECT_EQ(tiny.area_w, 0u) << "a negative size clamps to 0";

    const WindowBounds nan = logical_bounds({5, 5}, {5, 5}, Rect{1, 1, 9, 9}, std::nan(""));
    EXPECT_EQ(to_json(nan), R"({"x":0,"y":0,"width":0,"height":0,"area_x":0,"area_y":0,)"
                            R"("area_w":0,"area_h":0,"scale":null})");
}

}  // namespace
}  // namespace mewlin::window
