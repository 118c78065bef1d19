#include "shell/damage_clip.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace mewlin::shell {
namespace {

struct Pixel {
    int x;
    int y;
    std::uint32_t argb;
};

// A w × h transparent ARGB image with the given pixels set, in device pixels.
cairo_surface_t* image(int w, int h, const std::vector<Pixel>& pixels) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (const Pixel& p : pixels)
        reinterpret_cast<std::uint32_t*>(data + p.y * stride)[p.x] = p.argb;
    cairo_surface_mark_dirty(s);
    return s;
}

struct Box {
    int x, y, w, h;
    bool operator==(const Box&) const = default;
};

TEST(ChangedBox, IsTheLogicalBoxOfThePixelsThatDiffer) {
    const std::uint32_t fur = 0xff404048;
    const std::uint32_t half = 0x80202020;  // half-transparent: going clear is a change too
    struct Case {
        const char* name;
        std::vector<Pixel> before;
        std::vector<Pixel> now;
        int scale;
        Box box;
    };
    const Case cases[] = {
        {"nothing changed", {{5, 5, fur}}, {{5, 5, fur}}, 1, {0, 0, 0, 0}},
        {"one pixel drawn", {}, {{7, 3, fur}}, 1, {7, 3, 1, 1}},
        {"a pixel cleared", {{0, 0, half}}, {}, 1, {0, 0, 1, 1}},
        {"the row's first and last pixels", {}, {{0, 2, fur}, {39, 2, fur}}, 1, {0, 2, 40, 1}},
        {"two far corners", {{1, 1, fur}}, {{38, 28, fur}}, 1, {1, 1, 38, 28}},
        {"scale 2 rounds outwards", {}, {{3, 5, fur}}, 2, {1, 2, 1, 1}},
        {"scale 2 across a logical pixel's edge", {}, {{3, 3, fur}, {4, 4, fur}}, 2, {1, 1, 2, 2}},
    };
    for (const Case& c : cases) {
        cairo_surface_t* before = image(40, 30, c.before);
        cairo_surface_t* now = image(40, 30, c.now);
        const cairo_rectangle_int_t r = changed_box(before, now, c.scale);
        EXPECT_EQ((Box{r.x, r.y, r.width, r.height}), c.box) << c.name;
        cairo_surface_destroy(before);
        cairo_surface_destroy(now);
    }
}

}  // namespace
}  // namespace mewlin::shell
