#include "window/input_shape.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace mewlin::window {
namespace {

using platform::Rect;

TEST(InputShapeRects, ReadsWholeGroupsInsideTheWindowRange) {
    EXPECT_EQ(input_shape_rects(std::vector<std::int32_t>{}), std::vector<Rect>{});
    EXPECT_EQ(input_shape_rects(std::vector<std::int32_t>{0, 0, 10, 9, 5, 6, 1, 1}),
              (std::vector<Rect>{{0, 0, 10, 9}, {5, 6, 6, 7}}));
    EXPECT_EQ(input_shape_rects(std::vector<std::int32_t>{32766, 0, 1, 32767}),
              (std::vector<Rect>{{32766, 0, 32767, 32767}}));

    const std::vector<std::vector<std::int32_t>> refused{
        {0, 0, 10},                      // not a whole group
        {0, 0, 0, 5},                    // empty
        {0, 0, 5, -1},                   // negative size
        {-1, 0, 5, 5},                   // outside the window
        {32760, 0, 8, 5},                // past the 16-bit range
        {2147483647, 0, 2147483647, 1},  // would overflow
    };
    for (const auto& flat : refused) EXPECT_FALSE(input_shape_rects(flat)) << flat.size();

    std::vector<std::int32_t> too_many;
    for (std::size_t i = 0; i <= kMaxShapeRects; ++i) too_many.insert(too_many.end(), {0, 0, 1, 1});
    EXPECT_FALSE(input_shape_rects(too_many));
    too_many.resize(too_many.size() - 4);
    EXPECT_EQ(input_shape_rects(too_many)->size(), kMaxShapeRects);
}

}  // namespace
}  // namespace mewlin::window
