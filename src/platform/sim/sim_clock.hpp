// A clock that moves only when a test moves it; a wait jumps straight to its deadline.
#pragma once

#include <vector>

#include "platform/clock.hpp"

namespace mewlin::platform::sim {

class SimClock final : public Clock {
  public:
    MonoTime now() override { return current; }
    void sleep_until(MonoTime deadline) override {
        deadlines.push_back(deadline);
        if (deadline > current) current = deadline;
    }
    void advance(MonoTime step) { current += step; }

    MonoTime current{};
    std::vector<MonoTime> deadlines;
};

}  // namespace mewlin::platform::sim
