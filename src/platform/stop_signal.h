#pragma once
// A running flag that threads waiting for input hear being cleared: a stop wakes every wait
// on the signal at once, so a thread that waits for its descriptor needs no timeout only to
// look at the flag again.

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>

namespace korvane::platform {

enum class WaitOutcome { Readable, Stopped, TimedOut };

class StopSignal {
 public:
  // Not running.
  StopSignal();
  ~StopSignal();
  StopSignal(const StopSignal&) = delete;
  StopSignal& operator=(const StopSignal&) = delete;

  // Sets the flag; false when it was set already.
  bool start();
  // Clears the flag and wakes every wait on the signal.
  void stop();
  // True until the first start and after every stop.
  bool stopped() const { return !running_.load(); }

  // Waits until `fd` is readable (an error condition on it counts, so that the next read
  // reports it), until the signal is stopped, or until `timeout` has passed (none: no
  // limit). A negative fd waits for the stop alone; a stop wins over input. Without a wake
  // descriptor (the system had none to give) a wait ends as TimedOut after 50 ms at the
  // latest, so that a caller that waits again still sees a stop.
  WaitOutcome wait_readable(int fd, std::optional<std::chrono::milliseconds> timeout) const;

 private:
  // Held by start and stop, so that the flag and the wake descriptor change together: a stop
  // racing a start must not leave a running signal whose waits all return at once.
  std::mutex mutex_;
  std::atomic<bool> running_{false};
  int wake_fd_ = -1;
};

}  // namespace korvane::platform
