// Transparent web views drawn without compositing. WebKitGTK 2.50 keeps such a view's pixels in
// a backing store in this process and draws each update from the page into it over what was
// there (OVER where SOURCE was meant), so pixels a new frame leaves transparent keep the old
// picture: a moving paw leaves a trail. The store is a cairo image surface, and WebKit flushes it
// before an update and marks each rectangle it drew; this program stands in for those cairo
// calls so that an update lands on cleared pixels while the rest of the store keeps its picture.
#pragma once

#include <cairo.h>

namespace mewlin::shell {

// While one lives (on the main thread), a surface a web view paints from is taken as its backing
// store and kept clean. Hold one only around drawing a view that never composites: the store of
// a composited view is another kind of surface with other rules.
class BackingStoreCapture {
  public:
    BackingStoreCapture();
    ~BackingStoreCapture();
    BackingStoreCapture(const BackingStoreCapture&) = delete;
    BackingStoreCapture& operator=(const BackingStoreCapture&) = delete;
};

// Whether `surface` is kept clean as a backing store.
bool is_watched_backing_store(cairo_surface_t* surface);

}  // namespace mewlin::shell
