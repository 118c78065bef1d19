#include "shell/worker_pool.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <latch>

namespace mewlin::shell {
namespace {

using namespace std::chrono_literals;

// However many slow jobs wait, a quick one finds its own thread; a slow one queues behind the
// slow lane only.
TEST(WorkerPool, SlowJobsNeverHoldTheQuickLane) {
    std::latch release(1);
    std::promise<void> quick_ran, slow_queued_ran;
    {
        WorkerPool pool(1, 1);
        pool.post([&] { release.wait(); }, Lane::slow);
        pool.post([&] { slow_queued_ran.set_value(); }, Lane::slow);
        pool.post([&] { quick_ran.set_value(); });
        EXPECT_EQ(quick_ran.get_future().wait_for(5s), std::future_status::ready);
        auto queued = slow_queued_ran.get_future();
        EXPECT_EQ(queued.wait_for(200ms), std::future_status::timeout);
        release.count_down();
        EXPECT_EQ(queued.wait_for(5s), std::future_status::ready);
    }
}

}  // namespace
}  // namespace mewlin::shell
