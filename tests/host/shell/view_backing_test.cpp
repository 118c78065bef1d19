#include "shell/view_backing.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace mewlin::shell {
namespace {

constexpr int kW = 8;
constexpr int kH = 4;
constexpr std::uint32_t kOld = 0xffc04040;   // the picture the store held: opaque everywhere
constexpr std::uint32_t kHalf = 0x80102030;  // a half-transparent pixel of the new frame

cairo_surface_t* filled(std::uint32_t argb) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kW, kH);
    cairo_surface_flush(s);
    auto* data = cairo_image_surface_get_data(s);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            reinterpret_cast<std::uint32_t*>(data + y * cairo_image_surface_get_stride(s))[x] =
                argb;
    cairo_surface_mark_dirty(s);
    return s;
}

std::uint32_t pixel(cairo_surface_t* s, int x, int y) {
    return reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(s) +
                                                  y * cairo_image_surface_get_stride(s))[x];
}

// What a web view's drawing does with its store: paint from it.
void read(cairo_surface_t* store) {
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kW, kH);
    cairo_t* cr = cairo_create(target);
    cairo_set_source_surface(cr, store, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(target);
}

// What WebKit does with an update: flush the store, draw each rectangle of the new frame with
// OVER, mark it.
void update(cairo_surface_t* store, cairo_surface_t* frame,
            const std::vector<cairo_rectangle_int_t>& rects) {
    cairo_surface_flush(store);
    for (const auto& r : rects) {
        cairo_t* cr = cairo_create(store);
        cairo_set_source_surface(cr, frame, 0, 0);
        cairo_rectangle(cr, r.x, r.y, r.width, r.height);
        cairo_fill(cr);
        cairo_destroy(cr);
        cairo_surface_mark_dirty_rectangle(store, r.x, r.y, r.width, r.height);
    }
}

bool inside(const std::vector<cairo_rectangle_int_t>& rects, int x, int y) {
    for (const auto& r : rects)
        if (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height) return true;
    return false;
}

TEST(BackingStore, AnUpdateReplacesWhatItDrawsAndKeepsTheRest) {
    struct Case {
        const char* name;
        std::uint32_t frame;  // the new frame's pixels where the update draws
        std::vector<cairo_rectangle_int_t> rects;
    };
    const std::vector<Case> cases = {
        {"a frame gone transparent clears the old picture", 0, {{2, 1, 3, 2}}},
        {"a half-transparent pixel is the frame's, not blended", kHalf, {{0, 0, kW, kH}}},
        {"two rectangles, the rest untouched", 0, {{0, 0, 2, 1}, {6, 2, 2, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cairo_surface_t* store = filled(kOld);
        {
            BackingStoreCapture capture;
            read(store);
        }
        ASSERT_TRUE(is_watched_backing_store(store));
        cairo_surface_t* frame = filled(c.frame);
        update(store, frame, c.rects);
        read(store);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                EXPECT_EQ(pixel(store, x, y), inside(c.rects, x, y) ? c.frame : kOld)
                    << "at " << x << "," << y;
        cairo_surface_destroy(frame);
        cairo_surface_destroy(store);
    }
}

TEST(BackingStore, UpdatesInARowWithoutAReadKeepTheirPictures) {
    cairo_surface_t* store = filled(kOld);
    {
        BackingStoreCapture capture;
        read(store);
    }
    cairo_surface_t* half = filled(kHalf);
    cairo_surface_t* clear = filled(0);
    update(store, half, {{0, 0, 4, kH}});
    update(store, clear, {{3, 0, 2, kH}});
    read(store);
    const std::uint32_t row[kW] = {kHalf, kHalf, kHalf, 0, 0, kOld, kOld, kOld};
    for (int x = 0; x < kW; ++x) EXPECT_EQ(pixel(store, x, 1), row[x]) << "at " << x;
    cairo_surface_destroy(half);
    cairo_surface_destroy(clear);
    cairo_surface_destroy(store);
}

TEST(BackingStore, OtherSurfacesDrawAsCairoDoes) {
    cairo_surface_t* store = filled(kOld);
    read(store);  // no capture: not a backing store
    ASSERT_FALSE(is_watched_backing_store(store));
    cairo_surface_t* clear = filled(0);
    update(store, clear, {{0, 0, kW, kH}});
    read(store);
    EXPECT_EQ(pixel(store, 3, 2), kOld);
    cairo_surface_destroy(clear);
    cairo_surface_destroy(store);
}

}  // namespace
}  // namespace mewlin::shell
