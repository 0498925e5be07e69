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

}  // namespace korvane::testing
