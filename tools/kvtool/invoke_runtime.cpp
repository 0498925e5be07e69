#include "invoke_runtime.h"

#include "combat/replay_clock.h"

namespace korvane::kvtool {

app::Runtime::Task ClockedRuntime::clocked(Task task) const {
  if (!clock_ms_) return task;
  return [clock = *clock_ms_, task = std::move(task)] {
    combat::ReplayClockScope scope(clock);
    task();
  };
}

}  // namespace korvane::kvtool
