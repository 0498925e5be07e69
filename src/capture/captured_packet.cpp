/*
 * Gives wall-clock milliseconds, testing the sign before the unsigned cast, which would turn -1
 * into a huge number.
 */
#include "capture/captured_packet.h"

#include <chrono>

namespace korvane::capture {

std::uint64_t unix_time_ms() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

}  // namespace korvane::capture
