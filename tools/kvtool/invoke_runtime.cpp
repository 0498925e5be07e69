/*
 * Binds the replay clock to a task when it is spawned, by capturing the value in a wrapper.
 */
#include "invoke_runtime.h"

#include "store/replay_clock.h"

namespace korvane::kvtool {

app::Runtime::Task ClockedRuntime::clocked(Task task) const {
  const std::int64_t clock = clock_ms_.load();
  if (clock == kNoClock) return task;
  return [clock, task = std::move(task)] {
    store::ReplayClockScope scope(clock);
    task();
  };
}

}  // namespace korvane::kvtool
