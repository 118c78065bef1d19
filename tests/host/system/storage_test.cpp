#include "system/storage.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <vector>

#include "temp_dir.hpp"
#include "tmpfs.hpp"

namespace mewlin::system {
namespace {

using mewlin::testing::TempDir;
using mewlin::testing::Tmpfs;

constexpr std::uint64_t kMiB = 1u << 20;

TEST(StorageSpace, TheNumbersDecideWhenTheyCanAndAskForAWriteWhenTheyCannot) {
    const FolderSpace roomy{
        .known = true, .blocks = 1000, .free_bytes = 1024 * kMiB, .files = 100, .free_files = 50};
    auto with = [&](auto change) {
        FolderSpace s = roomy;
        change(s);
        return s;
    };
    const struct {
        const char* what;
        FolderSpace space;
        SpaceVerdict verdict;
    } cases[] = {
        {"plenty of room", roomy, SpaceVerdict::writable},
        {"statvfs failed", FolderSpace{}, SpaceVerdict::unsure},
        {"read-only mount", with([](auto& s) { s.read_only = true; }), SpaceVerdict::unwritable},
        {"no write access", with([](auto& s) { s.may_write = false; }), SpaceVerdict::unwritable},
        {"nothing free", with([](auto& s) { s.free_bytes = 0; }), SpaceVerdict::unwritable},
        {"just under the bound", with([](auto& s) { s.free_bytes = kFullBelowBytes - 1; }),
         SpaceVerdict::unwritable},
        {"little room", with([](auto& s) { s.free_bytes = 4 * kMiB; }), SpaceVerdict::unsure},
        {"no sizes reported", with([](auto& s) { s.blocks = 0, s.free_bytes = 0; }),
         SpaceVerdict::unsure},
        {"no inodes left", with([](auto& s) { s.free_files = 0; }), SpaceVerdict::unsure},
        {"no inode counts", with([](auto& s) { s.files = 0, s.free_files = 0; }),
         SpaceVerdict::writable},
    };
    for (const auto& c : cases) EXPECT_EQ(judge_space(c.space), c.verdict) << c.what;
}

enum class Fill { none, bytes, inodes };

// Real file systems, each in the state that one of the verdicts reads.
TEST(StorageWritable, TellsFullReadOnlyAndInodeLessFoldersFromWritableOnes) {
    const struct {
        const char* what;
        const char* options;
        Fill fill;
        bool writable;
    } cases[] = {
        {"roomy", "size=64m", Fill::none, true},
        {"full", "size=256k", Fill::bytes, false},
        {"read-only", "ro,size=64m", Fill::none, false},
        // statvfs leaves it open (4 MiB free) and the probe write finds room.
        {"little room", "size=4m", Fill::none, true},
        // Plenty of bytes but no inode for a new file: only the probe write finds out.
        {"no inodes", "size=64m,nr_inodes=2", Fill::inodes, false},
    };
    for (const auto& c : cases) {
        Tmpfs fs(c.options);
        MEWLIN_REQUIRE_MOUNT(fs);
        if (c.fill == Fill::bytes) fs.fill();
        if (c.fill == Fill::inodes) std::ofstream(fs.path() / "filler").put('x');
        EXPECT_EQ(storage_writable(fs.path()), c.writable) << c.what;
        // A folder not made yet is judged by the folder it would be made in.
        EXPECT_EQ(storage_writable(fs.path() / "mewlin" / "later"), c.writable) << c.what;
        // The probe leaves nothing behind.
        for (const auto& entry : std::filesystem::directory_iterator(fs.path()))
            EXPECT_EQ(entry.path().filename(), "filler") << c.what;
    }
}

TEST(StorageState, TellsEachChangeAndAnUnwritableFolderAtEveryCheck) {
    StorageState state;
    const std::vector<std::pair<bool, std::optional<bool>>> steps{
        {true, std::nullopt}, {false, false},       {false, false},
        {true, true},         {true, std::nullopt}, {false, false},
    };
    for (std::size_t i = 0; i < steps.size(); ++i)
        EXPECT_EQ(state.update(steps[i].first), steps[i].second) << "step " << i;
}

// The watch on the main loop: a folder that turns read-only, writable and read-only again. The
// checks run on this thread, so each remount lands between two of them.
TEST(StorageWatch, ChecksARealFolderFromTheMainLoop) {
    Tmpfs fs("size=64m");
    MEWLIN_REQUIRE_MOUNT(fs);
    ASSERT_TRUE(fs.set_read_only(true));
    std::vector<bool> reports;
    // The watch's own timer wakes the loop every second, so the deadline is seen.
    auto run_until = [&](std::size_t count) {
        const gint64 give_up = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
        while (reports.size() < count && g_get_monotonic_time() < give_up)
            g_main_context_iteration(nullptr, TRUE);
    };
    {
        StorageWatch watch(fs.path(), std::chrono::seconds(0), std::chrono::seconds(1),
                           [&](bool writable) { reports.push_back(writable); });
        run_until(2);
        ASSERT_TRUE(fs.set_read_only(false));
        run_until(3);
        ASSERT_TRUE(fs.set_read_only(true));
        run_until(4);
    }
    EXPECT_EQ(reports, (std::vector<bool>{false, false, true, false}));
}

}  // namespace
}  // namespace mewlin::system
