#pragma once
// The console output's filter: a directive such as "info" or
// "info,korvane_dps_meter_lib::capture=debug" (per-target levels, longest prefix wins).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "logging/level.h"

namespace korvane::logging {

class ConsoleFilter {
 public:
  // The default filter: INFO and above for every target.
  ConsoleFilter();
  // None when the directive is empty or any of its entries is malformed.
  static std::optional<ConsoleFilter> parse(std::string_view directive);

  bool admits(Level level, std::string_view target) const;
  // The lowest level any target can pass; none when the filter admits nothing.
  std::optional<Level> lowest_level() const;

 private:
  struct TargetRule {
    std::string prefix;
    std::optional<Level> level;  // none: off
  };
  std::optional<Level> default_level_;  // none: off for targets no rule names
  std::vector<TargetRule> rules_;
};

}  // namespace korvane::logging
