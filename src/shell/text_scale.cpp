#include "shell/text_scale.hpp"

#include <algorithm>
#include <cmath>

namespace mewlin::shell {

namespace {

constexpr double kBaseDpi = 96.0;
constexpr double kMinScale = 0.5;
constexpr double kMaxScale = 3.0;
// Below this relative change a new zoom would only relayout the page for nothing.
constexpr double kZoomTolerance = 0.01;
// The engine applies a new resolution of its own accord too, a moment after GTK announces it:
// a zoom is checked again after this long, and corrected while the measure still disagrees.
constexpr guint kSettleMs = 300;
constexpr int kMaxCorrections = 4;
constexpr const char* kKey = "mewlin-text-scale";
// One fixed source: the engine keeps every distinct script it ran compiled.
constexpr const char* kMeasure = "window.innerWidth";

struct Follower {
    WebKitWebView* view = nullptr;  // not owned: the follower is the view's data
    unsigned generation = 0;        // bumped by every zoom set, so a late answer is dropped
    bool pending = false;           // a measure is owed once the view is shown
    int corrections = 0;            // since the last change from outside
    guint settle_source = 0;

    ~Follower() {
        if (settle_source) g_source_remove(settle_source);
    }
};

struct Request {
    Follower* follower;
    unsigned generation;
    double zoom;
};

void measure(Follower* f);

// Measures again in a moment (once, however often asked meanwhile).
void measure_later(Follower* f) {
    if (f->settle_source) g_source_remove(f->settle_source);
    f->settle_source = g_timeout_add(
        kSettleMs,
        +[](gpointer data) -> gboolean {
            auto* f = static_cast<Follower*>(data);
            f->settle_source = 0;
            measure(f);
            return G_SOURCE_REMOVE;
        },
        f);
}

// Something changed from outside: the corrections start over.
void changed(Follower* f, bool at_once) {
    f->corrections = 0;
    if (at_once)
        measure(f);
    else
        measure_later(f);
}

void on_measured(GObject* source, GAsyncResult* result, gpointer data) {
    auto* request = static_cast<Request*>(data);
    GError* error = nullptr;
    JSCValue* value =
        webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
    // The task holds the view, so the follower (its data) is still there.
    Follower* f = request->follower;
    const bool current = request->generation == f->generation;
    const double zoom_then = request->zoom;
    delete request;
    if (!value) {
        g_clear_error(&error);
        return;
    }
    const double page_width = jsc_value_is_number(value) ? jsc_value_to_double(value) : 0;
    g_object_unref(value);
    if (!current) return;
    GtkWidget* widget = GTK_WIDGET(f->view);
    const double scale = text_scale_of(gdk_screen_get_resolution(gtk_widget_get_screen(widget)));
    const auto zoom =
        corrected_zoom(scale, gtk_widget_get_allocated_width(widget), page_width, zoom_then);
    if (!zoom) return;
    const double now = webkit_web_view_get_zoom_level(f->view);
    if (std::abs(*zoom - now) <= kZoomTolerance * now) return;
    if (f->corrections++ >= kMaxCorrections) return;
    ++f->generation;
    webkit_web_view_set_zoom_level(f->view, *zoom);
    measure_later(f);
}

void measure(Follower* f) {
    GtkWidget* widget = GTK_WIDGET(f->view);
    // A hidden view has no width to compare with: measured when it shows.
    if (!gtk_widget_get_mapped(widget)) {
        f->pending = true;
        return;
    }
    f->pending = false;
    auto* request = new Request{f, f->generation, webkit_web_view_get_zoom_level(f->view)};
    webkit_web_view_evaluate_javascript(f->view, kMeasure, -1, nullptr, nullptr, nullptr,
                                        on_measured, request);
}

}  // namespace

double text_scale_of(double resolution) {
    if (!(resolution > 0) || !std::isfinite(resolution)) return 1.0;
    return std::clamp(resolution / kBaseDpi, kMinScale, kMaxScale);
}

std::optional<double> corrected_zoom(double text_scale, double view_width, double page_width,
                                     double zoom_now) {
    if (!(view_width > 1) || !(page_width > 1) || !(zoom_now > 0) || !(text_scale > 0))
        return std::nullopt;
    if (!std::isfinite(view_width) || !std::isfinite(page_width) || !std::isfinite(zoom_now))
        return std::nullopt;
    // page_width = view_width / (zoom_now × engine factor)
    const double engine = view_width / (page_width * zoom_now);
    return text_scale / engine;
}

void follow_text_scale(WebKitWebView* view) {
    auto* f = new Follower{view};
    g_object_set_data_full(
        G_OBJECT(view), kKey, f, +[](gpointer data) { delete static_cast<Follower*>(data); });
    g_signal_connect(view, "load-changed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                         if (event == WEBKIT_LOAD_FINISHED)
                             changed(static_cast<Follower*>(data), true);
                     }),
                     f);
    g_signal_connect(view, "map", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                         auto* f = static_cast<Follower*>(data);
                         if (f->pending) measure(f);
                     }),
                     f);
    // Another monitor, another scale factor: the engine's factor may change with it.
    g_signal_connect(view, "notify::scale-factor",
                     G_CALLBACK(+[](GObject*, GParamSpec*, gpointer data) {
                         changed(static_cast<Follower*>(data), false);
                     }),
                     f);
    // GTK sets the resolution from gtk-xft-dpi (times GDK_DPI_SCALE) and again whenever the
    // desktop changes its text scale.
    g_signal_connect_object(
        gtk_widget_get_screen(GTK_WIDGET(view)), "notify::resolution",
        G_CALLBACK(+[](GObject*, GParamSpec*, gpointer data) {
            auto* v = static_cast<WebKitWebView*>(data);
            if (auto* f = static_cast<Follower*>(g_object_get_data(G_OBJECT(v), kKey)))
                changed(f, false);
        }),
        view, static_cast<GConnectFlags>(0));
}

}  // namespace mewlin::shell
