#include "focus/focus_guard.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>

#include "platform/sim/sim_clock.hpp"
#include "platform/sim/sim_window_system.hpp"

namespace mewlin::focus {
namespace {

using namespace std::chrono_literals;
using platform::kGwlStyle;
using platform::kWsCaption;
using platform::kWsThickFrame;
using platform::NativeWindow;

constexpr NativeWindow kWin = 0x51;

// The window's own procedure and the system's: every call is logged, in order.
class SimProcedures final : public WindowProcedures {
  public:
    std::vector<std::string> log;
    bool replace_fails = false;
    int replaced = 0;
    std::function<void()> inside_previous;  // runs while the previous procedure is busy

    Procedure replace_procedure(NativeWindow, Procedure) override {
        ++replaced;
        if (replace_fails) return {};
        return [this](NativeWindow w, unsigned m, std::uint64_t wp, std::int64_t lp) {
            log.push_back(entry("previous", w, m, wp, lp));
            if (inside_previous) inside_previous();
            return MessageResult{7};
        };
    }
    MessageResult default_procedure(NativeWindow w, unsigned m, std::uint64_t wp,
                                    std::int64_t lp) override {
        log.push_back(entry("default", w, m, wp, lp));
        return 5;
    }
    void redraw_now(NativeWindow w) override { log.push_back("redraw " + std::to_string(w)); }

    static std::string entry(const char* who, NativeWindow w, unsigned m, std::uint64_t wp,
                             std::int64_t lp) {
        std::ostringstream out;
        out << who << ' ' << w << " 0x" << std::hex << m << std::dec << ' ' << wp << ' ' << lp;
        return out.str();
    }
};

struct Guarded : ::testing::Test {
    SimProcedures procedures;
    platform::sim::SimWindowStyles styles;
    platform::sim::SimClock clock;
    FocusGuardCounters counters;
    FocusGuard guard{procedures, styles, clock, counters};

    std::array<std::uint64_t, 3> counts() const {
        return {counters.ncactivate.load(), counters.sync_redraw.load(),
                counters.last_latency_us.load()};
    }
};

TEST_F(Guarded, InstallingStripsTheFrameReplacesTheProcedureOnceAndRefreshesTheFrame) {
    styles.words[{kWin, kGwlStyle}] = kWsCaption | kWsThickFrame | 0x10000000;
    guard.install(kWin);
    EXPECT_TRUE(guard.installed());
    EXPECT_EQ(styles.get_style(kWin, kGwlStyle), 0x10000000u);
    // One refresh from stripping, one after the procedure was replaced.
    EXPECT_EQ(styles.refreshes.size(), 2u);

    guard.install(kWin);
    EXPECT_EQ(procedures.replaced, 1);
    EXPECT_EQ(styles.refreshes.size(), 2u);
}

TEST_F(Guarded, WithoutAReplacedProcedureTheDefaultOneAnswersAndNothingIsCounted) {
    procedures.replace_fails = true;
    guard.install(kWin);
    EXPECT_FALSE(guard.installed());
    EXPECT_TRUE(styles.refreshes.empty());

    EXPECT_EQ(guard.procedure(kWin, kWmActivate, 1, 0), 5);
    EXPECT_EQ(guard.procedure(kWin, kWmNcActivate, 1, 9), 5);
    // The frame is refused before anything else is asked.
    EXPECT_EQ(guard.procedure(kWin, kWmNcCalcSize, 1, 0), 0);
    EXPECT_EQ(procedures.log,
              (std::vector<std::string>{"default 81 0x6 1 0", "default 81 0x86 1 9"}));
    EXPECT_EQ(counts(), (std::array<std::uint64_t, 3>{0, 0, 0}));
}

TEST_F(Guarded, DispatchesEachMessage) {
    guard.install(kWin);
    const struct {
        unsigned message;
        std::uint64_t wparam;
        std::int64_t lparam;
        MessageResult result;
        std::vector<std::string> log;
        std::uint64_t ncactivate, sync_redraw;
    } cases[] = {
        // No frame is ever computed: the whole window is client area.
        {kWmNcCalcSize, 1, 0x2000, 0, {}, 0, 0},
        {kWmNcCalcSize, 0, 0x2000, 7, {"previous 81 0x83 0 8192"}, 0, 0},
        {kWmActivate, 1, 0, 7, {"previous 81 0x6 1 0", "redraw 81"}, 0, 1},
        {kWmSetFocus, 0, 0x77, 7, {"previous 81 0x7 0 119", "redraw 81"}, 0, 1},
        {kWmKillFocus, 0, 0, 7, {"previous 81 0x8 0 0", "redraw 81"}, 0, 1},
        // The default frame painting is turned off with lParam -1.
        {kWmNcActivate, 1, 0x1234, 7, {"previous 81 0x86 1 -1", "redraw 81"}, 1, 1},
        {kWmNcActivate, 0, 0, 7, {"previous 81 0x86 0 -1", "redraw 81"}, 1, 1},
        {0x000F, 3, 4, 7, {"previous 81 0xf 3 4"}, 0, 0},
    };
    for (const auto& c : cases) {
        procedures.log.clear();
        const auto before = counts();
        const std::uint64_t announced = counters.changes.get();
        EXPECT_EQ(guard.procedure(kWin, c.message, c.wparam, c.lparam), c.result) << c.message;
        EXPECT_EQ(procedures.log, c.log) << c.message;
        EXPECT_EQ(counters.ncactivate - before[0], c.ncactivate) << c.message;
        EXPECT_EQ(counters.sync_redraw - before[1], c.sync_redraw) << c.message;
        // The stats writer sleeps until a count it writes grew.
        EXPECT_EQ(counters.changes.get() != announced, c.ncactivate + c.sync_redraw > 0)
            << c.message;
    }
}

TEST_F(Guarded, OneActivationCountsOnceAndRepaintsThreeTimes) {
    guard.install(kWin);
    // The previous procedure and the repaint together take 1375.999 µs.
    procedures.inside_previous = [this] { clock.advance(1375us + 999ns); };
    guard.procedure(kWin, kWmNcActivate, 1, 0);
    procedures.inside_previous = [this] { clock.advance(50ms); };
    guard.procedure(kWin, kWmActivate, 1, 0);
    guard.procedure(kWin, kWmSetFocus, 0, 0);
    // The latency is that of the frame's activation notice only.
    EXPECT_EQ(counts(), (std::array<std::uint64_t, 3>{1, 3, 1375}));
}

// A private folder for one test, removed afterwards.
struct TempDir {
    std::filesystem::path path;
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "mewlin-focus-XXXXXX");
        path = ::mkdtemp(pattern.data());
    }
    ~TempDir() { std::filesystem::remove_all(path); }
};

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(StatsWriter, WritesTheOneLineRecordOnlyWhenACountChanged) {
    TempDir dir;
    const auto file = dir.path / "mewlin_focus_guard_stats.json";
    FocusGuardCounters counters;
    StatsWriter writer(counters, [&] { return Result<std::filesystem::path>(dir.path); });

    EXPECT_FALSE(writer.step());
    EXPECT_FALSE(std::filesystem::exists(file));

    counters.ncactivate = 3;
    counters.sync_redraw = 9;
    counters.last_latency_us = 1375;
    EXPECT_TRUE(writer.step());
    EXPECT_EQ(read_file(file), R"({"ncactivate":3,"sync_redraw":9,"last_latency_us":1375})");

    // The latency alone is no change.
    std::filesystem::remove(file);
    counters.last_latency_us = 80;
    EXPECT_FALSE(writer.step());
    EXPECT_FALSE(std::filesystem::exists(file));

    counters.sync_redraw = 10;
    EXPECT_TRUE(writer.step());
    EXPECT_EQ(read_file(file), R"({"ncactivate":3,"sync_redraw":10,"last_latency_us":80})");
}

TEST(StatsWriter, AFailedWriteWaitsForTheNextChange) {
    TempDir dir;
    const auto file = dir.path / "mewlin_focus_guard_stats.json";
    FocusGuardCounters counters;
    bool dir_ok = false;
    StatsWriter writer(counters, [&]() -> Result<std::filesystem::path> {
        if (!dir_ok) return fail("no folder");
        return dir.path;
    });
    counters.ncactivate = 1;
    EXPECT_TRUE(writer.step());
    dir_ok = true;
    EXPECT_FALSE(writer.step());
    EXPECT_FALSE(std::filesystem::exists(file));
    counters.sync_redraw = 1;
    EXPECT_TRUE(writer.step());
    EXPECT_EQ(read_file(file), R"({"ncactivate":1,"sync_redraw":1,"last_latency_us":0})");
}

TEST(StatsWriter, RunsOnItsOwnThreadFromTheFirstChange) {
    TempDir dir;
    const auto file = dir.path / "mewlin_focus_guard_stats.json";
    FocusGuardCounters counters;
    std::jthread writer =
        start_stats_writer(counters, [&] { return Result<std::filesystem::path>(dir.path); });
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(std::filesystem::exists(file));

    counters.last_latency_us = 12;
    counters.ncactivate = 1;
    counters.sync_redraw = 3;
    counters.changes.add();
    for (int i = 0; i < 200 && read_file(file).empty(); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(read_file(file), R"({"ncactivate":1,"sync_redraw":3,"last_latency_us":12})");
}

TEST(StatsWriter, DoesNotWriteThroughALinkPutInThePlaceOfTheFile) {
    TempDir dir;
    const auto target = dir.path / "elsewhere";
    std::ofstream(target) << "keep";
    std::filesystem::create_symlink(target, dir.path / "stats.json");
    EXPECT_FALSE(write_whole_file(dir.path / "stats.json", "{}"));
    EXPECT_EQ(read_file(target), "keep");
}

TEST(FrameKeeper, StripsFrameStylesAgainWithinOneTurnAndRepaints) {
    SimProcedures procedures;
    platform::sim::SimWindowStyles styles;
    std::vector<std::chrono::milliseconds> waits;
    styles.words[{kWin, kGwlStyle}] = kWsCaption | 0x10000000;
    // Someone puts the frame back while the keeper waits after its first strip.
    const Wait wait = [&](std::chrono::milliseconds ms) {
        if (waits.empty()) styles.words[{kWin, kGwlStyle}] |= kWsThickFrame;
        waits.push_back(ms);
        return true;
    };
    EXPECT_TRUE(frame_keeper_turn(styles, procedures, kWin, 40ms, wait));
    EXPECT_EQ(styles.get_style(kWin, kGwlStyle), 0x10000000u);
    EXPECT_EQ(waits, (std::vector{40ms, 40ms}));
    EXPECT_EQ(procedures.log, std::vector<std::string>{"redraw 81"});

    // Nothing to strip: nothing to repaint, one wait.
    waits.clear();
    styles.writes.clear();
    EXPECT_TRUE(frame_keeper_turn(styles, procedures, kWin, 40ms, wait));
    EXPECT_TRUE(styles.writes.empty());
    EXPECT_EQ(waits, (std::vector{40ms}));
    EXPECT_EQ(procedures.log.size(), 1u);

    // Asked to stop while waiting: the turn ends there.
    EXPECT_FALSE(frame_keeper_turn(styles, procedures, kWin, 40ms,
                                   [](std::chrono::milliseconds) { return false; }));
}

// Style words behind a lock, for a keeper on its own thread; they tell of every write when the
// desktop can.
class AnnouncingStyles final : public platform::WindowStyles {
  public:
    explicit AnnouncingStyles(bool announces) : announces_(announces) {}
    std::uint64_t get_style(NativeWindow, int index) override {
        std::lock_guard lock(mutex_);
        ++reads_;
        return index == kGwlStyle ? style_ : 0;
    }
    void set_style(NativeWindow, int index, std::uint64_t value) override {
        if (index != kGwlStyle) return;
        std::function<void()> tell;
        {
            std::lock_guard lock(mutex_);
            style_ = value;
            tell = changed_;
        }
        if (tell) tell();
    }
    bool refresh_frame(NativeWindow) override { return true; }
    bool watch_changes(NativeWindow, std::function<void()> changed) override {
        if (!announces_) return false;
        std::lock_guard lock(mutex_);
        changed_ = std::move(changed);
        return true;
    }
    int reads() {
        std::lock_guard lock(mutex_);
        return reads_;
    }
    std::uint64_t style() {
        std::lock_guard lock(mutex_);
        return style_;
    }

  private:
    const bool announces_;
    std::mutex mutex_;
    std::uint64_t style_ = 0x10000000;
    int reads_ = 0;
    std::function<void()> changed_;
};

bool eventually(const std::function<bool()>& done) {
    for (int i = 0; i < 400; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(5ms);
    }
    return done();
}

TEST(FrameKeeper, LooksOnlyAfterAnAnnouncedChangeWhereTheDesktopTellsOfThem) {
    for (const bool announces : {false, true}) {
        SCOPED_TRACE(announces ? "announced" : "polled");
        SimProcedures procedures;
        AnnouncingStyles styles(announces);
        auto keeper = start_frame_keeper(styles, procedures, kWin, 5ms);
        ASSERT_TRUE(eventually([&] { return styles.reads() >= 1; }));
        if (announces) {
            std::this_thread::sleep_for(100ms);
            EXPECT_EQ(styles.reads(), 1);
        } else {
            EXPECT_TRUE(eventually([&] { return styles.reads() >= 3; }));
        }
        // A frame put back is stripped either way.
        styles.set_style(kWin, kGwlStyle, kWsCaption | 0x10000000);
        EXPECT_TRUE(eventually([&] { return styles.style() == 0x10000000; }));
    }
}

}  // namespace
}  // namespace mewlin::focus
