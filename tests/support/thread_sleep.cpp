/*
 * Reads a thread's state from procfs and polls it until the kernel reports an interruptible sleep,
 * giving up after ten seconds.
 */
#include "support/thread_sleep.h"

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace korvane::testing {
namespace {

// The state letter of /proc/self/task/<id>/stat, which follows the parenthesised name.
char thread_state(int thread_id) {
  std::ifstream file("/proc/self/task/" + std::to_string(thread_id) + "/stat");
  std::stringstream text;
  text << file.rdbuf();
  const std::string line = text.str();
  // The name in parentheses may itself contain ')' or spaces, so the last ')' marks its end: in "7
  // (a) b) S 1" the state S stands two characters after it.
  const std::size_t name_end = line.rfind(')');
  if (name_end == std::string::npos || name_end + 2 >= line.size()) return '?';
  return line[name_end + 2];
}

}  // namespace

int kernel_thread_id() {
  return static_cast<int>(gettid());
}

bool wait_until_asleep(int thread_id) {
  const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < guard) {
    if (thread_state(thread_id) == 'S') return true;
    std::this_thread::yield();
  }
  return false;
}

}  // namespace korvane::testing
