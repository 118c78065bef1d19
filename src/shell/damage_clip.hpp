// Sending the X server only the pixels that changed. For every new frame of a web view GTK 3
// redraws its whole window, and the X server and the compositor then copy and blend every pixel
// of it, though a frame of the stage changes a few hundred. A window with a damage clip renders
// each new frame once, off screen, and narrows the window's redraw to the box of pixels that
// differ from the frame before, plus whatever the window itself lost (a map, an expose): the X
// server keeps no pixels for an unmapped window, nor, without a compositor, for a covered one.
#pragma once

#include <gtk/gtk.h>

namespace mewlin::shell {

// For a toplevel that holds only `view`; call once, after both exist. The clip goes with the
// window. `never_composites`: the view draws without compositing, from a backing store that the
// clip's rendering keeps clean (view_backing.hpp).
void install_damage_clip(GtkWidget* toplevel, GtkWidget* view, bool never_composites);

// The box, in logical pixels, of the pixels that differ between two ARGB images of one size
// rendered at `scale` device pixels per logical pixel; 0 × 0 when none does.
cairo_rectangle_int_t changed_box(cairo_surface_t* before, cairo_surface_t* now, int scale);

}  // namespace mewlin::shell
