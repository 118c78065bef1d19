#include "main/snapshot_webm.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <fstream>

namespace mewlin::app {
namespace {

namespace fs = std::filesystem;

// A PNG data URL of a w × h picture in one colour.
std::string png_url(int w, int h, guint32 rgba) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, w, h);
    gdk_pixbuf_fill(pixbuf, rgba);
    gchar* data = nullptr;
    gsize size = 0;
    gdk_pixbuf_save_to_buffer(pixbuf, &data, &size, "png", nullptr, nullptr);
    g_object_unref(pixbuf);
    gchar* base64 = g_base64_encode(reinterpret_cast<const guchar*>(data), size);
    std::string url = std::string("data:image/png;base64,") + base64;
    g_free(base64);
    g_free(data);
    return url;
}

// A PNG data URL that is only a header declaring a w × h picture: a few bytes that would take
// w × h × 4 bytes to unpack.
std::string png_header_url(std::uint32_t w, std::uint32_t h) {
    std::string chunk = "IHDR";
    for (std::uint32_t v : {w, h})
        for (int shift = 24; shift >= 0; shift -= 8) chunk += static_cast<char>((v >> shift) & 0xff);
    chunk += std::string("\x08\x06\x00\x00\x00", 5);  // 8-bit RGBA
    std::uint32_t crc = 0xffffffffu;
    for (unsigned char c : chunk) {
        crc ^= c;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    crc ^= 0xffffffffu;
    std::string png("\x89PNG\r\n\x1a\n\x00\x00\x00\x0d", 12);
    png += chunk;
    for (int shift = 24; shift >= 0; shift -= 8) png += static_cast<char>((crc >> shift) & 0xff);
    gchar* base64 = g_base64_encode(reinterpret_cast<const guchar*>(png.data()), png.size());
    std::string url = std::string("data:image/png;base64,") + base64;
    g_free(base64);
    return url;
}

class SnapshotWebm : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("mewlin-webm-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
               "-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

TEST_F(SnapshotWebm, WritesAVp8WebmFile) {
    std::vector<std::string> frames;
    for (guint32 c : {0xff0000ffu, 0x00ff00ffu, 0x0000ffffu, 0xffffff80u})
        frames.push_back(png_url(46, 36, c));
    const fs::path out = dir / "mewlin-1.webm";
    ASSERT_EQ(encode_webm(out, 15, frames), Status{});
    std::ifstream in(out, std::ios::binary);
    char magic[4] = {};
    in.read(magic, 4);
    EXPECT_EQ(std::string(magic, 4), "\x1A\x45\xDF\xA3");  // EBML header
    std::string rest((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(rest.find("webm"), std::string::npos);
    EXPECT_NE(rest.find("V_VP8"), std::string::npos);
}

TEST_F(SnapshotWebm, BadInputLeavesNoFile) {
    const std::string good = png_url(20, 10, 0x336699ffu);
    struct Case {
        std::uint32_t fps;
        std::vector<std::string> frames;
        const char* error;
    };
    const Case cases[] = {
        {15, {}, "没有可编码的画面"},
        {0, {good}, "帧率无效：需要 1 到 120 之间"},
        {121, {good}, "帧率无效：需要 1 到 120 之间"},
        {15, {"data:image/jpeg;base64,AAAA"}, "第 1 帧不是有效的 PNG 图像"},
        {15, {good, "data:image/png;base64,bm90IGEgcG5n"}, "第 2 帧不是有效的 PNG 图像"},
        {15, {good, good, png_url(21, 10, 0)}, "第 3 帧的尺寸与第一帧不同"},
        // Sizes are read from the header, before anything is unpacked.
        {15, {png_header_url(30000, 30000)}, "第 1 帧不是有效的 PNG 图像"},
        {15, {png_url(4097, 1, 0)}, "第 1 帧不是有效的 PNG 图像"},
        {15, {good, png_header_url(30000, 30000)}, "第 2 帧的尺寸与第一帧不同"},
    };
    for (const Case& c : cases) {
        const fs::path out = dir / "x.webm";
        auto result = encode_webm(out, c.fps, c.frames);
        ASSERT_FALSE(result) << c.error;
        EXPECT_EQ(result.error(), c.error);
        EXPECT_FALSE(fs::exists(out)) << c.error;
    }
}

}  // namespace
}  // namespace mewlin::app
