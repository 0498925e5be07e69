/*
 * Checks a clock that a scope object overrides for the calling thread and puts back when the scope
 * ends. The tests read it through now_ms and replay_clock, with nested scopes, early exits, a
 * second thread and a pooled thread. The small pool at the end runs two jobs on one worker, so a
 * value left behind by the first would show in the second.
 */
#include "base/replay_clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace korvane::base {
namespace {

std::int64_t system_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

TEST(ReplayClock, ScopeSetsAndRestoresTheCallingThreadsClock) {
  // A value left on this thread by earlier code would make the later checks meaningless, so the
  // test stops here.
  ASSERT_EQ(replay_clock(), std::nullopt);
  {
    ReplayClockScope scope(1000);
    EXPECT_EQ(now_ms(), 1000);
    scope.set(2500);
    EXPECT_EQ(now_ms(), 2500);
    EXPECT_EQ(replay_clock(), 2500);
  }
  EXPECT_EQ(replay_clock(), std::nullopt);
  // Two system readings bracket now_ms, which shows it follows the system clock again without
  // needing an exact match.
  const std::int64_t before = system_ms();
  const std::int64_t now = now_ms();
  EXPECT_GE(now, before);
  EXPECT_LE(now, system_ms());
}

TEST(ReplayClock, AnEmptyScopeSetsNothingUntilAsked) {
  ReplayClockScope scope;
  EXPECT_EQ(replay_clock(), std::nullopt);
  scope.set(7);
  EXPECT_EQ(now_ms(), 7);
}

TEST(ReplayClock, OtherThreadsKeepTheSystemClock) {
  ReplayClockScope scope(42);
  std::optional<std::int64_t> seen_clock;
  std::int64_t seen_now = 0;
  std::thread other([&] {
    seen_clock = replay_clock();
    seen_now = now_ms();
  });
  // The thread writes to locals of this test, so they may be read only after the join.
  other.join();
  EXPECT_EQ(seen_clock, std::nullopt);
  EXPECT_GT(seen_now, 1600000000000);  // a real date, not packet time
  EXPECT_EQ(now_ms(), 42);
}

TEST(ReplayClock, ClearedOnEveryWayOutOfTheReplay) {
  struct Case {
    const char* name;
    std::function<void()> replay;
  };
  const Case cases[] = {
      {"normal end",
       [] {
         ReplayClockScope scope(10);
         scope.set(20);
       }},
      {"early return",
       [] {
         ReplayClockScope scope(10);
         for (std::int64_t t : {11, 12, 13}) {
           scope.set(t);
           // Leaves the loop with the clock at 12 and 13 never set, so the scope's destructor has
           // to do the restoring.
           if (t == 12) return;
         }
       }},
      {"exception",
       [] {
         try {
           ReplayClockScope scope(10);
           throw std::runtime_error("bad packet log");
         } catch (const std::runtime_error&) {
         }
       }},
  };
  for (const Case& c : cases) {
    c.replay();
    EXPECT_EQ(replay_clock(), std::nullopt) << c.name;
  }
}

TEST(ReplayClock, NestedScopesRestoreTheOuterTime) {
  ReplayClockScope outer(100);
  {
    ReplayClockScope inner(200);
    EXPECT_EQ(now_ms(), 200);
  }
  EXPECT_EQ(now_ms(), 100);
}

// One worker thread running queued jobs, as the blocking pool does.
class OneThreadPool {
 public:
  OneThreadPool() : worker_([this] { run(); }) {}
  // Jobs already posted still run before the join returns, because the worker leaves only once the
  // queue is empty.
  ~OneThreadPool() {
    {
      // Setting the flag under the mutex keeps it from slipping in between the worker's check and
      // its wait, which would lose the wake-up.
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    worker_.join();
  }
  void post(std::function<void()> job) {
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(job));
    }
    wake_.notify_all();
  }

 private:
  void run() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
        if (jobs_.empty()) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      // Runs without the lock, so posting is not blocked while a job works.
      job();
    }
  }
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  // Declared last so that the mutex, the condition, the queue and the flag exist before the thread
  // starts using them.
  std::thread worker_;
};

TEST(ReplayClock, APooledThreadDoesNotKeepPacketTimeForTheNextJob) {
  std::promise<std::thread::id> replay_thread;
  std::promise<std::pair<std::thread::id, std::optional<std::int64_t>>> next_job;
  {
    OneThreadPool pool;
    pool.post([&] {
      ReplayClockScope scope(5);
      scope.set(6);
      replay_thread.set_value(std::this_thread::get_id());
    });
    pool.post([&] { next_job.set_value({std::this_thread::get_id(), replay_clock()}); });
  }
  // The pool's block has ended, so both jobs are done and neither get has to wait.
  auto [id, clock] = next_job.get_future().get();
  // Without the same thread for both jobs, an empty clock in the second would prove nothing.
  EXPECT_EQ(id, replay_thread.get_future().get());
  EXPECT_EQ(clock, std::nullopt);
}

}  // namespace
}  // namespace korvane::base
