// A few threads that run page commands so a slow command never freezes the windows. Commands
// that wait on the network run in a lane of their own, so however long they take, the window
// commands always find a free thread.
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace mewlin::shell {

enum class Lane { quick, slow };

class WorkerPool {
  public:
    WorkerPool(std::size_t quick_threads, std::size_t slow_threads);
    // Lets the running jobs finish; jobs still queued are dropped.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void post(std::function<void()> job, Lane lane = Lane::quick);

  private:
    void run(std::stop_token stop, Lane lane);

    std::mutex mutex_;
    std::array<std::condition_variable_any, 2> ready_;  // one per lane
    std::array<std::deque<std::function<void()>>, 2> jobs_;
    std::vector<std::jthread> threads_;
};

}  // namespace mewlin::shell
