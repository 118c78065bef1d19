#include "shell/damage_clip.hpp"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

#include "shell/view_backing.hpp"

namespace mewlin::shell {
namespace {

constexpr const char* kKey = "mewlin-damage-clip";

struct DamageClip {
    GtkWidget* view = nullptr;
    bool never_composites = false;
    cairo_surface_t* frame = nullptr;  // the view as last rendered: what the window shows
    cairo_surface_t* spare = nullptr;  // the one before, reused for the next rendering
    // Pixels of the window the X server has lost since they were last painted (exposed by a
    // map, a resize or a window moved off it), in logical pixels: a redraw there must paint them
    // whatever changed in the view.
    cairo_region_t* lost = cairo_region_create();
    bool rendering = false;
};

void drop_surface(cairo_surface_t*& surface) {
    if (surface) cairo_surface_destroy(surface);
    surface = nullptr;
}

bool same_size(cairo_surface_t* a, cairo_surface_t* b) {
    return a && b && cairo_image_surface_get_width(a) == cairo_image_surface_get_width(b) &&
           cairo_image_surface_get_height(a) == cairo_image_surface_get_height(b);
}

void on_window_invalidated(GdkWindow* window, cairo_region_t* region);

// GDK invalidates an exposed area like any other, and skips the invalidate handler while the
// window is unmapped: the X events themselves say what the window lost.
GdkFilterReturn on_x_event(GdkXEvent* xevent, GdkEvent*, gpointer data) {
    auto* clip = static_cast<DamageClip*>(data);
    const auto* e = static_cast<const XEvent*>(xevent);
    if (e->type == Expose) {
        const int scale = std::max(1, gtk_widget_get_scale_factor(clip->view));
        const XExposeEvent& x = e->xexpose;
        // Device pixels to logical ones, rounded outwards.
        const int left = x.x / scale;
        const int top = x.y / scale;
        const cairo_rectangle_int_t r{left, top, (x.x + x.width + scale - 1) / scale - left,
                                      (x.y + x.height + scale - 1) / scale - top};
        cairo_region_union_rectangle(clip->lost, &r);
    } else if (e->type == UnmapNotify) {
        // The frames kept describe a window that is gone; the store goes on changing meanwhile.
        drop_surface(clip->frame);
        drop_surface(clip->spare);
    }
    return GDK_FILTER_CONTINUE;
}

void install_handler(GtkWidget* toplevel, DamageClip* clip) {
    GdkWindow* window = gtk_widget_get_window(toplevel);
    g_object_set_data(G_OBJECT(window), kKey, clip);
    gdk_window_set_invalidate_handler(window, on_window_invalidated);
    if (GDK_IS_X11_WINDOW(window)) gdk_window_add_filter(window, on_x_event, clip);
}

}  // namespace

cairo_rectangle_int_t changed_box(cairo_surface_t* before, cairo_surface_t* now, int scale) {
    const int w = cairo_image_surface_get_width(now);
    const int h = cairo_image_surface_get_height(now);
    const int stride = cairo_image_surface_get_stride(now);
    const unsigned char* pa = cairo_image_surface_get_data(before);
    const unsigned char* pb = cairo_image_surface_get_data(now);
    int top = -1;
    int bottom = -1;
    int left = w;
    int right = -1;
    for (int y = 0; y < h; ++y) {
        const auto* ra = reinterpret_cast<const std::uint32_t*>(pa + y * stride);
        const auto* rb = reinterpret_cast<const std::uint32_t*>(pb + y * stride);
        if (std::memcmp(ra, rb, static_cast<std::size_t>(w) * 4) == 0) continue;
        if (top < 0) top = y;
        bottom = y;
        int x0 = 0;
        while (ra[x0] == rb[x0]) ++x0;
        int x1 = w - 1;
        while (ra[x1] == rb[x1]) --x1;
        left = std::min(left, x0);
        right = std::max(right, x1);
    }
    if (top < 0) return {0, 0, 0, 0};
    // Device pixels to logical ones, rounded outwards.
    const int x = left / scale;
    const int y = top / scale;
    return {x, y, (right + scale) / scale - x, (bottom + scale) / scale - y};
}

namespace {

// Every redraw of the window passes here first: render the view's current frame, and where the
// whole view was to be redrawn keep only the box that changed since the frame before.
void on_window_invalidated(GdkWindow* window, cairo_region_t* region) {
    auto* clip = static_cast<DamageClip*>(g_object_get_data(G_OBJECT(window), kKey));
    if (!clip || clip->rendering) return;
    GtkAllocation a{};
    gtk_widget_get_allocation(clip->view, &a);
    if (a.width <= 1 || a.height <= 1) {
        drop_surface(clip->frame);
        drop_surface(clip->spare);
        return;
    }
    // Rendered in device pixels, so a scaled screen loses no sharpness.
    const int scale = std::max(1, gtk_widget_get_scale_factor(clip->view));
    cairo_surface_t* now = std::exchange(clip->spare, nullptr);
    if (!now || cairo_image_surface_get_width(now) != a.width * scale ||
        cairo_image_surface_get_height(now) != a.height * scale) {
        drop_surface(now);
        now = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, a.width * scale, a.height * scale);
        cairo_surface_set_device_scale(now, scale, scale);
    }
    cairo_t* cr = cairo_create(now);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    clip->rendering = true;
    {
        std::optional<BackingStoreCapture> capture;
        if (clip->never_composites) capture.emplace();
        gtk_widget_draw(clip->view, cr);
    }
    clip->rendering = false;
    cairo_destroy(cr);
    cairo_surface_flush(now);

    cairo_surface_t* before = std::exchange(clip->frame, now);
    const cairo_rectangle_int_t whole{a.x, a.y, a.width, a.height};
    // A new frame of the view redraws it whole: only what changed, and what the window lost,
    // is painted. Other redraws are left as they are.
    if (same_size(before, now) &&
        cairo_region_contains_rectangle(region, &whole) == CAIRO_REGION_OVERLAP_IN) {
        cairo_rectangle_int_t box = changed_box(before, now, scale);
        box.x += a.x;
        box.y += a.y;
        cairo_region_t* kept = cairo_region_copy(region);
        cairo_region_subtract_rectangle(kept, &whole);
        cairo_region_union(kept, clip->lost);
        cairo_region_intersect(kept, region);
        cairo_region_intersect_rectangle(region, &box);
        cairo_region_union(region, kept);
        cairo_region_destroy(kept);
    }
    cairo_region_subtract(clip->lost, region);
    clip->spare = before;
}

// The window shows the frame rendered when it was invalidated; the view does not draw again.
gboolean on_draw(GtkWidget*, cairo_t* cr, gpointer data) {
    auto* clip = static_cast<DamageClip*>(data);
    if (!clip->frame) return FALSE;
    GtkAllocation a{};
    gtk_widget_get_allocation(clip->view, &a);
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, clip->frame, a.x, a.y);
    cairo_paint(cr);
    cairo_restore(cr);
    return TRUE;
}

}  // namespace

void install_damage_clip(GtkWidget* toplevel, GtkWidget* view, bool never_composites) {
    auto* clip = new DamageClip{view, never_composites};
    g_object_set_data_full(G_OBJECT(toplevel), kKey, clip, +[](gpointer data) {
        auto* c = static_cast<DamageClip*>(data);
        drop_surface(c->frame);
        drop_surface(c->spare);
        cairo_region_destroy(c->lost);
        delete c;
    });
    g_signal_connect(toplevel, "draw", G_CALLBACK(on_draw), clip);
    g_signal_connect(toplevel, "realize", G_CALLBACK(+[](GtkWidget* w, gpointer data) {
                         install_handler(w, static_cast<DamageClip*>(data));
                     }),
                     clip);
    if (gtk_widget_get_realized(toplevel)) install_handler(toplevel, clip);
}

}  // namespace mewlin::shell
