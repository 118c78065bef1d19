#include "shell/event_queue.hpp"

#include <utility>

#include "input/input_event.hpp"

namespace mewlin::shell {

bool may_wait(const Event& event) {
    if (event.name != input::kInputEventName || !event.payload || !event.payload->is_object())
        return false;
    const auto kind = event.payload->find("kind");
    return kind != event.payload->end() && *kind == input::kKindMouse;
}

EventQueue::Deliver EventQueue::push(Event event) {
    const bool waits = may_wait(event);
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
    // An event that may not wait goes at once, and takes the moves queued before it along.
    if (now_arranged_) return Deliver::already;
    if (!waits) {
        now_arranged_ = true;
        return Deliver::now;
    }
    if (wait_arranged_) return Deliver::already;
    wait_arranged_ = true;
    return Deliver::after_wait;
}

void EventQueue::append(Event event) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
}

std::deque<Event> EventQueue::take(bool waited) {
    std::lock_guard lock(mutex_);
    (waited ? wait_arranged_ : now_arranged_) = false;
    return std::exchange(events_, {});
}

}  // namespace mewlin::shell
