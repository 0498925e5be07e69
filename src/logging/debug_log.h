#pragma once
// The debug-file output: while switched on, every DEBUG-or-higher event is appended to
// "debug.log" in the data folder as "HH:MM:SS.mmm LEVEL module - text\n", flushed at once,
// until the file holds more than 5 MiB (counted from its size when opened).

#include <spdlog/sinks/sink.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "logging/level.h"

namespace korvane::logging {

inline constexpr std::uint64_t kDebugLogCapBytes = 5'242'880;
inline constexpr std::size_t kDebugLogBufferBytes = 8192;
inline constexpr std::string_view kDebugLogFileName = "debug.log";

// The last "::" segment of a module path; empty for an empty path.
std::string_view module_segment(std::string_view module_path);

// One debug.log line, line feed included; the text is cut to 240 bytes.
std::string format_debug_line(std::chrono::system_clock::time_point when, Level level,
                              std::string_view module_path, std::string_view text);

class DebugFileOutput final : public spdlog::sinks::sink {
 public:
  DebugFileOutput();
  ~DebugFileOutput() override;

  // Switches the log on or off; reports nothing (see the class comment).
  void set_enabled(bool enabled, const std::filesystem::path& data_folder);
  bool enabled() const { return enabled_.load(std::memory_order_relaxed); }

  // Appends one event's line when the log is on and under its cap.
  void format_log_line(Level level, std::string_view module_path, std::string_view text);

  void log(const spdlog::details::log_msg& msg) override;
  void flush() override {}
  void set_pattern(const std::string&) override {}
  void set_formatter(std::unique_ptr<spdlog::formatter>) override {}

 private:
  struct FileCloser {
    void operator()(std::FILE* file) const;
  };

  std::atomic<bool> enabled_{false};
  std::mutex mutex_;
  std::unique_ptr<std::FILE, FileCloser> writer_;
  std::uint64_t written_ = 0;
};

// The process-wide debug-file output that init_logging installs.
const std::shared_ptr<DebugFileOutput>& debug_file_output();

// Switches the process-wide debug log; called by set-up and by the debug-logging command.
void set_debug_file_logging(bool enabled, const std::filesystem::path& data_folder);

}  // namespace korvane::logging
