#pragma once
// Captures log events while in scope, so tests can assert exact texts and levels.
//
//   LogCapture logs;
//   ...code under test...
//   EXPECT_TRUE(logs.contains(Level::Error, "PacketAccumulator buffer exceeded limit, resetting"));

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "logging/level.h"

namespace korvane::testing {

struct CapturedLine {
  logging::Level level;
  std::string target;
  std::string text;
  bool operator==(const CapturedLine&) const = default;
};

class LogCapture {
 public:
  // Captures every event at or above min_level (TRACE by default).
  explicit LogCapture(logging::Level min_level = logging::Level::Trace);
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<CapturedLine> lines() const;
  // Only the lines of one target.
  std::vector<CapturedLine> lines_of(std::string_view target) const;
  bool contains(logging::Level level, std::string_view text) const;
  std::size_t count(logging::Level level, std::string_view text) const;
  void clear();

  class Sink;

 private:
  std::shared_ptr<Sink> sink_;
};

}  // namespace korvane::testing
