/*
 * Renders a time point in local time, once as a full time stamp and once for file names. Both
 * formats share split_local, which yields the calendar fields, the zone offset and the
 * nanoseconds.
 */
#include "logging/local_timestamp.h"

#include <fmt/format.h>

#include <cstdlib>
#include <ctime>

namespace korvane::logging {
namespace {

struct SplitTime {
  std::tm local{};
  long nanos = 0;
};

SplitTime split_local(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  auto ns = duration_cast<nanoseconds>(when.time_since_epoch()).count();
  auto secs = ns / 1'000'000'000;
  auto rem = ns % 1'000'000'000;
  // Division truncates toward zero, so -1 ns gives second 0 with remainder -1; this makes it
  // second -1 with 999,999,999 ns.
  if (rem < 0) {
    rem += 1'000'000'000;
    secs -= 1;
  }
  SplitTime out;
  std::time_t t = static_cast<std::time_t>(secs);
  localtime_r(&t, &out.local);
  out.nanos = static_cast<long>(rem);
  return out;
}

}  // namespace

std::string format_rfc3339_local(std::chrono::system_clock::time_point when) {
  SplitTime t = split_local(when);
  std::string out =
      fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", t.local.tm_year + 1900, t.local.tm_mon + 1,
                  t.local.tm_mday, t.local.tm_hour, t.local.tm_min, t.local.tm_sec);
  if (t.nanos != 0) {
    // 120,000,000 ns prints .120, 5,000 ns prints .000005 and 1,500 ns prints .000001500.
    if (t.nanos % 1'000'000 == 0) {
      out += fmt::format(".{:03}", t.nanos / 1'000'000);
    } else if (t.nanos % 1'000 == 0) {
      out += fmt::format(".{:06}", t.nanos / 1'000);
    } else {
      out += fmt::format(".{:09}", t.nanos);
    }
  }
  // tm_gmtoff is seconds east of UTC: -12,600 gives -210 minutes and prints -03:30, the sign kept
  // apart so both divisions work on 210.
  long offset_minutes = t.local.tm_gmtoff / 60;
  char sign = offset_minutes < 0 ? '-' : '+';
  long magnitude = std::labs(offset_minutes);
  out += fmt::format("{}{:02}:{:02}", sign, magnitude / 60, magnitude % 60);
  return out;
}

std::string format_file_stamp_local(std::chrono::system_clock::time_point when) {
  SplitTime t = split_local(when);
  return fmt::format("{:04}{:02}{:02}_{:02}{:02}{:02}", t.local.tm_year + 1900, t.local.tm_mon + 1,
                     t.local.tm_mday, t.local.tm_hour, t.local.tm_min, t.local.tm_sec);
}

}  // namespace korvane::logging
