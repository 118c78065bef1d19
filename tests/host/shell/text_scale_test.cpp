// The document windows' zoom: the arithmetic from the page's measured width, and a real web
// view following a change of the desktop's text scale (needs an X display; skipped without).
#include "shell/text_scale.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <optional>

namespace mewlin::shell {
namespace {

TEST(TextScale, IsTheResolutionOver96WithinBounds) {
    struct Case {
        double resolution;
        double scale;
    };
    for (const Case c : {Case{96, 1}, Case{144, 1.5}, Case{120, 1.25}, Case{-1, 1}, Case{0, 1},
                         Case{NAN, 1}, Case{20, 0.5}, Case{2000, 3}}) {
        EXPECT_DOUBLE_EQ(text_scale_of(c.resolution), c.scale) << c.resolution;
    }
}

TEST(TextScale, ZoomUndoesTheEnginesOwnFactor) {
    struct Case {
        const char* what;
        double text_scale, view_width, page_width, zoom_now;
        std::optional<double> zoom;
    };
    const Case cases[] = {
        {"already right", 1, 620, 620, 1, 1},
        {"engine halves the zoom (GDK_SCALE=2)", 1, 620, 1240, 1, 2},
        {"engine halves it, text scale 1.25", 1.25, 620, 1240, 1, 2.5},
        {"measured under a zoom set before", 1.5, 620, 620, 2, 3},
        {"engine follows the DPI itself", 1.5, 620, 413.33, 1, 1},
        {"no layout yet", 1, 620, 0, 1, std::nullopt},
        {"unallocated view", 1, 1, 620, 1, std::nullopt},
        {"no zoom", 1, 620, 620, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto zoom = corrected_zoom(c.text_scale, c.view_width, c.page_width, c.zoom_now);
        ASSERT_EQ(zoom.has_value(), c.zoom.has_value()) << c.what;
        if (zoom) {
            EXPECT_NEAR(*zoom, *c.zoom, 1e-3) << c.what;
        }
    }
}

// Runs the main loop until `done` holds or the time is up.
bool spin_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(2000);
    }
    return true;
}

double page_width(WebKitWebView* view) {
    double width = -1;
    bool answered = false;
    struct Out {
        double* width;
        bool* answered;
    } out{&width, &answered};
    webkit_web_view_evaluate_javascript(
        view, "window.innerWidth", -1, nullptr, nullptr, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
            auto* o = static_cast<Out*>(data);
            if (JSCValue* v = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source),
                                                                         result, nullptr)) {
                *o->width = jsc_value_to_double(v);
                g_object_unref(v);
            }
            *o->answered = true;
        },
        &out);
    spin_until([&] { return answered; }, std::chrono::seconds(10));
    return width;
}

TEST(TextScale, AViewFollowsTheDesktopsTextScaleLive) {
    if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no X display";
    GtkSettings* settings = gtk_settings_get_default();
    g_object_set(settings, "gtk-xft-dpi", 96 * 1024, nullptr);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 600, 400);
    auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
    follow_text_scale(view);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    bool loaded = false;
    g_signal_connect(view, "load-changed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                         if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(data) = true;
                     }),
                     &loaded);
    webkit_web_view_load_html(view, "<!doctype html><p>喵</p>", nullptr);
    gtk_widget_show_all(window);
    ASSERT_TRUE(spin_until([&] { return loaded; }, std::chrono::seconds(30)));
    const int width = gtk_widget_get_allocated_width(GTK_WIDGET(view));
    ASSERT_TRUE(spin_until([&] { return std::abs(page_width(view) - width) <= 1; },
                           std::chrono::seconds(10)))
        << "at 96 dpi the page is as wide as its view";

    // What a desktop's text-scaling setting does: the page grows with the rest of GTK.
    g_object_set(settings, "gtk-xft-dpi", 144 * 1024, nullptr);
    EXPECT_TRUE(spin_until([&] { return std::abs(page_width(view) - width / 1.5) <= 1; },
                           std::chrono::seconds(10)))
        << "page width " << page_width(view) << " for a view of " << width << " at zoom "
        << webkit_web_view_get_zoom_level(view);
    g_object_set(settings, "gtk-xft-dpi", 96 * 1024, nullptr);
    EXPECT_TRUE(spin_until([&] { return std::abs(page_width(view) - width) <= 1; },
                           std::chrono::seconds(10)))
        << "page width " << page_width(view) << " for a view of " << width << " at zoom "
        << webkit_web_view_get_zoom_level(view);
    gtk_widget_destroy(window);
}

}  // namespace
}  // namespace mewlin::shell
