#pragma once
// Telling when another thread of the test has gone to sleep in the kernel, as one blocked in a
// wait has: a test can then act on a waiting thread rather than one still on its way there.

namespace korvane::testing {

// The calling thread's id in the kernel.
int kernel_thread_id();

// Waits, up to a guard far longer than any thread takes to reach its wait, until the thread
// sleeps in the kernel; false when it did not by then.
bool wait_until_asleep(int thread_id);

}  // namespace korvane::testing
