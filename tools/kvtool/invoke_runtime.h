#pragma once
// The runtime wrapper of `kvtool invoke`: once the session has a replayed fight, every task
// spawned from then on runs with the replay clock set, so that tasks see the same "now" as
// the commands that run at once.

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>

#include "app/runtime.h"

namespace korvane::kvtool {

class ClockedRuntime : public app::Runtime {
 public:
  explicit ClockedRuntime(std::shared_ptr<app::Runtime> inner) : inner_(std::move(inner)) {}

  // The time of the replay; tasks spawned before keep the system clock.
  void set_clock(std::int64_t clock_ms) { clock_ms_.store(clock_ms); }

  Clock::time_point now() const override { return inner_->now(); }
  void spawn(Task task) override { inner_->spawn(clocked(std::move(task))); }
  void spawn_blocking(Task job) override { inner_->spawn_blocking(clocked(std::move(job))); }
  void spawn_at(Clock::time_point deadline, Task task) override {
    inner_->spawn_at(deadline, clocked(std::move(task)));
  }

 private:
  static constexpr std::int64_t kNoClock = std::numeric_limits<std::int64_t>::min();

  Task clocked(Task task) const;

  std::shared_ptr<app::Runtime> inner_;
  std::atomic<std::int64_t> clock_ms_{kNoClock};
};

}  // namespace korvane::kvtool
