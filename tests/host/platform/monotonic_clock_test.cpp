#include <gtest/gtest.h>

#include "platform/clock.hpp"

namespace mewlin::platform {
namespace {

using namespace std::chrono_literals;

TEST(MonotonicClock, WaitsUntilTheAbsoluteDeadline) {
    MonotonicClock clock;
    const MonoTime deadline = clock.now() + 3ms;
    clock.sleep_until(deadline);
    EXPECT_GE(clock.now(), deadline);
    const MonoTime past = clock.now() - 1s;
    clock.sleep_until(past);  // returns at once
    EXPECT_GE(clock.now(), past);
}

}  // namespace
}  // namespace mewlin::platform
