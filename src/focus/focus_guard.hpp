// The main window's focus guard: it takes over how the borderless window reacts to activation
// and focus changes, so that no frame is computed or painted for it and the window is repainted
// at once whenever it gains or loses activation or focus. Two threads go with it: one writes the
// guard's counters to a small file whenever they change, one keeps the frame styles off.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

#include "platform/clock.hpp"
#include "platform/types.hpp"
#include "platform/window_system.hpp"

namespace mewlin::focus {

// The window messages the guard tells apart, with the numbers the window procedures use.
inline constexpr unsigned kWmActivate = 0x0006;
inline constexpr unsigned kWmSetFocus = 0x0007;
inline constexpr unsigned kWmKillFocus = 0x0008;
inline constexpr unsigned kWmNcCalcSize = 0x0083;
inline constexpr unsigned kWmNcActivate = 0x0086;

using MessageResult = std::int64_t;
// A window procedure: (window, message, wParam, lParam) → result.
using Procedure =
    std::function<MessageResult(platform::NativeWindow, unsigned, std::uint64_t, std::int64_t)>;

// What the guard needs of the window system.
class WindowProcedures {
  public:
    virtual ~WindowProcedures() = default;
    // Puts `procedure` in front of the window's own message handling; answers the procedure it
    // replaced, or an empty one when the window's handling cannot be replaced.
    virtual Procedure replace_procedure(platform::NativeWindow window, Procedure procedure) = 0;
    // The system's default handling of a message.
    virtual MessageResult default_procedure(platform::NativeWindow window, unsigned message,
                                            std::uint64_t wparam, std::int64_t lparam) = 0;
    // Invalidates the whole window, frame included, and repaints it before returning. Any
    // thread; from other threads than the window's own the repaint may happen a moment later.
    virtual void redraw_now(platform::NativeWindow window) = 0;
};

// A count of changes announced from any thread, and a wait for the next.
class ChangeCount {
  public:
    void add();
    std::uint64_t get();
    // Until the count passes `seen`; false when the thread is asked to stop first.
    bool wait_past(std::uint64_t seen, std::stop_token stop);

  private:
    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::uint64_t count_ = 0;
};

// Process-wide counts of what the guard did; only ever grow. `changes` is announced after a
// count grew: the stats writer sleeps until then.
struct FocusGuardCounters {
    std::atomic<std::uint64_t> ncactivate{0};
    std::atomic<std::uint64_t> sync_redraw{0};
    std::atomic<std::uint64_t> last_latency_us{0};
    mutable ChangeCount changes;
};

class FocusGuard {
  public:
    FocusGuard(WindowProcedures& procedures, platform::WindowStyles& styles, platform::Clock& clock,
               FocusGuardCounters& counters)
        : procedures_(procedures), styles_(styles), clock_(clock), counters_(counters) {}

    // Strips the frame styles and puts the guard in front of the window's own procedure; the
    // frame is refreshed only when that succeeded. A second call does not replace it again.
    void install(platform::NativeWindow window);
    bool installed() const { return static_cast<bool>(previous_); }

    // The guard's window procedure.
    MessageResult procedure(platform::NativeWindow window, unsigned message, std::uint64_t wparam,
                            std::int64_t lparam);

  private:
    MessageResult repaint_after(platform::NativeWindow window, MessageResult result);

    WindowProcedures& procedures_;
    platform::WindowStyles& styles_;
    platform::Clock& clock_;
    FocusGuardCounters& counters_;
    Procedure previous_;  // empty until installation succeeded
};

// {"ncactivate":N,"sync_redraw":N,"last_latency_us":N}, one line, no spaces.
std::string stats_text(std::uint64_t ncactivate, std::uint64_t sync_redraw,
                       std::uint64_t last_latency_us);

inline constexpr std::string_view kStatsFileName = "mewlin_focus_guard_stats.json";

// Writes the counters to the stats file whenever the two counts change (not at start; a
// change of the latency alone does not count). Failures are ignored: the next change tries
// again with the new values.
class StatsWriter {
  public:
    using Directory = std::function<Result<std::filesystem::path>()>;
    StatsWriter(const FocusGuardCounters& counters, Directory directory)
        : counters_(counters), directory_(std::move(directory)) {}

    // One look at the counters; true when it tried to write.
    bool step();

  private:
    const FocusGuardCounters& counters_;
    Directory directory_;
    std::uint64_t written_nc_ = 0;
    std::uint64_t written_sr_ = 0;
};

// Writes the whole content of a file (created 0600 or cut to the new text); a symbolic link in
// its place is refused.
Status write_whole_file(const std::filesystem::path& path, std::string_view text);

// One turn of the frame keeper: strip the frame styles (again after `interval` when some were
// there) and then repaint, wait `interval`. `wait` answers false when the keeper is to stop.
using Wait = std::function<bool(std::chrono::milliseconds)>;
bool frame_keeper_turn(platform::WindowStyles& styles, WindowProcedures& procedures,
                       platform::NativeWindow window, std::chrono::milliseconds interval,
                       const Wait& wait);

inline constexpr std::chrono::milliseconds kStatsInterval{120};
inline constexpr std::chrono::milliseconds kFrameKeeperInterval{40};

// The two threads; they run until the returned thread is stopped (or destroyed). The stats
// writer looks after each announced change, at most once every `interval`. The frame keeper
// turns every `interval`, or only after a change where the styles announce changes.
std::jthread start_stats_writer(const FocusGuardCounters& counters, StatsWriter::Directory dir,
                                std::chrono::milliseconds interval = kStatsInterval);
std::jthread start_frame_keeper(platform::WindowStyles& styles, WindowProcedures& procedures,
                                platform::NativeWindow window,
                                std::chrono::milliseconds interval = kFrameKeeperInterval);

}  // namespace mewlin::focus
