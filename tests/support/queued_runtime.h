#pragma once
// A runtime for command tests: spawned tasks and blocking jobs wait in one queue until the
// test runs them, so a test sees what a call did before its task ran.

#include <deque>
#include <mutex>

#include "app/runtime.h"

namespace korvane::testing {

class QueuedRuntime : public app::Runtime {
 public:
  Clock::time_point now() const override { return Clock::time_point{}; }
  void spawn(Task task) override { push(std::move(task)); }
  void spawn_blocking(Task job) override { push(std::move(job)); }
  void spawn_at(Clock::time_point, Task task) override { push(std::move(task)); }

  std::size_t pending() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
  }
  // Runs queued work, and what it queues in turn, until nothing is left.
  std::size_t run_all() {
    std::size_t ran = 0;
    for (;;) {
      Task task;
      {
        std::lock_guard lock(mutex_);
        if (queue_.empty()) return ran;
        task = std::move(queue_.front());
        queue_.pop_front();
      }
      task();
      ++ran;
    }
  }

 private:
  void push(Task task) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
  }

  mutable std::mutex mutex_;
  std::deque<Task> queue_;
};

}  // namespace korvane::testing
