#pragma once
// kv_app_probe (the application's set-up, shell and pages) run as a child with its standard
// input and output on pipes: the GUI tests send it lines and read its answers.

#include <optional>
#include <string>
#include <vector>

#include "support/child_process.h"

namespace korvane::testing {

// How long a test waits for one answer before it gives up on the probe.
inline constexpr int kAppProbeWaitMs = 60000;

class AppProbe {
 public:
  explicit AppProbe(const std::vector<std::string>& env);
  ~AppProbe();
  AppProbe(const AppProbe&) = delete;
  AppProbe& operator=(const AppProbe&) = delete;

  bool started() const { return child_.has_value(); }
  ChildProcess& child() { return *child_; }

  // False when the probe no longer reads its input.
  bool send(const std::string& line);
  // The next line that starts with one of the prefixes, whole.
  std::optional<std::string> wait_for_any(const std::vector<std::string>& prefixes);
  // The next line that starts with `prefix`, without it.
  std::optional<std::string> wait_for(const std::string& prefix);
  // Evaluates a script body in the page of `label`: "result <json>" or "error <text>", whole.
  std::optional<std::string> eval(const std::string& label, const std::string& body);

 private:
  bool read_more(int left_ms);

  std::optional<ChildProcess> child_;
  int in_ = -1;
  int out_ = -1;
  std::string partial_;
  std::vector<std::string> pending_;
};

}  // namespace korvane::testing
