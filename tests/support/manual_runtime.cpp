/*
 * Keeps tasks in a map keyed by deadline and spawn number, and runs them one at a time through
 * run_next_due. One mutex guards the clock, the counter and the queue, and it is released before a
 * task runs, so a task can read the clock or spawn more work without deadlock.
 */
#include "support/manual_runtime.h"

namespace korvane::testing {

ManualRuntime::ManualRuntime()
    : start_(Clock::time_point{} + std::chrono::hours(1)), now_(start_) {}

ManualRuntime::Clock::time_point ManualRuntime::now() const {
  std::lock_guard lock(mutex_);
  return now_;
}

void ManualRuntime::spawn(Task task) {
  spawn_at(now(), std::move(task));
}

void ManualRuntime::spawn_blocking(Task job) {
  spawn_at(now(), std::move(job));
}

void ManualRuntime::spawn_at(Clock::time_point deadline, Task task) {
  std::lock_guard lock(mutex_);
  queue_.emplace(std::make_pair(deadline, sequence_++), std::move(task));
}

bool ManualRuntime::run_next_due(Clock::time_point limit) {
  Task task;
  {
    std::lock_guard lock(mutex_);
    if (queue_.empty() || queue_.begin()->first.first > limit) return false;
    auto first = queue_.begin();
    // The clock never goes back for a late task: with now_ at 5 s, a task due at 3 s runs and sees
    // 5 s.
    if (first->first.first > now_) now_ = first->first.first;
    task = std::move(first->second);
    queue_.erase(first);
  }
  task();
  return true;
}

void ManualRuntime::run_due() {
  // The limit is read anew each round, so a task that calls move_clock can make further tasks due.
  while (run_next_due(now())) {
  }
}

void ManualRuntime::advance(Clock::duration by) {
  const Clock::time_point target = now() + by;
  while (run_next_due(target)) {
  }
  std::lock_guard lock(mutex_);
  if (now_ < target) now_ = target;
}

void ManualRuntime::move_clock(Clock::duration by) {
  std::lock_guard lock(mutex_);
  now_ += by;
}

std::size_t ManualRuntime::pending() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

}  // namespace korvane::testing

namespace korvane::testing {

void ManualRuntime::drop_pending() {
  // Declared outside the locked block, so the tasks and whatever they captured are destroyed after
  // the mutex is released.
  decltype(queue_) dropped;
  {
    std::lock_guard lock(mutex_);
    dropped.swap(queue_);
  }
}

}  // namespace korvane::testing
