#pragma once
// Waiting for work that may hang without hanging the test run.

#include <functional>

namespace korvane::testing {

// Runs `work` on a thread of its own and waits for it up to a guard far longer than a working
// run takes: false when it has not ended by then. `once_asleep`, when given, runs on the
// calling thread once that thread sleeps in the kernel (in the wait `work` is about). A
// thread that does not end is left behind, so `work` must own everything it touches; one that
// ends has let go of `work` by the return.
bool ends_before_guard(std::function<void()> work, const std::function<void()>& once_asleep = {});

}  // namespace korvane::testing
