#pragma once
// The asynchronous runtime the application's tasks run on: a pool for short tasks, a separate
// pool for blocking work, and timers on one monotonic clock. An interface, so tests drive the
// tasks with a clock of their own.

#include <chrono>
#include <functional>

namespace korvane::app {

class Runtime {
 public:
  using Clock = std::chrono::steady_clock;
  using Task = std::function<void()>;

  virtual ~Runtime() = default;

  virtual Clock::time_point now() const = 0;
  // A short task on the pool.
  virtual void spawn(Task task) = 0;
  // Work that may block (file and dialog work, a replay): never on the task pool.
  virtual void spawn_blocking(Task job) = 0;
  // Runs the task at the deadline, or at once when the deadline has passed.
  virtual void spawn_at(Clock::time_point deadline, Task task) = 0;

  void spawn_after(Clock::duration delay, Task task) { spawn_at(now() + delay, std::move(task)); }
};

}  // namespace korvane::app
