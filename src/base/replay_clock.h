#pragma once
// The current time of every store operation: the calling thread's replay clock while a
// replay runs on it, otherwise the system clock.

#include <cstdint>
#include <optional>

namespace korvane::base {

// Milliseconds since 1970 (0 when the system clock is before 1970), or the replay clock.
std::int64_t now_ms();

// The calling thread's replay clock, absent unless a ReplayClockScope set it.
std::optional<std::int64_t> replay_clock();

// Sets the calling thread's replay clock for the life of the scope. Replays run on pooled
// threads, so the scope puts back the value it found (empty outside nested replays) on
// every way out: normal end, early return and exception.
class ReplayClockScope {
 public:
  ReplayClockScope();
  explicit ReplayClockScope(std::int64_t time_ms);
  ~ReplayClockScope();
  ReplayClockScope(const ReplayClockScope&) = delete;
  ReplayClockScope& operator=(const ReplayClockScope&) = delete;

  // Moves the clock to the next replayed packet's time.
  void set(std::int64_t time_ms);

 private:
  std::optional<std::int64_t> previous_;
};

}  // namespace korvane::base
