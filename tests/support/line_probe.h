#pragma once
// A probe program driven line by line: its standard input and output on pipes, each answer
// looked for by the start of its line.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "support/child_process.h"

namespace korvane::testing {

class LineProbe {
 public:
  LineProbe(const std::string& program, const std::vector<std::string>& env);
  // argv[0] is the program's path.
  LineProbe(const std::vector<std::string>& argv, const std::vector<std::string>& env);
  ~LineProbe();
  LineProbe(const LineProbe&) = delete;
  LineProbe& operator=(const LineProbe&) = delete;

  bool started() const { return child_.has_value(); }
  ChildProcess& child() { return *child_; }

  // False when the line could not be written whole.
  bool send(const std::string& line);
  // The next line that starts with one of the prefixes, whole; later lines stay for later
  // asks. None when none came within `wait`.
  std::optional<std::string> wait_for_any(const std::vector<std::string>& prefixes,
                                          std::chrono::milliseconds wait);
  // The next line that holds one of the texts anywhere (log lines start with their time),
  // whole.
  std::optional<std::string> wait_for_text(const std::vector<std::string>& texts,
                                           std::chrono::milliseconds wait);

 private:
  bool read_more(std::chrono::steady_clock::time_point give_up);

  std::optional<ChildProcess> child_;
  int in_ = -1;
  int out_ = -1;
  std::string partial_;
  std::vector<std::string> pending_;
};

}  // namespace korvane::testing
