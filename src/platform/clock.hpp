// The monotonic clock and the absolute wait of the poll loop, behind an interface so tests can
// run cycles without real time.
#pragma once

#include <chrono>

namespace mewlin::platform {

// Time since an arbitrary origin of a clock that never jumps with the wall clock.
using MonoTime = std::chrono::nanoseconds;

class Clock {
  public:
    virtual ~Clock() = default;
    virtual MonoTime now() = 0;
    // Waits until the clock reaches deadline (returns at once when it already has).
    virtual void sleep_until(MonoTime deadline) = 0;
};

// CLOCK_MONOTONIC with an absolute clock_nanosleep: the wait is not rounded up to a scheduler
// tick, and an interrupted wait resumes towards the same deadline instead of starting over.
class MonotonicClock final : public Clock {
  public:
    MonoTime now() override;
    void sleep_until(MonoTime deadline) override;
};

}  // namespace mewlin::platform
