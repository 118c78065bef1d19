#include "focus/focus_guard.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>

#include "window/styles.hpp"

namespace mewlin::focus {

void FocusGuard::install(platform::NativeWindow window) {
    window::strip_frame_styles(styles_, window);
    if (previous_) return;
    Procedure previous = procedures_.replace_procedure(
        window, [this](platform::NativeWindow w, unsigned message, std::uint64_t wparam,
                       std::int64_t lparam) { return procedure(w, message, wparam, lparam); });
    if (!previous) return;
    previous_ = std::move(previous);
    // A failed refresh changes nothing that matters: the guard is in place.
    styles_.refresh_frame(window);
}

MessageResult FocusGuard::repaint_after(platform::NativeWindow window, MessageResult result) {
    procedures_.redraw_now(window);
    counters_.sync_redraw.fetch_add(1, std::memory_order_relaxed);
    return result;
}

MessageResult FocusGuard::procedure(platform::NativeWindow window, unsigned message,
                                    std::uint64_t wparam, std::int64_t lparam) {
    // The whole window is client area: no frame is ever computed for it.
    if (message == kWmNcCalcSize && wparam != 0) return 0;
    if (!previous_) return procedures_.default_procedure(window, message, wparam, lparam);
    switch (message) {
        case kWmActivate:
        case kWmSetFocus:
        case kWmKillFocus: {
            const MessageResult result =
                repaint_after(window, previous_(window, message, wparam, lparam));
            counters_.changes.add();
            return result;
        }
        case kWmNcActivate: {
            const platform::MonoTime start = clock_.now();
            counters_.ncactivate.fetch_add(1, std::memory_order_relaxed);
            // -1 keeps the default handling from painting a frame for the new state.
            const MessageResult result =
                repaint_after(window, previous_(window, kWmNcActivate, wparam, -1));
            const auto took =
                std::chrono::duration_cast<std::chrono::microseconds>(clock_.now() - start);
            counters_.last_latency_us.store(static_cast<std::uint64_t>(std::max<std::int64_t>(
                                                0, static_cast<std::int64_t>(took.count()))),
                                            std::memory_order_relaxed);
            counters_.changes.add();
            return result;
        }
        default:
            return previous_(window, message, wparam, lparam);
    }
}

std::string stats_text(std::uint64_t ncactivate, std::uint64_t sync_redraw,
                       std::uint64_t last_latency_us) {
    return "{\"ncactivate\":" + std::to_string(ncactivate) +
           ",\"sync_redraw\":" + std::to_string(sync_redraw) +
           ",\"last_latency_us\":" + std::to_string(last_latency_us) + "}";
}

Status write_whole_file(const std::filesystem::path& path, std::string_view text) {
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return fail(std::strerror(errno));
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const std::string error = std::strerror(errno);
            ::close(fd);
            return fail(error);
        }
        done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) return fail(std::strerror(errno));
    return {};
}

bool StatsWriter::step() {
    const std::uint64_t nc = counters_.ncactivate.load(std::memory_order_relaxed);
    const std::uint64_t sr = counters_.sync_redraw.load(std::memory_order_relaxed);
    if (nc == written_nc_ && sr == written_sr_) return false;
    const std::string text =
        stats_text(nc, sr, counters_.last_latency_us.load(std::memory_order_relaxed));
    if (auto dir = directory_()) (void)write_whole_file(*dir / kStatsFileName, text);
    // Also after a failed write: the next change tries again, this one is not retried.
    written_nc_ = nc;
    written_sr_ = sr;
    return true;
}

bool frame_keeper_turn(platform::WindowStyles& styles, WindowProcedures& procedures,
                       platform::NativeWindow window, std::chrono::milliseconds interval,
                       const Wait& wait) {
    if (window::strip_frame_styles(styles, window)) {
        if (!wait(interval)) return false;
        window::strip_frame_styles(styles, window);
        procedures.redraw_now(window);
    }
    // An unchanged frameless window is not repainted: on X11 every full repaint of the
    // transparent window costs the X server about a tenth of a core at this rate, to show the
    // same pixels again.
    return wait(interval);
}

void ChangeCount::add() {
    {
        std::lock_guard lock(mutex_);
        ++count_;
    }
    changed_.notify_all();
}

std::uint64_t ChangeCount::get() {
    std::lock_guard lock(mutex_);
    return count_;
}

bool ChangeCount::wait_past(std::uint64_t seen, std::stop_token stop) {
    std::unique_lock lock(mutex_);
    return changed_.wait(lock, stop, [&] { return count_ != seen; });
}

namespace {

// Sleeps, waking early when the thread is asked to stop; false then.
bool sleep_unless_stopped(std::stop_token stop, std::chrono::milliseconds interval) {
    std::mutex mutex;
    std::condition_variable woken;
    bool stopped = false;
    std::stop_callback on_stop(stop, [&] {
        {
            std::lock_guard lock(mutex);
            stopped = true;
        }
        woken.notify_all();
    });
    std::unique_lock lock(mutex);
    woken.wait_for(lock, interval, [&] { return stopped; });
    return !stopped;
}

}  // namespace

std::jthread start_stats_writer(const FocusGuardCounters& counters, StatsWriter::Directory dir,
                                std::chrono::milliseconds interval) {
    return std::jthread([&counters, dir = std::move(dir), interval](std::stop_token stop) {
        StatsWriter writer(counters, dir);
        std::uint64_t seen = counters.changes.get();
        writer.step();
        // Idle, the thread sleeps until the guard counts something; a burst of activations is
        // written once an interval.
        while (counters.changes.wait_past(seen, stop)) {
            seen = counters.changes.get();
            writer.step();
            if (!sleep_unless_stopped(stop, interval)) break;
        }
    });
}

std::jthread start_frame_keeper(platform::WindowStyles& styles, WindowProcedures& procedures,
                                platform::NativeWindow window, std::chrono::milliseconds interval) {
    return std::jthread([&styles, &procedures, window, interval](std::stop_token stop) {
        const Wait wait = [&stop](std::chrono::milliseconds ms) {
            return sleep_unless_stopped(stop, ms);
        };
        // Where the desktop tells of style changes, the keeper looks only after one: each look
        // wakes the UI thread, 25 times a second when polling.
        auto changes = std::make_shared<ChangeCount>();
        const bool told = styles.watch_changes(window, [changes] { changes->add(); });
        std::uint64_t seen = changes->get();
        while (frame_keeper_turn(styles, procedures, window, interval, wait)) {
            if (told && !changes->wait_past(seen, stop)) break;
            seen = changes->get();
        }
    });
}

}  // namespace mewlin::focus
