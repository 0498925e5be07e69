/*
 * Talks to the probe in lines: eval sends one request and takes the next result or error line as
 * its answer, and poll repeats eval until the page gives the expected value. Answers are not
 * matched to a label, so one must be read before the next request is sent.
 */
#include "support/app_probe_driver.h"

#include <chrono>

namespace korvane::testing {

std::optional<std::string> AppProbe::wait_for_any(const std::vector<std::string>& prefixes) {
  return LineProbe::wait_for_any(prefixes, std::chrono::milliseconds(kAppProbeWaitMs));
}

std::optional<std::string> AppProbe::wait_for(const std::string& prefix) {
  auto hit = wait_for_any({prefix});
  if (hit) hit->erase(0, prefix.size());
  return hit;
}

std::optional<std::string> AppProbe::eval(const std::string& label, const std::string& body) {
  if (!send("eval " + label + " " + body)) return std::nullopt;
  return wait_for_any({"result ", "error "});
}

std::vector<std::string> AppProbe::environment(const std::string& display, const std::string& root,
                                               const std::vector<std::string>& extra) {
  std::vector<std::string> env = {"DISPLAY=" + display,
                                  "HOME=" + root,
                                  "XDG_DATA_HOME=" + root + "/data",
                                  "XDG_CONFIG_HOME=" + root + "/config",
                                  "XDG_CACHE_HOME=" + root + "/cache",
                                  "XDG_RUNTIME_DIR=" + root};
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

std::optional<std::string> AppProbe::poll(const std::string& label, const std::string& expression,
                                          const std::string& expected, int attempts) {
  std::optional<std::string> last;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    // The pause runs in the page before the expression is read, so 300 attempts take at least 30
    // seconds.
    const auto answer =
        eval(label, "await new Promise((r) => setTimeout(r, 100)); return " + expression + ";");
    if (!answer) return last;
    // "result " is 7 characters long. What remains is JSON, so a string keeps its quotes and
    // `expected` needs them too. An error answer leaves the last value as it was.
    if (answer->starts_with("result ")) last = answer->substr(7);
    if (last == expected) return last;
  }
  return last;
}

}  // namespace korvane::testing
