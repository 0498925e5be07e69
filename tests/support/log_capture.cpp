/*
 * Hooks a collecting sink into the logger for as long as the capture object lives. Log calls
 * append to the sink from whatever thread they run on, while the queries work on copies taken
 * under the sink's mutex, so a test can look while others still log.
 */
#include "support/log_capture.h"

#include <spdlog/details/log_msg.h>
#include <spdlog/sinks/base_sink.h>

#include "logging/logger.h"

namespace korvane::testing {

class LogCapture::Sink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  std::vector<CapturedLine> snapshot() {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
  }

 protected:
  // base_sink calls this with mutex_ already held, so locking it here would deadlock. The message
  // only borrows its name and text, hence the copies.
  void sink_it_(const spdlog::details::log_msg& msg) override {
    lines_.push_back({logging::from_spdlog(msg.level),
                      std::string(msg.logger_name.data(), msg.logger_name.size()),
                      std::string(msg.payload.data(), msg.payload.size())});
  }
  void flush_() override {}

 private:
  std::vector<CapturedLine> lines_;
};

LogCapture::LogCapture(logging::Level min_level) : sink_(std::make_shared<Sink>()) {
  // The level is set before the sink is attached, so no event below it slips in.
  sink_->set_level(logging::to_spdlog(min_level));
  logging::add_output(sink_);
}

LogCapture::~LogCapture() {
  // The logging side was handed the sink too, so it has to be detached here to stop capturing.
  logging::remove_output(sink_);
}

std::vector<CapturedLine> LogCapture::lines() const {
  return sink_->snapshot();
}

std::vector<CapturedLine> LogCapture::lines_of(std::string_view target) const {
  std::vector<CapturedLine> out;
  for (auto& line : sink_->snapshot()) {
    if (line.target == target) out.push_back(line);
  }
  return out;
}

bool LogCapture::contains(logging::Level level, std::string_view text) const {
  return count(level, text) > 0;
}

// Counts lines whose text is equal to `text`, not those that merely include it; contains() follows
// the same rule.
std::size_t LogCapture::count(logging::Level level, std::string_view text) const {
  std::size_t n = 0;
  for (auto& line : sink_->snapshot()) {
    if (line.level == level && line.text == text) ++n;
  }
  return n;
}

void LogCapture::clear() {
  sink_->clear();
}

}  // namespace korvane::testing
