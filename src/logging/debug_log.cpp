/*
 * Appends log events to the debug file while it is switched on. log unpacks the library's message
 * for format_log_line, which checks the atomic flag without a lock and then the writer and its
 * byte count under the mutex. set_enabled swaps or closes the writer under the same mutex, so no
 * line is written to a file that is being closed.
 */
#include "logging/debug_log.h"

#include <spdlog/details/log_msg.h>

#include <system_error>

#include "logging/event_text.h"
#include "logging/local_time.h"
#include "logging/logger.h"

namespace korvane::logging {

// "korvane_dps_meter_lib::app" gives "app"; a path without "::" is returned whole, and one ending
// in "::" gives an empty segment.
std::string_view module_segment(std::string_view module_path) {
  std::size_t sep = module_path.rfind("::");
  return sep == std::string_view::npos ? module_path : module_path.substr(sep + 2);
}

std::string format_debug_line(std::chrono::system_clock::time_point when, Level level,
                              std::string_view module_path, std::string_view text) {
  std::string line = format_clock_time(when);
  line += ' ';
  line += level_word(level);
  line += ' ';
  line += module_segment(module_path);
  line += " - ";
  line += cut_log_text(text);
  line += '\n';
  return line;
}

void DebugFileOutput::FileCloser::operator()(std::FILE* file) const {
  if (file != nullptr) std::fclose(file);
}

DebugFileOutput::DebugFileOutput() {
  set_level(spdlog::level::debug);
}

DebugFileOutput::~DebugFileOutput() = default;

void DebugFileOutput::format_log_line(Level level, std::string_view module_path,
                                      std::string_view text) {
  // A cheap early exit. If the log is switched off just after this test, the writer check under
  // the lock still catches it once the file is closed.
  if (!enabled()) return;
  if (level < Level::Debug) return;  // TRACE never reaches the file
  std::lock_guard lock(mutex_);
  // Tested before the line is added, so the file may end slightly above the cap: at exactly 5 242
  // 880 bytes one more line goes in. The writer is also empty when the file could not be opened.
  if (!writer_ || written_ > kDebugLogCapBytes) return;
  // The clock is read under the lock, so the time stamps follow the order of the lines unless the
  // system clock is set back.
  std::string line = format_debug_line(std::chrono::system_clock::now(), level, module_path, text);
  std::size_t put = std::fwrite(line.data(), 1, line.size(), writer_.get());
  if (put == line.size()) written_ += line.size();
  // A short write leaves a partial line behind; the count stays as it was, as for any
  // failed write, and the flush result is not reported anywhere.
  std::fflush(writer_.get());
}

void DebugFileOutput::log(const spdlog::details::log_msg& msg) {
  format_log_line(from_spdlog(msg.level),
                  std::string_view(msg.logger_name.data(), msg.logger_name.size()),
                  std::string_view(msg.payload.data(), msg.payload.size()));
}

void DebugFileOutput::set_enabled(bool enabled, const std::filesystem::path& data_folder) {
  // The exchange lets only the call that really changes the state go on; of two threads switching
  // on together, one opens the file.
  bool was = enabled_.exchange(enabled);
  if (was == enabled) return;
  refresh_logger_levels();
  auto& log = logger_for(kLoggerTarget);
  if (enabled) {
    std::filesystem::path path = data_folder / kDebugLogFileName;
    std::FILE* raw = std::fopen(path.c_str(), "ab");
    if (raw == nullptr) return;  // stays on without a file until switched off and on
    std::unique_ptr<std::FILE, FileCloser> file(raw);
    // Must come before any other operation on the stream; with a null buffer the C library
    // allocates its own.
    std::setvbuf(file.get(), nullptr, _IOFBF, kDebugLogBufferBytes);
    std::error_code ec;
    auto size = std::filesystem::file_size(path, ec);
    {
      std::lock_guard lock(mutex_);
      // Earlier content counts towards the cap: a file of 5 000 000 bytes leaves 242 880. An
      // unknown size counts as 0.
      written_ = ec ? 0 : size;
      writer_ = std::move(file);  // the previous writer, if any, is flushed and closed here
    }
    // Logged after the lock is released, since this message can come back through format_log_line,
    // which takes the same non-recursive mutex.
    log.info("Debug file logging started: {}", path.string());
  } else {
    {
      std::lock_guard lock(mutex_);
      writer_.reset();
    }
    log.info("Debug file logging stopped");
  }
}

const std::shared_ptr<DebugFileOutput>& debug_file_output() {
  static const std::shared_ptr<DebugFileOutput> instance = std::make_shared<DebugFileOutput>();
  return instance;
}

void set_debug_file_logging(bool enabled, const std::filesystem::path& data_folder) {
  debug_file_output()->set_enabled(enabled, data_folder);
}

}  // namespace korvane::logging
