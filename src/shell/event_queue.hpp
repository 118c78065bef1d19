// The events on their way to the pages: queued from any thread, taken on the UI thread in the
// order they were queued.
#pragma once

#include <chrono>
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace mewlin::shell {

struct Event {
    std::string name;
    std::optional<nlohmann::ordered_json> payload;  // keeps the sender's key order
};

// How long a pointer move may wait for the ones after it. Every delivery wakes the UI thread
// and the web process and crosses between them twice, and the pointer moves up to 125 times a
// second; a page shows a move no sooner than its next follow repaint (every 50 ms) anyway.
inline constexpr std::chrono::milliseconds kPointerMoveWait{32};

// A pointer move: the one event that may wait to go out with those after it.
bool may_wait(const Event& event);

class EventQueue {
  public:
    // What the caller arranges after a push: nothing (a delivery that takes the event is
    // already arranged), a delivery at once, or one after kPointerMoveWait.
    enum class Deliver { already, now, after_wait };
    Deliver push(Event event);
    // Queues an event that the caller delivers itself right after.
    void append(Event event);
    // Everything queued, in order. `waited`: the delivery arranged after the wait takes it.
    std::deque<Event> take(bool waited);

  private:
    std::mutex mutex_;
    std::deque<Event> events_;
    bool now_arranged_ = false;
    bool wait_arranged_ = false;
};

}  // namespace mewlin::shell
