/*
 * Runs the work on a detached thread and follows it through two promises, one giving the thread's
 * kernel id, the other its end.
 */
#include "support/guarded_run.h"

#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "support/thread_sleep.h"

namespace korvane::testing {

bool ends_before_guard(std::function<void()> work, const std::function<void()>& once_asleep) {
  // Held by shared_ptr because a thread that hangs outlives this call and its locals.
  auto begun = std::make_shared<std::promise<int>>();
  auto ended = std::make_shared<std::promise<void>>();
  std::future<int> thread_id = begun->get_future();
  std::future<void> has_ended = ended->get_future();
  std::thread([work = std::move(work), begun, ended]() mutable {
    begun->set_value(kernel_thread_id());
    work();
    // Destroys what `work` captured before the end is announced, so a caller told true finds it
    // released.
    work = nullptr;
    ended->set_value();
  }).detach();
  const int id = thread_id.get();
  if (once_asleep) {
    wait_until_asleep(id);
    once_asleep();
  }
  return has_ended.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
}

}  // namespace korvane::testing
