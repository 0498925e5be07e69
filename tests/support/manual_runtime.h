#pragma once
// A runtime whose clock only moves when the test says so. Tasks, blocking jobs and timers
// all run on the test's thread, in deadline order (then in the order they were spawned):
//
//   ManualRuntime runtime;
//   runtime.spawn_after(2s, task);
//   runtime.advance(1999ms);   // nothing yet
//   runtime.advance(1ms);      // task runs, and sees now() at its deadline

#include <cstdint>
#include <map>
#include <mutex>
#include <utility>

#include "app/runtime.h"

namespace korvane::testing {

class ManualRuntime final : public app::Runtime {
 public:
  ManualRuntime();

  Clock::time_point now() const override;
  void spawn(Task task) override;
  void spawn_blocking(Task job) override;
  void spawn_at(Clock::time_point deadline, Task task) override;

  // Runs what is due now, including what those tasks spawn for now.
  void run_due();
  // Moves the clock forward, running every task on the way at its own deadline.
  void advance(Clock::duration by);
  // Moves the clock without running anything (time passing inside a task).
  void move_clock(Clock::duration by);
  std::size_t pending() const;
  // Forgets every queued task unrun.
  void drop_pending();
  // The time the runtime started at, for deadlines relative to it.
  Clock::time_point start() const { return start_; }

 private:
  bool run_next_due(Clock::time_point limit);

  const Clock::time_point start_;
  mutable std::mutex mutex_;
  Clock::time_point now_;
  std::uint64_t sequence_ = 0;
  std::multimap<std::pair<Clock::time_point, std::uint64_t>, Task> queue_;
};

}  // namespace korvane::testing
