#pragma once
// kv_app_probe (the application's set-up, shell and pages) run as a child with its standard
// input and output on pipes: the GUI tests send it lines and read its answers.

#include <optional>
#include <string>
#include <vector>

#include "support/line_probe.h"

namespace korvane::testing {

// How long a test waits for one answer before it gives up on the probe.
inline constexpr int kAppProbeWaitMs = 60000;

class AppProbe : public LineProbe {
 public:
  explicit AppProbe(const std::vector<std::string>& env) : LineProbe(KV_APP_PROBE_PATH, env) {}

  // The next line that starts with one of the prefixes, whole.
  std::optional<std::string> wait_for_any(const std::vector<std::string>& prefixes);
  // The next line that starts with `prefix`, without it.
  std::optional<std::string> wait_for(const std::string& prefix);
  // Evaluates a script body in the page of `label`: "result <json>" or "error <text>", whole.
  std::optional<std::string> eval(const std::string& label, const std::string& body);
};

}  // namespace korvane::testing
