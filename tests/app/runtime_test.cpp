/*
 * Checks the two runtimes that run the app's tasks. ManualRuntime moves its clock when told to, so
 * order and times can be compared exactly. AsioRuntime uses real threads, so those tests wait on
 * futures with a 10 second bound and check order, independence of blocking jobs, shutdown and
 * throwing tasks.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "app/asio_runtime.h"
#include "support/manual_runtime.h"

namespace korvane::app {
namespace {

using namespace std::chrono_literals;

TEST(ManualRuntime, RunsTasksAtTheirDeadlinesInOrderWithTheClockAtEach) {
  korvane::testing::ManualRuntime runtime;
  std::vector<std::string> ran;
  // The name is copied into the task because the parameter is gone by the time the task runs. The
  // clock is read inside the task, so the text shows the time at which it ran.
  const auto at = [&](const std::string& name) {
    return [&, name] {
      ran.push_back(name + "@" + std::to_string((runtime.now() - runtime.start()) / 1ms));
    };
  };
  runtime.spawn_after(2s, at("b"));
  runtime.spawn_after(1s, at("a"));
  runtime.spawn_after(1s, at("a2"));  // same deadline: spawn order
  runtime.spawn([&] {
    ran.push_back("now");
    runtime.spawn_after(500ms, at("nested"));
  });
  // Runs what is due without moving the clock, so the nested task, due 500 ms later, is still
  // waiting.
  runtime.run_due();
  EXPECT_EQ(ran, std::vector<std::string>{"now"});
  runtime.advance(3s);
  EXPECT_EQ(ran, (std::vector<std::string>{"now", "nested@500", "a@1000", "a2@1000", "b@2000"}));
  EXPECT_EQ(runtime.now() - runtime.start(), 3s);
}

TEST(AsioRuntime, TimersFireInDeadlineOrderAndBlockingJobsDoNotWaitForEachOther) {
  AsioRuntime runtime(2);
  std::mutex mutex;
  std::vector<int> order;
  std::promise<void> both;
  auto push = [&](int n) {
    std::lock_guard lock(mutex);
    order.push_back(n);
    // Fulfils the promise on exactly the second push, since setting it twice would throw.
    if (order.size() == 2) both.set_value();
  };
  const auto now = runtime.now();
  runtime.spawn_at(now + 40ms, [&] { push(2); });
  runtime.spawn_at(now + 10ms, [&] { push(1); });
  ASSERT_EQ(both.get_future().wait_for(10s), std::future_status::ready);
  EXPECT_EQ(order, (std::vector<int>{1, 2}));

  // The first job waits for the second: with a pool that did not grow, neither would end.
  std::promise<void> second_ran;
  auto second = second_ran.get_future().share();
  std::promise<void> first_done;
  runtime.spawn_blocking([second, &first_done] {
    second.wait();
    first_done.set_value();
  });
  runtime.spawn_blocking([&second_ran] { second_ran.set_value(); });
  EXPECT_EQ(first_done.get_future().wait_for(10s), std::future_status::ready);
}

TEST(AsioRuntime, ShutdownDropsPendingTimersAndLaterTasks) {
  auto runtime = std::make_shared<AsioRuntime>(1);
  auto kept = std::make_shared<int>(0);
  std::atomic<bool> ran{false};
  runtime->spawn_after(1h, [kept, &ran] { ran = true; });
  // One reference is the test's, the other is held by the waiting task.
  EXPECT_EQ(kept.use_count(), 2);
  runtime->shutdown();
  EXPECT_EQ(kept.use_count(), 1) << "the cancelled task let go of what it held";
  runtime->spawn([&ran] { ran = true; });
  runtime->spawn_blocking([&ran] { ran = true; });
  runtime->spawn_after(0ms, [&ran] { ran = true; });
  // Destroys the runtime before the flag is read. The 0 ms timer was due at once, so a runtime
  // that still took tasks could have set it.
  runtime.reset();
  EXPECT_FALSE(ran.load());
}

TEST(AsioRuntime, AThrowingTaskEndsOnlyItself) {
  AsioRuntime runtime(1);
  std::promise<void> after;
  // The runtime has one thread, so the second task runs just if that thread outlives the
  // exception.
  runtime.spawn([] { throw std::runtime_error("boom"); });
  runtime.spawn([&after] { after.set_value(); });
  EXPECT_EQ(after.get_future().wait_for(10s), std::future_status::ready);
}

}  // namespace
}  // namespace korvane::app
