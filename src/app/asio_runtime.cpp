/*
 * Runs work on two sets of threads: a fixed one that drives the io_context for spawned tasks and
 * timers, and one that grows on demand for blocking jobs. Shutdown cancels the timers, drains the
 * first set and then the second, so tasks still finishing can queue blocking jobs, and those
 * already queued still run.
 */
#include "app/asio_runtime.h"

#include <algorithm>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "logging/logger.h"

namespace korvane::app {
namespace {

constexpr std::string_view kAppTarget = "korvane_dps_meter_lib::app";

// A task that throws ends only itself; the pools keep running.
void run_guarded(const Runtime::Task& task) {
  try {
    task();
  } catch (const std::exception& error) {
    logging::logger_for(kAppTarget).error("Background task failed: {}", error.what());
  } catch (...) {
    logging::logger_for(kAppTarget).error("Background task failed");
  }
}

}  // namespace

struct AsioRuntime::Impl {
  asio::io_context io;
  // Without this guard run() would return as soon as nothing is queued, and the task threads would
  // end.
  asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
  std::vector<std::thread> task_threads;

  std::mutex blocking_mutex;
  std::condition_variable blocking_wake;
  std::deque<Task> blocking_jobs;
  std::vector<std::thread> blocking_threads;
  std::size_t blocking_idle = 0;
  bool stopping = false;

  std::mutex timers_mutex;
  std::vector<std::weak_ptr<asio::steady_timer>> timers;
  std::atomic<bool> shut{false};

  void blocking_worker() {
    std::unique_lock lock(blocking_mutex);
    for (;;) {
      ++blocking_idle;
      blocking_wake.wait(lock, [this] { return stopping || !blocking_jobs.empty(); });
      --blocking_idle;
      if (blocking_jobs.empty()) return;  // stopping with nothing left to do
      Task job = std::move(blocking_jobs.front());
      blocking_jobs.pop_front();
      // The job runs without the lock, so others can queue and take jobs meanwhile.
      lock.unlock();
      run_guarded(job);
      lock.lock();
    }
  }
};

AsioRuntime::AsioRuntime(unsigned task_threads) : impl_(std::make_unique<Impl>()) {
  // hardware_concurrency may return 0 when the number is unknown; two is the minimum.
  if (task_threads == 0) task_threads = std::max(2u, std::thread::hardware_concurrency());
  for (unsigned i = 0; i < task_threads; ++i) {
    impl_->task_threads.emplace_back([io = &impl_->io] { io->run(); });
  }
}

AsioRuntime::~AsioRuntime() {
  shutdown();
}

void AsioRuntime::shutdown() {
  // Only the first call goes on, so the destructor may follow an explicit shutdown. It must not
  // run on one of the runtime's own threads, which cannot join itself.
  if (impl_->shut.exchange(true)) return;
  {
    std::lock_guard lock(impl_->timers_mutex);
    // Cancelled waits end at once with an error and drop their tasks unrun.
    for (auto& weak : impl_->timers) {
      if (auto timer = weak.lock()) timer->cancel();
    }
    impl_->timers.clear();
  }
  // run() now returns once its remaining work is done. Timers left uncancelled would hold the
  // joins up until their deadlines.
  impl_->work.reset();
  for (std::thread& thread : impl_->task_threads) thread.join();
  impl_->task_threads.clear();
  {
    std::lock_guard lock(impl_->blocking_mutex);
    impl_->stopping = true;
  }
  impl_->blocking_wake.notify_all();
  // No thread is added once stopping is set, so the list needs no lock here.
  for (std::thread& thread : impl_->blocking_threads) thread.join();
  impl_->blocking_threads.clear();
}

Runtime::Clock::time_point AsioRuntime::now() const {
  return Clock::now();
}

void AsioRuntime::spawn(Task task) {
  if (impl_->shut) return;
  asio::post(impl_->io, [task = std::move(task)] { run_guarded(task); });
}

void AsioRuntime::spawn_blocking(Task job) {
  std::lock_guard lock(impl_->blocking_mutex);
  if (impl_->stopping) return;
  impl_->blocking_jobs.push_back(std::move(job));
  // Queued jobs beyond the idle threads each get a thread of their own.
  if (impl_->blocking_jobs.size() > impl_->blocking_idle) {
    // With one idle thread, a first job wakes it; a second queued before that thread takes the
    // first makes 2 > 1 and starts a thread.
    impl_->blocking_threads.emplace_back([impl = impl_.get()] { impl->blocking_worker(); });
  } else {
    impl_->blocking_wake.notify_one();
  }
}

void AsioRuntime::spawn_at(Clock::time_point deadline, Task task) {
  std::lock_guard lock(impl_->timers_mutex);
  // Tested under the lock: a timer is either listed before shutdown cancels the list, or not
  // created.
  if (impl_->shut) return;
  // Forget the timers that have fired, so the list stays as long as the waits in flight.
  std::erase_if(impl_->timers, [](const auto& weak) { return weak.expired(); });
  auto timer = std::make_shared<asio::steady_timer>(impl_->io, deadline);
  impl_->timers.push_back(timer);
  // The handler holds the timer alive until the wait ends; the list entry then expires.
  timer->async_wait([timer, task = std::move(task)](const std::error_code& error) {
    if (!error) run_guarded(task);
  });
}

}  // namespace korvane::app
