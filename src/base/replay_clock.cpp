/*
 * Keeps a per-thread override of the system clock, which now_ms consults first. A scope saves the
 * override it finds and its destructor restores it, so nested scopes must end in reverse order of
 * creation.
 */
#include "base/replay_clock.h"

#include <chrono>

namespace korvane::base {
namespace {
thread_local std::optional<std::int64_t> t_replay_clock;
}  // namespace

std::int64_t now_ms() {
  if (t_replay_clock) return *t_replay_clock;
  auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  if (since_epoch.count() < 0) return 0;
  return std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
}

std::optional<std::int64_t> replay_clock() {
  return t_replay_clock;
}

// Leaves the current clock in force until set is called.
ReplayClockScope::ReplayClockScope() : previous_(t_replay_clock) {}

ReplayClockScope::ReplayClockScope(std::int64_t time_ms) : previous_(t_replay_clock) {
  t_replay_clock = time_ms;
}

ReplayClockScope::~ReplayClockScope() {
  t_replay_clock = previous_;
}

void ReplayClockScope::set(std::int64_t time_ms) {
  t_replay_clock = time_ms;
}

}  // namespace korvane::base
