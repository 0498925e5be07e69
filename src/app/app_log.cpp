/*
 * Fetches the logger on the first call and keeps the reference.
 */
#include "app/app_log.h"

#include "logging/logger.h"

namespace korvane::app {

spdlog::logger& app_log() {
  static auto& log = logging::logger_for(kAppTarget);
  return log;
}

}  // namespace korvane::app
