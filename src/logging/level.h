#pragma once
// The five levels of the program's log events and their words.

#include <spdlog/common.h>

#include <optional>
#include <string_view>

namespace korvane::logging {

enum class Level { Trace, Debug, Info, Warn, Error };

// "TRACE", "DEBUG", "INFO", "WARN", "ERROR".
std::string_view level_word(Level level);
Level from_spdlog(spdlog::level::level_enum level);
spdlog::level::level_enum to_spdlog(Level level);
// Accepts the lower-case directive words trace, debug, info, warn, error (any case).
std::optional<Level> parse_level(std::string_view word);

}  // namespace korvane::logging
