#include "main/snapshot_webm.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "main/texts.hpp"

namespace mewlin::app {

namespace {

struct Unref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using PixbufPtr = std::unique_ptr<GdkPixbuf, Unref>;

struct PipelineDeleter {
    void operator()(GstElement* pipeline) const {
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
    }
};

constexpr std::string_view kPngDataUrl = "data:image/png;base64,";

struct FrameSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const FrameSize&) const = default;
};

// The size a PNG's header gives, or nothing when the bytes are no PNG. Read before decoding:
// a few kilobytes can declare a picture that takes gigabytes to unpack.
std::optional<FrameSize> png_size(const guchar* bytes, gsize size) {
    static constexpr unsigned char kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (size < 24 || std::memcmp(bytes, kSignature, sizeof kSignature) != 0 ||
        std::memcmp(bytes + 12, "IHDR", 4) != 0)
        return std::nullopt;
    const auto be32 = [&](gsize at) {
        return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
               (std::uint32_t{bytes[at + 2]} << 8) | std::uint32_t{bytes[at + 3]};
    };
    return FrameSize{be32(16), be32(20)};
}

struct Decoded {
    PixbufPtr pixels;     // RGBA; empty when refused
    bool differs = false;  // refused for a size other than the expected one
};

// RGBA pixels of one PNG data URL of at most kMaxSnapshotSide a side and, when given, of the
// expected size; nothing is decoded for a header that does not fit.
Decoded decode_frame(const std::string& url, const std::optional<FrameSize>& expected) {
    if (!url.starts_with(kPngDataUrl)) return {};
    gsize size = 0;
    guchar* bytes = g_base64_decode(url.c_str() + kPngDataUrl.size(), &size);
    if (!bytes) return {};
    const auto header = png_size(bytes, size);
    const auto side = static_cast<std::uint32_t>(kMaxSnapshotSide);
    if (!header || header->width == 0 || header->height == 0 ||
        (!expected && (header->width > side || header->height > side))) {
        g_free(bytes);
        return {};
    }
    if (expected && *header != *expected) {
        g_free(bytes);
        return {.pixels = nullptr, .differs = true};
    }
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    GdkPixbuf* pixbuf = nullptr;
    if (loader) {
        const bool ok = gdk_pixbuf_loader_write(loader, bytes, size, nullptr) &&
                        gdk_pixbuf_loader_close(loader, nullptr);
        if (ok) pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
        // add_alpha copies, so the result outlives the loader in every case.
        if (pixbuf) pixbuf = gdk_pixbuf_add_alpha(pixbuf, FALSE, 0, 0, 0);
        g_object_unref(loader);
    }
    g_free(bytes);
    if (pixbuf &&
        (gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || gdk_pixbuf_get_n_channels(pixbuf) != 4 ||
         static_cast<std::uint32_t>(gdk_pixbuf_get_width(pixbuf)) != header->width ||
         static_cast<std::uint32_t>(gdk_pixbuf_get_height(pixbuf)) != header->height)) {
        g_object_unref(pixbuf);
        pixbuf = nullptr;
    }
    return {PixbufPtr(pixbuf)};
}

std::string error_text(GstMessage* message) {
    GError* e = nullptr;
    gst_message_parse_error(message, &e, nullptr);
    std::string text = e && e->message ? e->message : "error";
    if (e) g_error_free(e);
    return text;
}

// Waits for the end of the stream or the first error; the error's text, or empty.
std::string wait_for_end(GstElement* pipeline) {
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* message = gst_bus_timed_pop_filtered(
        bus, 120 * GST_SECOND, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    gst_object_unref(bus);
    if (!message) return "timeout";
    std::string error;
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) error = error_text(message);
    gst_message_unref(message);
    return error;
}

}  // namespace

Status encode_webm(const std::filesystem::path& path, std::uint32_t fps,
                   const std::vector<std::string>& frames) {
    if (fps < 1 || fps > kMaxSnapshotFps) return fail(std::string(texts::kBadFps));
    if (frames.empty()) return fail(std::string(texts::kNoFrames));
    if (frames.size() > kMaxSnapshotFrames) return fail(std::string(texts::kTooManyFrames));

    // The first frame fixes the video's size; the others are decoded one by one as they are
    // pushed, so memory stays at a few frames.
    PixbufPtr first = decode_frame(frames[0], std::nullopt).pixels;
    if (!first) return fail(texts::bad_frame(0));
    const int width = gdk_pixbuf_get_width(first.get());
    const int height = gdk_pixbuf_get_height(first.get());
    const FrameSize frame_size{static_cast<std::uint32_t>(width),
                               static_cast<std::uint32_t>(height)};

    static std::once_flag gst_once;
    std::call_once(gst_once, [] { gst_init(nullptr, nullptr); });

    GError* parse_error = nullptr;
    // The file name is set as a property below, never spliced into this description.
    std::unique_ptr<GstElement, PipelineDeleter> pipeline(gst_parse_launch(
        "appsrc name=src format=time ! videoconvert ! vp8enc deadline=1 ! webmmux ! "
        "filesink name=sink",
        &parse_error));
    if (!pipeline || parse_error) {
        std::string detail = parse_error ? parse_error->message : "pipeline";
        if (parse_error) g_error_free(parse_error);
        return fail(texts::encode_failed(detail));
    }
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline.get()), "sink");
    g_object_set(sink, "location", path.c_str(), nullptr);
    gst_object_unref(sink);
    GstElement* src = gst_bin_get_by_name(GST_BIN(pipeline.get()), "src");
    GstCaps* caps = gst_caps_new_simple(
        "video/x-raw", "format", G_TYPE_STRING, "RGBA", "width", G_TYPE_INT, width, "height",
        G_TYPE_INT, height, "framerate", GST_TYPE_FRACTION, static_cast<int>(fps), 1, nullptr);
    gst_app_src_set_caps(GST_APP_SRC(src), caps);
    gst_caps_unref(caps);

    auto remove_file = [&] {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    };
    if (gst_element_set_state(pipeline.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        gst_object_unref(src);
        remove_file();
        return fail(texts::encode_failed(texts::kEncoderDidNotStart));
    }
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    std::string refused;
    GstBus* bus = gst_element_get_bus(pipeline.get());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        Decoded decoded = i == 0 ? Decoded{std::move(first)} : decode_frame(frames[i], frame_size);
        if (!decoded.pixels) {
            refused = decoded.differs ? texts::frame_size_differs(i) : texts::bad_frame(i);
            break;
        }
        GdkPixbuf* image = decoded.pixels.get();
        const int stride = gdk_pixbuf_get_rowstride(image);
        const guchar* pixels = gdk_pixbuf_read_pixels(image);
        GstBuffer* buffer = gst_buffer_new_allocate(nullptr, row * height, nullptr);
        GstMapInfo map;
        gst_buffer_map(buffer, &map, GST_MAP_WRITE);
        for (int y = 0; y < height; ++y)
            std::memcpy(map.data + row * y, pixels + static_cast<std::size_t>(stride) * y, row);
        gst_buffer_unmap(buffer, &map);
        GST_BUFFER_PTS(buffer) = gst_util_uint64_scale(i, GST_SECOND, fps);
        GST_BUFFER_DURATION(buffer) = gst_util_uint64_scale(1, GST_SECOND, fps);
        if (gst_app_src_push_buffer(GST_APP_SRC(src), buffer) != GST_FLOW_OK) break;
        // Keep only a few frames queued; a failed encoder ends the wait.
        while (gst_app_src_get_current_level_bytes(GST_APP_SRC(src)) > row * height * 4) {
            if (GstMessage* m =
                    gst_bus_timed_pop_filtered(bus, 10 * GST_MSECOND, GST_MESSAGE_ERROR)) {
                refused = texts::encode_failed(error_text(m));
                gst_message_unref(m);
                break;
            }
        }
        if (!refused.empty()) break;
    }
    gst_object_unref(bus);
    if (!refused.empty()) {
        gst_object_unref(src);
        pipeline.reset();
        remove_file();
        return fail(refused);
    }
    gst_app_src_end_of_stream(GST_APP_SRC(src));
    gst_object_unref(src);
    const std::string error = wait_for_end(pipeline.get());
    pipeline.reset();
    if (!error.empty()) {
        remove_file();
        return fail(texts::encode_failed(error));
    }
    return {};
}

}  // namespace mewlin::app
