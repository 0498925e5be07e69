#pragma once
// The program's runtime on standalone Asio: a fixed pool of task threads with the timers on
// it, and a blocking pool that grows a thread whenever every one of its threads is busy, so
// a long job (the capture dispatcher, a replay) never holds up the others.

#include <memory>

#include "app/runtime.h"

namespace korvane::app {

class AsioRuntime final : public Runtime {
 public:
  // task_threads 0: one per processor, at least 2.
  explicit AsioRuntime(unsigned task_threads = 0);
  ~AsioRuntime() override;
  AsioRuntime(const AsioRuntime&) = delete;
  AsioRuntime& operator=(const AsioRuntime&) = delete;

  Clock::time_point now() const override;
  void spawn(Task task) override;
  void spawn_blocking(Task job) override;
  void spawn_at(Clock::time_point deadline, Task task) override;

  // Cancels the timers, drops what is spawned from now on, and waits for the running tasks
  // and blocking jobs (queued ones included) to end. Tasks hold the application handle,
  // which holds the runtime: this is what lets the two go.
  void shutdown();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace korvane::app
