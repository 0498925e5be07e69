#pragma once
// The process-wide log subscriber: one spdlog logger per target (the module path,
// e.g. "korvane_dps_meter_lib::capture::packet_accumulator"), all feeding the same outputs.
//
//   auto& log = logging::logger_for("korvane_dps_meter_lib::capture::packet_accumulator");
//   log.error("PacketAccumulator buffer exceeded limit, resetting");
//   logging::log_event(log, logging::Level::Info, {{"message", "x"}, {"count", 3}});

#include <spdlog/logger.h>
#include <spdlog/sinks/sink.h>

#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string_view>

#include "logging/event_text.h"
#include "logging/level.h"

namespace korvane::logging {

inline constexpr std::string_view kLoggerTarget = "korvane_dps_meter_lib::logging::logger";

// The logger of one target; created on first use and kept for the whole process.
spdlog::logger& logger_for(std::string_view target);

// Installs the console output (filter from KORVANE_LOG, else "info"; colour unless
// NO_COLOR is non-empty) and the debug-file output. Called once; a second call aborts.
// The console is standard output unless a tool that answers on standard output names
// another stream.
void init_logging();
void init_logging(std::FILE* console);

// Outputs receive every event that their own level admits. Tests attach a capturing
// output here; the subscriber keeps each logger's level at the lowest any output wants,
// so events nobody wants are never formatted.
void add_output(std::shared_ptr<spdlog::sinks::sink> output);
void remove_output(const std::shared_ptr<spdlog::sinks::sink>& output);
// Called by outputs whose wanted level changes (the debug file switching on or off).
void refresh_logger_levels();

// A structured event: fields in order, "message" first in the program's own events.
void log_event(spdlog::logger& logger, Level level, std::initializer_list<EventField> fields);

}  // namespace korvane::logging
