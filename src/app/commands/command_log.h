#pragma once
// The log target of the command bodies.

#include <spdlog/logger.h>

#include <string_view>

namespace korvane::app::commands {

inline constexpr std::string_view kCommandLogTarget = "korvane_dps_meter_lib::app";

spdlog::logger& command_log();

}  // namespace korvane::app::commands
