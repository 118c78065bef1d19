#include "shell/view_backing.hpp"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace mewlin::shell {
namespace {

// The state of one watched store between an update's flush and the next read.
struct Store {
    std::vector<unsigned char> before;  // the store's pixels when the update began
    cairo_region_t* drawn = nullptr;    // what the update drew since, in device pixels
    bool updating = false;
    ~Store() {
        if (drawn) cairo_region_destroy(drawn);
    }
};

const cairo_user_data_key_t kStoreKey{};
thread_local int capturing = 0;

template <typename F>
F next_definition(const char* name) {
    auto* f = reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
    if (!f) std::abort();  // cairo is linked in: this cannot happen in a working install
    return f;
}

using SetSource = void (*)(cairo_t*, cairo_surface_t*, double, double);
using Flush = void (*)(cairo_surface_t*);
using MarkDirty = void (*)(cairo_surface_t*, int, int, int, int);

SetSource real_set_source() {
    static const auto f = next_definition<SetSource>("cairo_set_source_surface");
    return f;
}
Flush real_flush() {
    static const auto f = next_definition<Flush>("cairo_surface_flush");
    return f;
}
MarkDirty real_mark_dirty() {
    static const auto f = next_definition<MarkDirty>("cairo_surface_mark_dirty_rectangle");
    return f;
}

Store* store_of(cairo_surface_t* surface) {
    return surface ? static_cast<Store*>(cairo_surface_get_user_data(surface, &kStoreKey))
                   : nullptr;
}

bool is_plain_argb(cairo_surface_t* surface) {
    return cairo_surface_get_type(surface) == CAIRO_SURFACE_TYPE_IMAGE &&
           cairo_image_surface_get_format(surface) == CAIRO_FORMAT_ARGB32 &&
           cairo_image_surface_get_data(surface) != nullptr;
}

void watch(cairo_surface_t* surface) {
    if (store_of(surface) || !is_plain_argb(surface)) return;
    cairo_surface_set_user_data(surface, &kStoreKey, new Store,
                                [](void* data) { delete static_cast<Store*>(data); });
}

// The update is over once the store is read or flushed again: what it did not draw gets back
// the picture it had.
void settle(cairo_surface_t* surface, Store& store) {
    if (!store.updating) return;
    store.updating = false;
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    if (store.before.size() != static_cast<std::size_t>(stride) * height) return;
    const cairo_rectangle_int_t whole{0, 0, width, height};
    cairo_region_t* kept = cairo_region_create_rectangle(&whole);
    cairo_region_subtract(kept, store.drawn);
    for (int i = 0, n = cairo_region_num_rectangles(kept); i < n; ++i) {
        cairo_rectangle_int_t r;
        cairo_region_get_rectangle(kept, i, &r);
        for (int y = r.y; y < r.y + r.height; ++y) {
            const std::size_t at = static_cast<std::size_t>(y) * stride + r.x * 4;
            std::memcpy(data + at, store.before.data() + at, static_cast<std::size_t>(r.width) * 4);
        }
    }
    cairo_region_destroy(kept);
}

// An update begins: keep the picture aside and clear the store, so the page's pixels land on
// transparent ones and OVER gives what SOURCE would.
void begin_update(cairo_surface_t* surface, Store& store) {
    settle(surface, store);
    const std::size_t size = static_cast<std::size_t>(cairo_image_surface_get_stride(surface)) *
                             cairo_image_surface_get_height(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    store.before.assign(data, data + size);
    std::memset(data, 0, size);
    if (store.drawn) cairo_region_destroy(store.drawn);
    store.drawn = cairo_region_create();
    store.updating = true;
}

}  // namespace

BackingStoreCapture::BackingStoreCapture() {
    ++capturing;
}
BackingStoreCapture::~BackingStoreCapture() {
    --capturing;
}

bool is_watched_backing_store(cairo_surface_t* surface) {
    return store_of(surface) != nullptr;
}

}  // namespace mewlin::shell

// The cairo entry points WebKit calls on a backing store. They do what cairo does, plus the
// bookkeeping above for watched stores; every other surface passes straight through.
using mewlin::shell::Store;

extern "C" __attribute__((visibility("default"))) void cairo_set_source_surface(
    cairo_t* cr, cairo_surface_t* surface, double x, double y) {
    if (surface) {
        if (mewlin::shell::capturing) mewlin::shell::watch(surface);
        if (Store* store = mewlin::shell::store_of(surface)) mewlin::shell::settle(surface, *store);
    }
    mewlin::shell::real_set_source()(cr, surface, x, y);
}

extern "C" __attribute__((visibility("default"))) void cairo_surface_flush(
    cairo_surface_t* surface) {
    mewlin::shell::real_flush()(surface);
    if (Store* store = mewlin::shell::store_of(surface))
        mewlin::shell::begin_update(surface, *store);
}

extern "C" __attribute__((visibility("default"))) void cairo_surface_mark_dirty_rectangle(
    cairo_surface_t* surface, int x, int y, int width, int height) {
    mewlin::shell::real_mark_dirty()(surface, x, y, width, height);
    Store* store = mewlin::shell::store_of(surface);
    if (store && store->updating) {
        const cairo_rectangle_int_t r{x, y, width, height};
        cairo_region_union_rectangle(store->drawn, &r);
    }
}
