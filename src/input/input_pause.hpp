// The switch that has the poller stop sampling altogether while the user wants the cat deaf.
// The command thread sets it; the poller parks on it between cycles.
#pragma once

#include <condition_variable>
#include <mutex>
#include <stop_token>

namespace mewlin::input {

class InputPause {
  public:
    // When set(true) returns, no cycle is running and none starts until set(false): a cycle
    // holds the same lock the switch takes.
    void set(bool paused) {
        std::lock_guard lock(mutex_);
        paused_ = paused;
        changed_.notify_all();
    }
    bool paused() const {
        std::lock_guard lock(mutex_);
        return paused_;
    }

  private:
    friend class InputPoller;
    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    bool paused_ = false;
};

}  // namespace mewlin::input
