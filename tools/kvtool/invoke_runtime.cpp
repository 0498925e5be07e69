#include "invoke_runtime.h"

#include "base/replay_clock.h"

namespace korvane::kvtool {

app::Runtime::Task ClockedRuntime::clocked(Task task) const {
  if (!clock_ms_) return task;
  return [clock = *clock_ms_, task = std::move(task)] {
    base::ReplayClockScope scope(clock);
    task();
  };
}

}  // namespace korvane::kvtool
