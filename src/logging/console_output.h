#pragma once
// The console output: one line per admitted event to standard output,
// "HH:MM:SS.mmm LEVEL target: text", the level coloured unless colour is off.

#include <spdlog/sinks/sink.h>

#include <cstdio>
#include <mutex>

#include "logging/console_filter.h"

namespace korvane::logging {

// Colour is on unless NO_COLOR is set to a non-empty value.
bool console_colour_from_env();

class ConsoleOutput final : public spdlog::sinks::sink {
 public:
  ConsoleOutput(std::FILE* stream, ConsoleFilter filter, bool colour);

  void log(const spdlog::details::log_msg& msg) override;
  void flush() override;
  void set_pattern(const std::string&) override {}
  void set_formatter(std::unique_ptr<spdlog::formatter>) override {}

 private:
  std::mutex mutex_;
  std::FILE* stream_;
  ConsoleFilter filter_;
  bool colour_;
};

}  // namespace korvane::logging
