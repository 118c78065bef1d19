#include "tray/app_icon.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/stat.h>

#include <array>
#include <fstream>

#include "../system/temp_dir.hpp"
#include "../system/tmpfs.hpp"

namespace mewlin::tray {
namespace {

using mewlin::testing::read_file;
using mewlin::testing::TempDir;
using mewlin::testing::Tmpfs;

// The tray writes its icon only while the icon theme lacks it (it is not installed here).
class TrayIconFile : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
        if (gtk_icon_theme_has_icon(gtk_icon_theme_get_default(), kIconName))
            GTEST_SKIP() << "the icon is installed";
    }
};

ino_t inode(const std::filesystem::path& file) {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST_F(TrayIconFile, GoesToTheFirstFolderThatTakesItAsThePngItCarries) {
    TempDir dir;
    const auto not_a_folder = dir.path / "a file";
    std::ofstream(not_a_folder) << "x";
    const auto writable = dir.path / "icons";
    std::filesystem::create_directory(writable);

    const std::array dirs{not_a_folder, writable};
    const TrayIcon icon = tray_icon(dirs);
    EXPECT_EQ(icon.problem, "");
    const std::filesystem::path file = icon.name;
    EXPECT_EQ(file.parent_path(), writable);
    const std::string png = read_file(file);
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(file.c_str(), nullptr);
    ASSERT_NE(pixbuf, nullptr);
    EXPECT_EQ(gdk_pixbuf_get_width(pixbuf), kTrayIconSize);
    g_object_unref(pixbuf);
}

TEST_F(TrayIconFile, IsRewrittenOnlyWhenItDiffers) {
    TempDir dir;
    const std::array dirs{dir.path};
    const std::filesystem::path file = tray_icon(dirs).name;
    const ino_t first = inode(file);
    EXPECT_EQ(tray_icon(dirs).name, file.string());
    EXPECT_EQ(inode(file), first) << "an unchanged icon was written again";

    const std::string right = read_file(file);
    std::ofstream(file, std::ios::trunc) << "an older picture";
    EXPECT_EQ(tray_icon(dirs).name, file.string());
    EXPECT_EQ(read_file(file), right);
}

TEST_F(TrayIconFile, AReadOnlyFolderKeepsServingTheCopyItHas) {
    Tmpfs fs("size=1m");
    MEWLIN_REQUIRE_MOUNT(fs);
    const std::array dirs{fs.path()};
    const std::string written = tray_icon(dirs).name;
    ASSERT_TRUE(fs.set_read_only(true));
    const TrayIcon again = tray_icon(dirs);
    EXPECT_EQ(again.name, written);
    EXPECT_EQ(again.problem, "");
}

TEST_F(TrayIconFile, WithNoFolderToWriteItFallsBackToTheThemeName) {
    Tmpfs full("size=64k");
    MEWLIN_REQUIRE_MOUNT(full);
    full.fill();
    Tmpfs read_only("ro,size=64k");
    MEWLIN_REQUIRE_MOUNT(read_only);
    const std::array dirs{full.path(), read_only.path()};
    const TrayIcon icon = tray_icon(dirs);
    EXPECT_EQ(icon.name, kIconName);
    EXPECT_NE(icon.problem.find("无法载入程序图标"), std::string::npos) << icon.problem;
    EXPECT_EQ(tray_icon({}).name, kIconName);
}

}  // namespace
}  // namespace mewlin::tray
