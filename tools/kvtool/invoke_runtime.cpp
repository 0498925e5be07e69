#include "invoke_runtime.h"

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/thread_pool.hpp>

#include "combat/replay_clock.h"

namespace korvane::kvtool {
namespace {

class PoolRuntime : public app::Runtime {
 public:
  PoolRuntime() : tasks_(2), blocking_(2) {}
  ~PoolRuntime() override {
    tasks_.stop();
    blocking_.stop();
    tasks_.join();
    blocking_.join();
  }

  Clock::time_point now() const override { return Clock::now(); }
  void spawn(Task task) override { asio::post(tasks_, std::move(task)); }
  void spawn_blocking(Task job) override { asio::post(blocking_, std::move(job)); }
  void spawn_at(Clock::time_point deadline, Task task) override {
    auto timer = std::make_shared<asio::steady_timer>(tasks_.get_executor(), deadline);
    timer->async_wait([timer, task = std::move(task)](const std::error_code& error) {
      if (!error) task();
    });
  }

 private:
  asio::thread_pool tasks_;
  asio::thread_pool blocking_;
};

}  // namespace

std::shared_ptr<app::Runtime> new_pool_runtime() {
  return std::make_shared<PoolRuntime>();
}

app::Runtime::Task ClockedRuntime::clocked(Task task) const {
  if (!clock_ms_) return task;
  return [clock = *clock_ms_, task = std::move(task)] {
    combat::ReplayClockScope scope(clock);
    task();
  };
}

}  // namespace korvane::kvtool
