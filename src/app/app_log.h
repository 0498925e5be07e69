#pragma once
// The log of the application shell: start-up, windows, tasks, set-up.

#include <spdlog/logger.h>

#include <string_view>

namespace korvane::app {

inline constexpr std::string_view kAppTarget = "korvane_dps_meter_lib::app";

spdlog::logger& app_log();

}  // namespace korvane::app
