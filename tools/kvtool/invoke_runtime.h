#pragma once
// The runtime wrapper of `kvtool invoke`: every task runs with the replay clock set, so that
// task commands see the same "now" as the commands that run at once.

#include <cstdint>
#include <memory>
#include <optional>

#include "app/runtime.h"

namespace korvane::kvtool {

class ClockedRuntime : public app::Runtime {
 public:
  ClockedRuntime(std::shared_ptr<app::Runtime> inner, std::optional<std::int64_t> clock_ms)
      : inner_(std::move(inner)), clock_ms_(clock_ms) {}

  Clock::time_point now() const override { return inner_->now(); }
  void spawn(Task task) override { inner_->spawn(clocked(std::move(task))); }
  void spawn_blocking(Task job) override { inner_->spawn_blocking(clocked(std::move(job))); }
  void spawn_at(Clock::time_point deadline, Task task) override {
    inner_->spawn_at(deadline, clocked(std::move(task)));
  }

 private:
  Task clocked(Task task) const;

  std::shared_ptr<app::Runtime> inner_;
  std::optional<std::int64_t> clock_ms_;
};

}  // namespace korvane::kvtool
