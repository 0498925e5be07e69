#pragma once
// Local wall-clock time as "HH:MM:SS.mmm" for log lines.

#include <chrono>
#include <string>

namespace korvane::logging {

std::string format_clock_time(std::chrono::system_clock::time_point when);

}  // namespace korvane::logging
