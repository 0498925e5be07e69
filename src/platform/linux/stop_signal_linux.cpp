// Linux: the wake descriptor is an eventfd, readable from a stop until the next start.
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>

#include "platform/stop_signal.h"

namespace korvane::platform {
namespace {

constexpr std::chrono::milliseconds kWithoutWakeLimit{50};

using Clock = std::chrono::steady_clock;

// poll's timeout for what is left until the deadline (none: no limit), in whole ms rounded up.
int poll_timeout(std::optional<Clock::time_point> deadline, bool can_wake) {
  std::optional<std::chrono::milliseconds> left;
  if (deadline) {
    left = std::max(std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()),
                    std::chrono::milliseconds(0));
  }
  if (!can_wake) left = std::min(left.value_or(kWithoutWakeLimit), kWithoutWakeLimit);
  if (!left) return -1;
  return static_cast<int>(std::min<std::chrono::milliseconds::rep>(left->count(), INT_MAX));
}

}  // namespace

StopSignal::StopSignal() : wake_fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

StopSignal::~StopSignal() {
  if (wake_fd_ >= 0) close(wake_fd_);
}

bool StopSignal::start() {
  std::lock_guard lock(mutex_);
  if (running_.exchange(true)) return false;
  if (wake_fd_ >= 0) {
    // Takes back the wake-up an earlier stop left (none: the read fails, not blocking).
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t taken = read(wake_fd_, &count, sizeof(count));
  }
  return true;
}

void StopSignal::stop() {
  std::lock_guard lock(mutex_);
  running_.store(false);
  if (wake_fd_ >= 0) {
    // Only a counter at its maximum refuses the write, and that one is readable already.
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(wake_fd_, &one, sizeof(one));
  }
}

WaitOutcome StopSignal::wait_readable(int fd,
                                      std::optional<std::chrono::milliseconds> timeout) const {
  const std::optional<Clock::time_point> deadline =
      timeout ? std::optional(Clock::now() + *timeout) : std::nullopt;
  pollfd entries[2] = {{fd, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
  while (true) {
    if (stopped()) return WaitOutcome::Stopped;
    const int result = poll(entries, 2, poll_timeout(deadline, wake_fd_ >= 0));
    if (result < 0 && errno == EINTR) continue;
    if (stopped()) return WaitOutcome::Stopped;
    if (result < 0 || entries[0].revents != 0) return WaitOutcome::Readable;
    if (result == 0) return WaitOutcome::TimedOut;
    // Woken by a stop that a start has taken back since: the wait goes on.
  }
}

}  // namespace korvane::platform
