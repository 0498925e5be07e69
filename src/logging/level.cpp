/*
 * Translates levels between the program's enum, spdlog's enum and words. Each function is a plain
 * lookup on its argument with no shared state.
 */
#include "logging/level.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace korvane::logging {

std::string_view level_word(Level level) {
  switch (level) {
    case Level::Trace:
      return "TRACE";
    case Level::Debug:
      return "DEBUG";
    case Level::Info:
      return "INFO";
    case Level::Warn:
      return "WARN";
    case Level::Error:
      return "ERROR";
  }
  // Reached only when a cast produced a value outside the enumerators.
  return "ERROR";
}

Level from_spdlog(spdlog::level::level_enum level) {
  switch (level) {
    case spdlog::level::trace:
      return Level::Trace;
    case spdlog::level::debug:
      return Level::Debug;
    case spdlog::level::info:
      return Level::Info;
    case spdlog::level::warn:
      return Level::Warn;
    // err, critical and off all become Error, so critical comes back from to_spdlog as err.
    default:
      return Level::Error;
  }
}

spdlog::level::level_enum to_spdlog(Level level) {
  switch (level) {
    case Level::Trace:
      return spdlog::level::trace;
    case Level::Debug:
      return spdlog::level::debug;
    case Level::Info:
      return spdlog::level::info;
    case Level::Warn:
      return spdlog::level::warn;
    case Level::Error:
      return spdlog::level::err;
  }
  return spdlog::level::err;
}

std::optional<Level> parse_level(std::string_view word) {
  std::string lower(word);
  // std::tolower is undefined for negative values other than EOF, so each char goes through
  // unsigned char first.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (lower == "trace") return Level::Trace;
  if (lower == "debug") return Level::Debug;
  if (lower == "info") return Level::Info;
  if (lower == "warn") return Level::Warn;
  if (lower == "error") return Level::Error;
  // Only whole words match: "warning", " info" and an empty word end here.
  return std::nullopt;
}

}  // namespace korvane::logging
