#pragma once
// Local-time renderings used by the raw packet logs.

#include <chrono>
#include <string>

namespace korvane::logging {

// RFC 3339 with the local offset, as 2025-06-01T14:03:07.123456700+09:00: the fraction has
// 0, 3, 6 or 9 digits (the fewest that show every non-zero nanosecond digit), and the
// offset is always numeric, never "Z".
std::string format_rfc3339_local(std::chrono::system_clock::time_point when);

// "%Y%m%d_%H%M%S" in local time, as 20250601_140307.
std::string format_file_stamp_local(std::chrono::system_clock::time_point when);

}  // namespace korvane::logging
