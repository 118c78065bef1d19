#include "main/downloads.hpp"

#include <gtest/gtest.h>

#include <set>

namespace mewlin::app {
namespace {

TEST(Downloads, OnlyPlainFileNamesAreAccepted) {
    for (const char* good : {"mewlin-123.webm", "a", "喵趣 截图.png", ".hidden", "a..b"})
        EXPECT_TRUE(is_plain_file_name(good)) << good;
    for (const char* bad :
         {"", ".", "..", "../x.webm", "a/b", "/etc/passwd", "a\\b", "a\nb", "dir/"})
        EXPECT_FALSE(is_plain_file_name(bad)) << bad;
    EXPECT_FALSE(is_plain_file_name(std::string(256, 'a')));
    EXPECT_FALSE(is_plain_file_name(std::string("a\0b", 3)));
}

TEST(Downloads, FolderFallsBackToDownloadsUnderHome) {
    EXPECT_EQ(choose_download_folder("/home/u/Hämtningar", "/home/u"), "/home/u/Hämtningar");
    EXPECT_EQ(choose_download_folder(nullptr, "/home/u"), "/home/u/Downloads");
    EXPECT_EQ(choose_download_folder("", "/home/u"), "/home/u/Downloads");
    EXPECT_EQ(choose_download_folder("/home/u", "/home/u"), "/home/u/Downloads");
    EXPECT_EQ(choose_download_folder("/home/u/", "/home/u"), "/home/u/Downloads");
}

TEST(Downloads, TakenNamesGetANumber) {
    std::set<std::filesystem::path> taken;
    auto is_taken = [&](const std::filesystem::path& p) { return taken.contains(p); };
    const std::filesystem::path dir = "/d";
    EXPECT_EQ(unique_path(dir, "mewlin-123.webm", is_taken), "/d/mewlin-123.webm");
    taken = {"/d/mewlin-123.webm"};
    EXPECT_EQ(unique_path(dir, "mewlin-123.webm", is_taken), "/d/mewlin-123 (1).webm");
    taken.insert("/d/mewlin-123 (1).webm");
    EXPECT_EQ(unique_path(dir, "mewlin-123.webm", is_taken), "/d/mewlin-123 (2).webm");
    taken = {"/d/notes", "/d/.profile", "/d/a.tar.gz"};
    EXPECT_EQ(unique_path(dir, "notes", is_taken), "/d/notes (1)");
    EXPECT_EQ(unique_path(dir, ".profile", is_taken), "/d/.profile (1)");
    EXPECT_EQ(unique_path(dir, "a.tar.gz", is_taken), "/d/a.tar (1).gz");
}

}  // namespace
}  // namespace mewlin::app
