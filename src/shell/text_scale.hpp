// Document windows follow the desktop's text scale (gtk-xft-dpi, GDK_DPI_SCALE), as GTK's own
// windows and the tray menu do. WebKitGTK 2.50 already multiplies a view's zoom level by a
// factor of its own (the screen's DPI as the web process sees it), and in this program that
// factor came out as 1 / GDK_SCALE for the secondary views: at scale 2 a page was laid out
// for twice its window, the content filled 40 % of it, and the engine's minimum font size
// then blew small texts up past their boxes. The zoom is therefore set from what the page
// measures: the view's width in logical pixels over the page's width in CSS pixels.
#pragma once

#include <webkit2/webkit2.h>

#include <optional>

namespace mewlin::shell {

// The desktop's text scale: the screen's resolution over 96, within [0.5, 3]; 1 when unknown.
double text_scale_of(double resolution);

// The zoom level that lays the page out at `text_scale` CSS pixels per logical pixel, given
// the view's width in logical pixels and the page's width in CSS pixels measured under zoom
// level `zoom_now`. None when the measure says nothing (an unallocated view, no layout yet).
std::optional<double> corrected_zoom(double text_scale, double view_width, double page_width,
                                     double zoom_now);

// Keeps `view`'s zoom at the desktop's text scale, also as the scale, the monitor's scale
// factor or the page changes. The state goes with the view.
void follow_text_scale(WebKitWebView* view);

}  // namespace mewlin::shell
