/*
 * Splits a time point into whole seconds and milliseconds, then lets localtime_r apply the local
 * zone to the seconds.
 */
#include "logging/local_time.h"

#include <fmt/format.h>

#include <ctime>

namespace korvane::logging {

std::string format_clock_time(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  auto since_epoch = when.time_since_epoch();
  auto secs = duration_cast<seconds>(since_epoch);
  auto millis = duration_cast<milliseconds>(since_epoch - secs).count();
  // Casts truncate toward zero: 1 ms before the epoch gives 0 s and -1 ms, turned into -1 s and
  // 999 ms.
  if (millis < 0) {  // before 1970: floor to the previous second
    secs -= seconds(1);
    millis += 1000;
  }
  std::time_t t = static_cast<std::time_t>(secs.count());
  std::tm local{};
  localtime_r(&t, &local);
  return fmt::format("{:02}:{:02}:{:02}.{:03}", local.tm_hour, local.tm_min, local.tm_sec, millis);
}

}  // namespace korvane::logging
