#include "shell/damage_clip.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <vector>

// Last: Xlib's macros (None, Bool...) would break the headers above.
#include <gdk/gdkx.h>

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

// Runs the main loop for a while: long enough for a map, its expose and a frame to be drawn.
void pump(std::chrono::milliseconds time = std::chrono::milliseconds(400)) {
    const auto end = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < end) {
        while (gtk_events_pending()) gtk_main_iteration();
        g_usleep(5000);
    }
}

// The window's pixels that are not `rgb`, read back from the X server.
int pixels_not(GtkWidget* toplevel, std::uint32_t rgb) {
    GdkWindow* window = gtk_widget_get_window(toplevel);
    const int w = gdk_window_get_width(window);
    const int h = gdk_window_get_height(window);
    Display* x = GDK_WINDOW_XDISPLAY(window);
    XImage* image = XGetImage(x, GDK_WINDOW_XID(window), 0, 0, w, h, AllPlanes, ZPixmap);
    if (!image) return -1;
    int n = 0;
    for (int y = 0; y < h; ++y)
        for (int i = 0; i < w; ++i)
            if ((XGetPixel(image, i, y) & 0xffffff) != rgb) ++n;
    XDestroyImage(image);
    return n;
}

// The window's pixels that are not `rgb` once it has had time to paint them: the main loop runs
// until there are none, or for a few seconds on a busy machine.
int unpainted_after_a_while(GtkWidget* toplevel, std::uint32_t rgb) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    int n = -1;
    do {
        pump(std::chrono::milliseconds(50));
        n = pixels_not(toplevel, rgb);
    } while (n != 0 && std::chrono::steady_clock::now() < end);
    return n;
}

// A still picture: the clip finds nothing changed from one frame to the next, and what the X
// server dropped must be painted all the same.
TEST(DamageClip, PaintsAgainWhatTheWindowLost) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display || !gtk_init_check(nullptr, nullptr))
        GTEST_SKIP() << "needs an X display";
    constexpr std::uint32_t kFill = 0xc04040;
    GtkWidget* toplevel = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(toplevel), 60, 40);
    gtk_widget_set_app_paintable(toplevel, TRUE);
    GtkWidget* area = gtk_drawing_area_new();
    g_signal_connect(area, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cr, gpointer) -> gboolean {
                         cairo_set_source_rgb(cr, 0xc0 / 255.0, 0x40 / 255.0, 0x40 / 255.0);
                         cairo_paint(cr);
                         return TRUE;
                     }),
                     nullptr);
    gtk_container_add(GTK_CONTAINER(toplevel), area);
    install_damage_clip(toplevel, area, false);
    gtk_widget_show_all(toplevel);
    ASSERT_EQ(unpainted_after_a_while(toplevel, kFill), 0) << "the window was not painted when first shown";

    struct Loss {
        const char* name;
        void (*lose)(GtkWidget* toplevel);
    };
    const Loss losses[] = {
        {"covered by another window that goes away",
         [](GtkWidget* w) {
             int x = 0, y = 0;
             gtk_window_get_position(GTK_WINDOW(w), &x, &y);
             GtkWidget* cover = gtk_window_new(GTK_WINDOW_POPUP);
             gtk_window_move(GTK_WINDOW(cover), x, y);
             gtk_window_set_default_size(GTK_WINDOW(cover), 80, 60);
             gtk_widget_show(cover);
             pump(std::chrono::milliseconds(200));
             gtk_widget_destroy(cover);
         }},
        {"hidden and shown again",
         [](GtkWidget* w) {
             gtk_widget_hide(w);
             pump(std::chrono::milliseconds(100));
             gtk_widget_show(w);
         }},
    };
    for (const Loss& loss : losses) {
        for (int round = 1; round <= 2; ++round) {
            loss.lose(toplevel);
            EXPECT_EQ(unpainted_after_a_while(toplevel, kFill), 0) << loss.name << ", round " << round;
        }
    }
    gtk_widget_destroy(toplevel);
}

}  // namespace
}  // namespace mewlin::shell
