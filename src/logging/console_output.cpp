/*
 * Writes each admitted log event as one line to the given stream. The filter works in two stages:
 * its lowest level becomes the sink's own level, a coarse first sieve, and log then checks the
 * exact level and target. The line is built whole before the mutex is taken, so the lock covers
 * only the writing and events from several threads do not mix within a line.
 */
#include "logging/console_output.h"

#include <spdlog/details/log_msg.h>

#include <cstdlib>
#include <string>

#include "logging/local_time.h"

namespace korvane::logging {
namespace {

std::string_view colour_of(Level level) {
  switch (level) {
    case Level::Trace:
      return "\x1b[35m";
    case Level::Debug:
      return "\x1b[34m";
    case Level::Info:
      return "\x1b[32m";
    case Level::Warn:
      return "\x1b[33m";
    case Level::Error:
      return "\x1b[31m";
  }
  return "";
}

}  // namespace

bool console_colour_from_env() {
  const char* no_color = std::getenv("NO_COLOR");
  return no_color == nullptr || no_color[0] == '\0';
}

ConsoleOutput::ConsoleOutput(std::FILE* stream, ConsoleFilter filter, bool colour)
    : stream_(stream), filter_(std::move(filter)), colour_(colour) {
  // Reads the member, because the filter parameter has already been moved from.
  auto lowest = filter_.lowest_level();
  set_level(lowest ? to_spdlog(*lowest) : spdlog::level::off);
}

void ConsoleOutput::log(const spdlog::details::log_msg& msg) {
  Level level = from_spdlog(msg.level);
  std::string_view target(msg.logger_name.data(), msg.logger_name.size());
  if (!filter_.admits(level, target)) return;
  std::string line = format_clock_time(msg.time);
  line += ' ';
  if (colour_) line += colour_of(level);
  line += level_word(level);
  // Resets the colour right after the level word, so target and text keep the terminal's own.
  if (colour_) line += "\x1b[0m";
  line += ' ';
  line += target;
  line += ": ";
  line.append(msg.payload.data(), msg.payload.size());
  line += '\n';
  std::lock_guard lock(mutex_);
  std::fwrite(line.data(), 1, line.size(), stream_);
  std::fflush(stream_);
}

void ConsoleOutput::flush() {
  std::lock_guard lock(mutex_);
  std::fflush(stream_);
}

}  // namespace korvane::logging
