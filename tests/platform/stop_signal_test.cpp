/*
 * Checks which outcome ends a wait on a StopSignal: Readable, TimedOut or Stopped. The first test
 * sets up the reason before the wait begins, so it needs one thread. The second lets a waiter
 * thread fall asleep on a pipe with no input and then stops the signal from the test's own thread,
 * also for a signal built while no descriptor can be opened and for one that was stopped and
 * started again.
 */
#include "platform/stop_signal.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <future>
#include <optional>
#include <thread>

#include "support/quiet_pipe.h"
#include "support/thread_sleep.h"

namespace korvane::platform {
namespace {

using std::chrono::milliseconds;
using testing::QuietPipe;

// Long enough never to end a wait that works; it only keeps a broken one from hanging.
constexpr milliseconds kGuard{10'000};

TEST(StopSignal, AWaitEndsForTheReasonThatIsThere) {
  enum class Fd { Quiet, Written, HungUp, None };
  enum class State { Running, NeverStarted, Stopped };
  struct Case {
    const char* name;
    Fd fd;
    State state;
    milliseconds timeout;
    WaitOutcome expected;
  };
  const Case cases[] = {
      {"input", Fd::Written, State::Running, kGuard, WaitOutcome::Readable},
      {"a hang-up counts as input, for the read to report it", Fd::HungUp, State::Running, kGuard,
       WaitOutcome::Readable},
      {"nothing by the end of the time", Fd::Quiet, State::Running, milliseconds(0),
       WaitOutcome::TimedOut},
      {"never started", Fd::Quiet, State::NeverStarted, kGuard, WaitOutcome::Stopped},
      {"a stop wins over input", Fd::Written, State::Stopped, kGuard, WaitOutcome::Stopped},
      {"no descriptor: the time", Fd::None, State::Running, milliseconds(0), WaitOutcome::TimedOut},
      {"no descriptor: the stop", Fd::None, State::Stopped, kGuard, WaitOutcome::Stopped},
  };
  for (const Case& c : cases) {
    // Pipe and signal are new for each case, so a byte, a hang-up or a stop cannot carry over into
    // the next one.
    QuietPipe pipe;
    if (c.fd == Fd::Written) pipe.write_byte();
    if (c.fd == Fd::HungUp) pipe.close_write_end();
    StopSignal signal;
    if (c.state != State::NeverStarted) signal.start();
    if (c.state == State::Stopped) signal.stop();
    EXPECT_EQ(signal.wait_readable(c.fd == Fd::None ? -1 : pipe.read_end(), c.timeout), c.expected)
        << c.name;
  }
}

// While it lives, the process can open no descriptor.
class DescriptorsRefused {
 public:
  DescriptorsRefused() {
    getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit none = saved_;
    // Only the soft limit drops. The hard limit keeps its value, so the destructor can raise the
    // soft one again without privileges. Descriptors that are already open go on working.
    none.rlim_cur = 0;
    ok_ = setrlimit(RLIMIT_NOFILE, &none) == 0;
  }
  ~DescriptorsRefused() { setrlimit(RLIMIT_NOFILE, &saved_); }
  DescriptorsRefused(const DescriptorsRefused&) = delete;
  DescriptorsRefused& operator=(const DescriptorsRefused&) = delete;
  bool ok() const { return ok_; }

 private:
  rlimit saved_{};
  bool ok_ = false;
};

// As the capture and hotkey loops wait: again after every TimedOut, with no limit of their own.
WaitOutcome wait_as_a_loop_does(const StopSignal& signal, int fd) {
  // Starting from TimedOut makes the loop call wait_readable at least once.
  WaitOutcome outcome = WaitOutcome::TimedOut;
  while (outcome == WaitOutcome::TimedOut) outcome = signal.wait_readable(fd, std::nullopt);
  return outcome;
}

TEST(StopSignal, AStopFromAnotherThreadEndsAWaitThatHasNoInput) {
  enum class Made { Plainly, WithoutWakeDescriptor, RestartedAfterAStop };
  struct Case {
    const char* name;
    Made made;
  };
  const Case cases[] = {
      {"woken", Made::Plainly},
      {"without a wake descriptor", Made::WithoutWakeDescriptor},
      {"restarted after a stop, whose wake-up is taken back", Made::RestartedAfterAStop},
  };
  for (const Case& c : cases) {
    QuietPipe pipe;
    std::optional<StopSignal> signal;
    // The pipe above comes first because it needs descriptors itself. The refusal covers just the
    // signal's construction and ends with this block, so start() and the waiter run under the
    // normal limit.
    if (c.made == Made::WithoutWakeDescriptor) {
      DescriptorsRefused refused;
      ASSERT_TRUE(refused.ok()) << c.name;
      signal.emplace();
    } else {
      signal.emplace();
    }
    signal->start();
    if (c.made == Made::RestartedAfterAStop) {
      signal->stop();
      signal->start();
    }
    std::promise<int> waiter_id;
    std::promise<WaitOutcome> ended;
    std::future<WaitOutcome> outcome = ended.get_future();
    std::thread waiter([&] {
      waiter_id.set_value(testing::kernel_thread_id());
      ended.set_value(wait_as_a_loop_does(*signal, pipe.read_end()));
    });
    // A wait that spins instead of sleeping never gets there.
    const bool asleep = testing::wait_until_asleep(waiter_id.get_future().get());
    signal->stop();
    const bool ended_by_the_stop = outcome.wait_for(kGuard) == std::future_status::ready;
    // The byte turns the wait into Readable, which ends the waiter's loop; without it the join
    // below would block for good.
    if (!ended_by_the_stop) pipe.write_byte();  // lets the waiter go, the test failed already
    // Joined before any check, since the thread uses this round's locals by reference.
    waiter.join();
    EXPECT_TRUE(asleep) << c.name;
    EXPECT_TRUE(ended_by_the_stop) << c.name;
    EXPECT_EQ(outcome.get(), WaitOutcome::Stopped) << c.name;
  }
}

}  // namespace
}  // namespace korvane::platform
