#include "shell/worker_pool.hpp"

namespace mewlin::shell {

namespace {

std::size_t index(Lane lane) {
    return lane == Lane::slow ? 1 : 0;
}

}  // namespace

WorkerPool::WorkerPool(std::size_t quick_threads, std::size_t slow_threads) {
    for (std::size_t i = 0; i < quick_threads + slow_threads; ++i) {
        const Lane lane = i < quick_threads ? Lane::quick : Lane::slow;
        threads_.emplace_back([this, lane](std::stop_token stop) { run(stop, lane); });
    }
}

WorkerPool::~WorkerPool() {
    for (auto& thread : threads_) thread.request_stop();
    for (auto& ready : ready_) ready.notify_all();
    threads_.clear();
}

void WorkerPool::post(std::function<void()> job, Lane lane) {
    {
        std::lock_guard lock(mutex_);
        jobs_[index(lane)].push_back(std::move(job));
    }
    ready_[index(lane)].notify_one();
}

void WorkerPool::run(std::stop_token stop, Lane lane) {
    auto& queue = jobs_[index(lane)];
    auto& ready = ready_[index(lane)];
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            if (!ready.wait(lock, stop, [&queue] { return !queue.empty(); })) return;
            job = std::move(queue.front());
            queue.pop_front();
        }
        job();
    }
}

}  // namespace mewlin::shell
