/*
 * The first call looks the logger up; later calls reuse the same reference.
 */
#include "app/commands/command_log.h"

#include "logging/logger.h"

namespace korvane::app::commands {

spdlog::logger& command_log() {
  static spdlog::logger& log = logging::logger_for(kCommandLogTarget);
  return log;
}

}  // namespace korvane::app::commands
