#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "main/asset_table.hpp"

namespace mewlin::app {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> read_source(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every page file, as the table names it.
std::set<std::string> source_paths() {
    std::set<std::string> paths;
    const fs::path root = MEWLIN_PAGES_DIR;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        const fs::path rel = fs::relative(entry.path(), root);
        if (rel.filename().string().starts_with('.')) continue;
        std::string path = "/";
        path += rel.generic_string();
        paths.insert(std::move(path));
    }
    return paths;
}

TEST(Assets, EveryPageFileIsPackedAndReadsBackExactly) {
    const AssetTable& table = AssetTable::embedded();
    std::set<std::string> packed;
    for (const AssetEntry& e : table.entries()) packed.insert(std::string(e.path));
    EXPECT_EQ(packed, source_paths());
    EXPECT_TRUE(std::ranges::is_sorted(table.entries(), {}, &AssetEntry::path));

    for (const AssetEntry& e : table.entries()) {
        auto bytes = table.read(e.path);
        ASSERT_TRUE(bytes) << e.path << ": " << bytes.error();
        EXPECT_EQ(*bytes, read_source(fs::path(MEWLIN_PAGES_DIR) / e.path.substr(1))) << e.path;
    }
}

TEST(Assets, LookupIsByExactPath) {
    const AssetTable& table = AssetTable::embedded();
    ASSERT_NE(table.find("/index.html"), nullptr);
    ASSERT_NE(table.find("/assets/bridge.js"), nullptr);
    for (const char* missing : {"index.html", "/INDEX.HTML", "/index.html/", "/assets",
                                "/assets/../index.html", "/nope.js", "", "/"})
        EXPECT_EQ(table.find(missing), nullptr) << missing;
    EXPECT_FALSE(table.read("/nope.js"));
}

TEST(Assets, DamagedEntriesAreRefused) {
    const std::uint8_t blob[] = {1, 2, 3, 4};
    const AssetEntry entries[] = {{"/a", 0, 4, 10}, {"/b", 2, 8, 1}};
    const AssetTable table(entries, blob);
    EXPECT_FALSE(table.read("/a"));  // not Brotli
    EXPECT_FALSE(table.read("/b"));  // beyond the blob
}

TEST(Assets, ContentTypeFollowsTheExtension) {
    const std::pair<const char*, const char*> cases[] = {
        {"/index.html", "text/html; charset=utf-8"},
        {"/assets/stage.js", "text/javascript; charset=utf-8"},
        {"/assets/x.mjs", "text/javascript; charset=utf-8"},
        {"/assets/stage.css", "text/css; charset=utf-8"},
        {"/voices/xiaoxiao/l001.mp3", "audio/mpeg"},
        {"/donate/wechat.png", "image/png"},
        {"/a/photo.JPG", "image/jpeg"},
        {"/a/b.jpeg", "image/jpeg"},
        {"/data.json", "application/json"},
        {"/icon.svg", "image/svg+xml"},
        {"/noext", "application/octet-stream"},
        {"/dir.v2/noext", "application/octet-stream"},
        {"/a.unknown", "application/octet-stream"},
    };
    for (const auto& [path, type] : cases) EXPECT_EQ(content_type(path), type) << path;
}

}  // namespace
}  // namespace mewlin::app
