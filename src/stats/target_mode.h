#pragma once
// The user's choice of which targets the meter adds up.

#include <cstdint>
#include <string_view>

namespace korvane::stats {

enum class TargetMode : std::uint8_t {
  BossTargets = 0,
  MostDamage = 1,
  MostRecent = 2,
  LastHitByMe = 3,
  AllTargets = 4,
  TrainTargets = 5,
};

// Exact, case-sensitive names; anything unrecognised selects LastHitByMe.
TargetMode parse_target_mode(std::string_view text);
// The name the pages know the mode by ("bossTargets" ... "trainTargets").
std::string_view target_mode_name(TargetMode mode);

}  // namespace korvane::stats
