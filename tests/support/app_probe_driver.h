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

  // The probe's environment: the display, and HOME and the XDG folders under `root`, then
  // `extra`.
  static std::vector<std::string> environment(const std::string& display, const std::string& root,
                                              const std::vector<std::string>& extra = {});

  // The next line that starts with one of the prefixes, whole.
  std::optional<std::string> wait_for_any(const std::vector<std::string>& prefixes);
  // The next line that starts with `prefix`, without it.
  std::optional<std::string> wait_for(const std::string& prefix);
  // Evaluates a script body in the page of `label`: "result <json>" or "error <text>", whole.
  std::optional<std::string> eval(const std::string& label, const std::string& body);
  // Asks the page of `label` every 100 ms until the expression gives `expected` (JSON) or
  // `attempts` asks are spent; the last value it gave, none when it never gave one.
  std::optional<std::string> poll(const std::string& label, const std::string& expression,
                                  const std::string& expected, int attempts = 300);
};

}  // namespace korvane::testing
