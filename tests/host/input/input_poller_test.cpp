#include "input/input_poller.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/clock.hpp"
#include "platform/sim/sim_clock.hpp"
#include "platform/sim/sim_input_source.hpp"
#include "platform/sim/sim_window_system.hpp"

namespace mewlin::input {
namespace {

using namespace std::chrono_literals;
using platform::Point;
using platform::Rect;

constexpr platform::NativeWindow kMain = 42;

InputEvent key(std::uint32_t code) {
    return {"key", code, 0, 0, 0, 0, 0.0f};
}

class PollerTest : public ::testing::Test {
  protected:
    PollerTest() {
        windows.windows[kMain] = {Rect{1000, 500, 1460, 860}, 96};
        main.set(kMain);
    }

    // Every key up, then only `held` down, each seen by a cycle: the start of a stroke case.
    void hold_only(const std::vector<int>& held) {
        for (int vk = 8; vk <= 254; ++vk) source.release(vk);
        cycle();
        for (int vk : held) source.press(vk);
        cycle();
    }

    // One cycle after `step` of clock time; answers the events of that cycle.
    std::vector<InputEvent> cycle(platform::MonoTime step = 8ms) {
        clock.advance(step);
        events.clear();
        poller.run_cycle();
        return events;
    }

    platform::sim::SimInputSource source;
    platform::sim::SimWindowSystem windows;
    platform::sim::SimClock clock;
    MoveDragState drag;
    MainWindowHandle main;
    std::vector<InputEvent> events;
    InputPoller poller{
        source, windows, drag, main, [this](InputEvent e) { events.push_back(std::move(e)); },
        clock};
};

TEST_F(PollerTest, HeldAtStartIsAPressInTheFirstCycleAndNeverRepeats) {
    source.press(platform::kVkLeftButton);
    source.press(65);
    source.cursor_position = Point{1100, 520};
    const auto first = cycle(10ms);
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[0], (InputEvent{"click", 1, 1100, 520, 100, 20, 0.0f}));
    EXPECT_EQ(first[1], key(65));
    // The first movement is measured from the thread's start, 10 ms before.
    EXPECT_EQ(first[2].kind, "mouse");
    EXPECT_FLOAT_EQ(first[2].speed, std::sqrt(1100.0f * 1100 + 520 * 520) / 10);

    EXPECT_TRUE(cycle().empty()) << "still held, cursor resting";
    source.release(65);
    EXPECT_TRUE(cycle().empty()) << "a key release yields nothing";
}

TEST_F(PollerTest, CursorAtOriginYieldsNoFirstMovement) {
    source.cursor_position = Point{0, 0};
    EXPECT_TRUE(cycle().empty());
}

TEST_F(PollerTest, EventsOfOneCycleComeInFixedOrder) {
    source.cursor_position = Point{1010, 510};
    cycle();
    source.press(platform::kVkLeftButton);
    source.press(platform::kVkRightButton);
    for (int vk : {200, 160, 9, 16}) source.press(vk);
    source.cursor_position = Point{1020, 510};
    const auto got = cycle();
    std::vector<std::string> kinds;
    std::vector<std::uint32_t> codes;
    for (const auto& e : got) {
        kinds.push_back(e.kind);
        codes.push_back(e.code);
    }
    EXPECT_EQ(kinds,
              (std::vector<std::string>{"click", "rclick", "key", "key", "key", "key", "mouse"}));
    EXPECT_EQ(codes, (std::vector<std::uint32_t>{1, 2, 9, 16, 160, 200, 0}));

    source.release(platform::kVkLeftButton);
    source.release(platform::kVkRightButton);
    const auto released = cycle();
    ASSERT_EQ(released.size(), 1u) << "a right release yields nothing";
    EXPECT_EQ(released[0], (InputEvent{"mouseup", 1, 1020, 510, 20, 10, 0.0f}));
}

TEST_F(PollerTest, SamplesButtonsAndKeysOncePerCycleAndNeverTheOtherButtons) {
    cycle();
    cycle();
    for (int vk = 0; vk < 256; ++vk) {
        const bool sampled = vk == 1 || vk == 2 || (vk >= 8 && vk <= 254);
        EXPECT_EQ(source.key_queries[vk], sampled ? 2 : 0) << "vk " << vk;
    }
    EXPECT_EQ(source.cycles, 2);
}

TEST_F(PollerTest, SpeedIsPixelsPerWholeMillisecondSinceTheLastMovement) {
    const struct {
        const char* name;
        platform::MonoTime gap;
        Point delta;
        float speed;
    } cases[] = {
        {"rest then 100 px", 2000ms, {100, 0}, 0.05f},
        {"one period", 8ms, {30, 40}, 6.25f},
        {"fraction truncated", 8ms + 999us, {30, 40}, 6.25f},
        {"under 1 ms counts as 1", 400us, {-3, 4}, 5.0f},
        {"clock went backwards", -5ms, {3, -4}, 5.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        source.cursor_position = Point{200, 300};
        cycle(1s);
        source.cursor_position = Point{200 + c.delta.x, 300 + c.delta.y};
        const auto got = cycle(c.gap);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].speed, c.speed);
    }
}

TEST_F(PollerTest, FailedCursorReadGivesOriginInButtonEventsAndSkipsTheMovement) {
    source.cursor_position = Point{1100, 600};
    cycle(2ms);
    source.cursor_position.reset();
    source.press(platform::kVkLeftButton);
    const auto got = cycle(1000ms);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], (InputEvent{"click", 1, 0, 0, -1000, -500, 0.0f}));

    // The skipped cycle kept the time of the last movement: 10 px over 1000 + 8 ms.
    source.cursor_position = Point{1110, 600};
    const auto moved = cycle();
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0].speed, 10.0f / 1008.0f);
}

TEST_F(PollerTest, LogicalPositionIsZeroWithoutAReadableMainWindow) {
    windows.windows[kMain].rect.reset();
    source.cursor_position = Point{1100, 600};
    const auto got = cycle();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].lx, 0);
    EXPECT_EQ(got[0].ly, 0);
}

TEST_F(PollerTest, DragMovesTheWindowByTheCursorDisplacement) {
    source.cursor_position = Point{1100, 600};
    source.press(platform::kVkLeftButton);
    cycle();
    drag.arm({1100, 600}, {1000, 500});

    source.cursor_position = Point{1200, 560};
    const auto moved = cycle();
    EXPECT_EQ(windows.moves, (std::vector<platform::sim::MoveCall>{{kMain, 1100, 460}}));
    ASSERT_EQ(moved.size(), 1u);
    // Relative to the window's new place.
    EXPECT_EQ(moved[0], (InputEvent{"mouse", 0, 1200, 560, 100, 100,
                                    std::sqrt(100.0f * 100.0f + 40.0f * 40.0f) / 8.0f}));

    // Back where the drag started: the target is the start, not the last set place.
    source.cursor_position = Point{1100, 600};
    cycle();
    EXPECT_EQ(windows.moves.back(), (platform::sim::MoveCall{kMain, 1000, 500}));

    source.release(platform::kVkLeftButton);
    source.cursor_position = Point{1150, 650};
    const auto released = cycle();
    ASSERT_FALSE(released.empty());
    EXPECT_EQ(released[0].kind, "mouseup");
    EXPECT_FALSE(drag.active());
    EXPECT_EQ(windows.moves.size(), 2u) << "the release ends the drag before the movement step";
}

TEST_F(PollerTest, DragSkipsTheMoveWhenTheTargetIsTheLastSetPlace) {
    source.cursor_position = Point{1000, 0};
    source.press(platform::kVkLeftButton);
    cycle();
    drag.arm({1100, 600}, {1000, 500});
    drag.set_last_set({1200, 600});
    source.cursor_position = Point{1300, 700};
    cycle();
    EXPECT_TRUE(windows.moves.empty());
}

TEST_F(PollerTest, FailedMoveIsRememberedAsSet) {
    windows.windows[kMain].move_fails = true;
    source.press(platform::kVkLeftButton);
    drag.arm({1100, 600}, {1000, 500});
    source.cursor_position = Point{1130, 610};
    cycle();
    EXPECT_EQ(windows.moves.size(), 1u);
    EXPECT_EQ(drag.last_set(), (Position64{1030, 510}));
    EXPECT_TRUE(drag.active());
}

TEST_F(PollerTest, DragDoesNothingWithoutAMainWindow) {
    MainWindowHandle none;
    InputPoller bare{source, windows, drag, none, [](InputEvent) {}, clock};
    source.press(platform::kVkLeftButton);
    drag.arm({1100, 600}, {1000, 500});
    source.cursor_position = Point{1130, 610};
    bare.run_cycle();
    EXPECT_TRUE(windows.moves.empty());
}

TEST_F(PollerTest, ADragArmedAfterTheReleaseIsDroppedBeforeTheWindowMoves) {
    source.cursor_position = Point{1100, 600};
    source.press(platform::kVkLeftButton);
    cycle();
    source.release(platform::kVkLeftButton);
    ASSERT_EQ(cycle()[0].kind, "mouseup");
    // The page's answer to the click arrives after the release.
    drag.arm({1100, 600}, {1000, 500});
    source.cursor_position = Point{1300, 700};
    cycle();
    EXPECT_FALSE(drag.active());
    EXPECT_TRUE(windows.moves.empty());
}

TEST_F(PollerTest, KeyEventsCarryTheModifiersHeldBesideTheKeyItself) {
    const struct {
        const char* name;
        std::vector<int> held;  // down from an earlier cycle
        std::vector<int> pressed;
        std::vector<std::pair<std::uint32_t, std::uint8_t>> events;  // code, mods
    } cases[] = {
        {"alone", {}, {115}, {{115, 0}}},
        {"Alt+F4", {18, 164}, {115}, {{115, kModAlt}}},
        {"right Ctrl+F5", {17, 163}, {116}, {{116, kModCtrl}}},
        {"Super+F1", {92}, {112}, {{112, kModSuper}}},
        {"Ctrl+Shift+A", {16, 17, 161, 162}, {65}, {{65, kModCtrl | kModShift}}},
        {"in the same cycle", {}, {18, 164, 115}, {{18, 0}, {115, kModAlt}, {164, 0}}},
        {"a modifier is not its own", {}, {16, 160}, {{16, 0}, {160, 0}}},
        {"the other Shift", {16, 161}, {160}, {{160, kModShift}}},
        {"Shift under Ctrl", {17, 162}, {16, 160}, {{16, kModCtrl}, {160, kModCtrl}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hold_only(c.held);
        for (int vk : c.pressed) source.press(vk);
        std::vector<std::pair<std::uint32_t, std::uint8_t>> got;
        for (const auto& e : cycle()) got.emplace_back(e.code, e.mods);
        EXPECT_EQ(got, c.events);
    }
}

// A source that hears every stroke: quick repeats are each a press, in the order typed.
TEST_F(PollerTest, EveryStrokeHeardIsItsOwnPressInOrder) {
    using Strokes = std::vector<std::pair<int, bool>>;  // vk, down
    const auto taps = [](std::string_view word) {
        Strokes s;
        for (const char c : word) s.insert(s.end(), {{c, true}, {c, false}});
        return s;
    };
    Strokes two_hundred;
    for (int i = 0; i < 200; ++i)
        two_hundred.insert(two_hundred.end(), {{'A', true}, {'A', false}});
    const struct {
        const char* name;
        std::vector<int> held;  // from an earlier cycle
        Strokes strokes;
        std::vector<std::pair<std::uint32_t, std::uint8_t>> events;  // code, mods
    } cases[] = {
        {"a word with doubled letters",
         {},
         taps("BOOKKEEPER"),
         {{'B', 0},
          {'O', 0},
          {'O', 0},
          {'K', 0},
          {'K', 0},
          {'E', 0},
          {'E', 0},
          {'P', 0},
          {'E', 0},
          {'R', 0}}},
        {"a key held repeats nothing", {'A'}, {{'A', true}, {'A', true}}, {}},
        {"Shift tapped twice",
         {},
         {{160, true}, {160, false}, {160, true}, {160, false}},
         {{16, 0}, {160, 0}, {16, 0}, {160, 0}}},
        {"the other Shift while one is held", {16, 160}, {{161, true}}, {{161, kModShift}}},
        {"modifiers as they were at each press",
         {},
         {{162, true}, {'C', true}, {'C', false}, {162, false}, {'C', true}, {'C', false}},
         {{17, 0}, {162, 0}, {'C', kModCtrl}, {'C', 0}}},
        {"released before this cycle, pressed again",
         {'A'},
         {{'A', false}, {'A', true}},
         {{'A', 0}}},
    };
    source.hears_strokes = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hold_only(c.held);
        for (const auto& [vk, down] : c.strokes) source.stroke(vk, down);
        std::vector<std::pair<std::uint32_t, std::uint8_t>> got;
        for (const auto& e : cycle()) got.emplace_back(e.code, e.mods);
        EXPECT_EQ(got, c.events);
        EXPECT_TRUE(cycle().empty()) << "the keys' state after the strokes is what is held";
    }

    for (int vk = 8; vk <= 254; ++vk) source.release(vk);
    cycle();
    for (const auto& [vk, down] : two_hundred) source.stroke(vk, down);
    const auto events = cycle();
    EXPECT_EQ(events.size(), 200u);
    EXPECT_TRUE(std::ranges::all_of(events, [](const InputEvent& e) { return e == key('A'); }));
    // Held when the poller started: no stroke told, the state does.
    source.press('Z');
    EXPECT_EQ(cycle(), std::vector<InputEvent>{key('Z')});
    source.stroke('Z', false);
    source.stroke('Z', true);
    EXPECT_EQ(cycle(), std::vector<InputEvent>{key('Z')});
}

// The poller with the stage's shortcut switch.
class ShortcutPollerTest : public PollerTest {
  protected:
    std::vector<InputEvent> cycle_taking(platform::MonoTime step = 8ms) {
        clock.advance(step);
        events.clear();
        taking.run_cycle();
        return events;
    }
    ShortcutKeys shortcuts;
    InputPoller taking{
        source, windows, drag,      main, [this](InputEvent e) { events.push_back(std::move(e)); },
        clock,  nullptr, &shortcuts};
};

TEST_F(ShortcutPollerTest, APressIsTheStagesWhenTakenOrElseWhenThePointerIsOverTheStage) {
    const struct {
        const char* name;
        bool can_take;
        bool taken;
        Point at;
        bool over;
    } cases[] = {
        {"taken", true, true, {1100, 600}, true},
        {"taken though the pointer left since", true, true, {10, 10}, true},
        {"not taken, pointer over", true, false, {1100, 600}, false},
        {"cannot take, pointer over", false, false, {1100, 600}, true},
        {"cannot take, pointer elsewhere", false, false, {10, 10}, false},
        {"cannot take, right of the stage", false, false, {1460, 600}, false},
    };
    source.hears_strokes = true;
    shortcuts.set_taking(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        source.can_take = c.can_take;
        source.cursor_position = c.at;
        cycle_taking();
        source.stroke(116, true, c.taken);
        source.stroke(116, false);
        const auto got = cycle_taking();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].over, c.over);
    }
    // Without strokes, where nothing can be taken, the pointer tells too.
    source.hears_strokes = false;
    source.can_take = false;
    source.cursor_position = Point{1100, 600};
    cycle_taking();
    source.press(116);
    EXPECT_TRUE(cycle_taking().at(0).over);
}

TEST_F(ShortcutPollerTest, TheKeysAreTakenExactlyWhileThePointerIsOverTheStageAndTheSwitchIsOn) {
    source.can_take = true;
    const std::vector<int> shortcut_keys(kShortcutVks.begin(), kShortcutVks.end());
    const auto takes_after = [&](auto step) {
        source.takes.clear();
        step();
        cycle_taking();
        return source.takes;
    };
    using Takes = std::vector<std::vector<int>>;
    source.cursor_position = Point{10, 10};
    EXPECT_EQ(takes_after([] {}), Takes{});
    EXPECT_EQ(takes_after([&] {
                  source.cursor_position = Point{1100, 600};
              }),
              Takes{})
        << "the switch is off until the page asks";
    EXPECT_EQ(takes_after([&] { shortcuts.set_taking(true); }), Takes{shortcut_keys});
    EXPECT_EQ(takes_after([&] {
                  source.cursor_position = Point{1110, 610};
              }),
              Takes{})
        << "taken once";
    EXPECT_EQ(takes_after([&] { source.cursor_position = Point{999, 610}; }), Takes{{}});
    EXPECT_EQ(takes_after([&] {
                  source.cursor_position = Point{1000, 610};
              }),
              Takes{shortcut_keys});
    // The stage moves away under a resting pointer: seen within the recheck period.
    windows.windows[kMain].rect = Rect{0, 0, 460, 360};
    EXPECT_EQ(takes_after([] {}), Takes{});
    clock.advance(kOverRecheckPeriod);
    EXPECT_EQ(takes_after([] {}), Takes{{}});
    windows.windows[kMain].rect = Rect{1000, 500, 1460, 860};
    EXPECT_EQ(takes_after([&] {
                  source.cursor_position = Point{1100, 600};
              }),
              Takes{shortcut_keys});
    EXPECT_EQ(takes_after([&] { shortcuts.set_taking(false); }), Takes{{}});
    // A source that cannot take is never asked.
    shortcuts.set_taking(true);
    source.can_take = false;
    clock.advance(kOverRecheckPeriod);
    EXPECT_EQ(takes_after([] {}), Takes{});
}

TEST_F(PollerTest, APressAnotherWindowTakesOverTheMainWindowIsCovered) {
    constexpr platform::NativeWindow kOver = 7;
    constexpr platform::NativeWindow kBelow = 8;
    windows.windows[kBelow] = {Rect{0, 0, 1920, 1080}, 96};
    windows.windows[kOver] = {Rect{1200, 600, 1600, 900}, 96};
    const struct {
        const char* name;
        std::vector<platform::NativeWindow> stacking;
        bool main_passes;
        Point at;
        bool covered;
    } cases[] = {
        {"stage on top", {kBelow, kOver, kMain}, false, {1300, 700}, false},
        {"under another window", {kBelow, kMain, kOver}, false, {1300, 700}, true},
        {"beside the window over it", {kBelow, kMain, kOver}, false, {1100, 550}, false},
        {"through the input shape", {kBelow, kMain}, true, {1100, 550}, true},
        {"outside the stage", {kBelow, kMain, kOver}, false, {1500, 950}, false},
        {"stacking unknown", {}, false, {1300, 700}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        windows.stacking = c.stacking;
        windows.windows[kMain].passes_presses = c.main_passes;
        source.cursor_position = c.at;
        cycle();
        source.press(platform::kVkLeftButton);
        source.press(platform::kVkRightButton);
        const auto pressed = cycle();
        source.release(platform::kVkLeftButton);
        source.release(platform::kVkRightButton);
        const auto released = cycle();
        ASSERT_EQ(pressed.size(), 2u);
        ASSERT_EQ(released.size(), 1u);
        EXPECT_EQ(pressed[0].covered, c.covered) << "click";
        EXPECT_EQ(pressed[1].covered, c.covered) << "rclick";
        EXPECT_EQ(released[0].covered, c.covered) << "mouseup";
    }
}

// A clock whose waits end the loop after three cycles.
class StoppingClock final : public platform::Clock {
  public:
    explicit StoppingClock(std::stop_source& stop) : stop_(stop) {}
    platform::MonoTime now() override { return current += 3ms; }
    void sleep_until(platform::MonoTime deadline) override {
        deadlines.push_back(deadline);
        if (deadlines.size() == 3) stop_.request_stop();
    }
    platform::MonoTime current{};
    std::vector<platform::MonoTime> deadlines;

  private:
    std::stop_source& stop_;
};

// Runs a poller on the source until a StoppingClock ends it after three cycles; the clock.
std::vector<platform::MonoTime> run_three_cycles(platform::InputSource& source) {
    platform::sim::SimWindowSystem windows;
    MoveDragState drag;
    MainWindowHandle main;
    std::stop_source stop;
    StoppingClock clock(stop);
    InputPoller poller{source, windows, drag, main, [](InputEvent) {}, clock};
    poller.run(stop.get_token());
    return clock.deadlines;
}

TEST(InputPollerRun, WaitsUntilAnAbsoluteDeadline8msAfterEachCycle) {
    platform::sim::SimInputSource source;
    const auto deadlines = run_three_cycles(source);
    EXPECT_EQ(source.cycles, 3);
    // Every clock read advances it 3 ms: the construction, each cycle and each wait read it.
    EXPECT_EQ(deadlines,
              (std::vector<platform::MonoTime>{9ms + 8ms, 15ms + 8ms, 21ms + 8ms}));
}

// A source that can wait for input: it records each wait with the cycles run before it.
class WaitingSource final : public platform::InputSource {
  public:
    bool key_down(int vk) override { return vk == held; }
    std::optional<Point> cursor() override { return Point{5, 5}; }
    void begin_cycle() override { ++cycles; }
    bool wait_for_input(std::stop_token, std::chrono::milliseconds timeout) override {
        waits.emplace_back(cycles, timeout);
        return true;
    }
    int cycles = 0;
    int held = 0;
    std::vector<std::pair<int, std::chrono::milliseconds>> waits;
};

TEST(InputPollerRun, ASourceThatCanWaitIsWaitedOnAfterEachCycleAndItsPeriod) {
    WaitingSource source;
    // The 8 ms period still follows every cycle, so a burst of input is sampled as before.
    EXPECT_EQ(run_three_cycles(source).size(), 3u);
    using W = std::pair<int, std::chrono::milliseconds>;
    EXPECT_EQ(source.waits, (std::vector<W>{{1, kIdleSamplePeriod}, {2, kIdleSamplePeriod},
                                            {3, kIdleSamplePeriod}}));
}

TEST(InputPollerRun, AHeldButtonKeepsTheFixedPeriodSoADragFollowsEveryMove) {
    for (const int button : {platform::kVkLeftButton, platform::kVkRightButton}) {
        WaitingSource source;
        source.held = button;
        run_three_cycles(source);
        EXPECT_EQ(source.cycles, 3) << button;
        EXPECT_TRUE(source.waits.empty()) << button;
    }
}

TEST_F(PollerTest, AResyncTakesHeldKeysAndTheCursorWithoutEvents) {
    source.cursor_position = Point{1010, 510};
    cycle();
    source.press(65);
    source.press(platform::kVkLeftButton);
    source.cursor_position = Point{1200, 600};
    poller.resync();
    EXPECT_TRUE(cycle().empty()) << "held across the resync, cursor at its new origin";
    source.release(65);
    source.release(platform::kVkLeftButton);
    ASSERT_EQ(cycle().size(), 1u);
    EXPECT_EQ(events[0].kind, "mouseup");
    source.press(65);
    EXPECT_EQ(cycle(), std::vector<InputEvent>{key(65)});
}

// The real loop on its own thread, with a source whose state and counters are atomic.
class AtomicSource final : public platform::InputSource {
  public:
    bool key_down(int vk) override {
        ++queries;
        return down[vk].load();
    }
    std::optional<Point> cursor() override {
        ++cursor_reads;
        return Point{x.load(), y.load()};
    }
    void begin_cycle() override { ++cycles; }
    void set_watching(bool on) override { watching.push_back(on); }
    bool can_take_keys() const override { return true; }
    void take_keys(std::span<const int> vks) override { takes.push_back(!vks.empty()); }

    std::array<std::atomic<bool>, 256> down{};
    std::atomic<std::int32_t> x{10};
    std::atomic<std::int32_t> y{10};
    std::atomic<int> cycles{0};
    std::atomic<int> queries{0};
    std::atomic<int> cursor_reads{0};
    std::vector<bool> watching;  // poller thread only, read after it ends
    std::vector<bool> takes;     // likewise
};

TEST(InputPollerRun, APausedPollerSamplesNothingAndResumesWithoutStalePresses) {
    AtomicSource source;
    platform::sim::SimWindowSystem windows;
    platform::MonotonicClock clock;
    MoveDragState drag;
    MainWindowHandle main;
    // The pointer over the stage with the shortcut keys asked for: taken while listening.
    windows.windows[kMain] = {Rect{0, 0, 1000, 1000}, 96};
    main.set(kMain);
    ShortcutKeys shortcuts;
    shortcuts.set_taking(true);
    InputPause pause;
    std::mutex mutex;
    std::vector<InputEvent> events;
    auto seen = [&] {
        std::lock_guard lock(mutex);
        return events;
    };
    // Waits up to two seconds for the poller to run `n` more cycles.
    auto cycles_after = [&](int n) {
        const int start = source.cycles.load();
        for (int i = 0; i < 400 && source.cycles.load() < start + n; ++i)
            std::this_thread::sleep_for(5ms);
        return source.cycles.load() >= start + n;
    };
    pause.set(true);
    std::jthread thread = start_input_poller(
        source, windows, drag, main, clock,
        [&](InputEvent e) {
            std::lock_guard lock(mutex);
            events.push_back(std::move(e));
        },
        &pause, &shortcuts);

    source.down[65] = true;
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(source.cycles.load(), 0);
    EXPECT_EQ(source.queries.load(), 0);
    EXPECT_EQ(source.cursor_reads.load(), 0);
    EXPECT_TRUE(seen().empty());

    source.x = 300;
    pause.set(false);
    ASSERT_TRUE(cycles_after(3));
    EXPECT_TRUE(seen().empty()) << "the key held and the cursor moved across the pause";

    source.down[66] = true;
    ASSERT_TRUE(cycles_after(3));
    EXPECT_EQ(seen(), std::vector<InputEvent>{key(66)});

    pause.set(true);
    const int parked_at = source.cycles.load();
    const int queried = source.queries.load();
    source.down[67] = true;
    source.y = 400;
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(source.cycles.load(), parked_at);
    EXPECT_EQ(source.queries.load(), queried);
    EXPECT_EQ(seen(), std::vector<InputEvent>{key(66)});

    // A stop ends a parked poller.
    thread.request_stop();
    thread.join();
    EXPECT_EQ(source.watching, (std::vector<bool>{false, true, false}));
    EXPECT_EQ(source.takes, (std::vector<bool>{true, false})) << "a deaf cat keeps no key";
}

}  // namespace
}  // namespace mewlin::input
