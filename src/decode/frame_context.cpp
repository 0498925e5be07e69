/*
 * Tests the log level first, then flushes waiting damage events.
 */
#include "decode/frame_context.h"

#include "logging/logger.h"

namespace korvane::decode {

spdlog::logger* FrameContext::log_at(spdlog::level::level_enum level) {
  static auto& log = logging::logger_for(kStreamProcessorTarget);
  if (!log.should_log(level)) return nullptr;
  // Reached only for enabled levels; a disabled one leaves the events waiting.
  flush_damage_events(processor_);
  return &log;
}

}  // namespace korvane::decode
