/*
 * Converts target modes to and from their text names. The two functions undo each other for all
 * six modes, so a new mode needs an entry in both.
 */
#include "stats/target_mode.h"

namespace korvane::stats {

TargetMode parse_target_mode(std::string_view text) {
  if (text == "bossTargets") return TargetMode::BossTargets;
  if (text == "mostDamage") return TargetMode::MostDamage;
  if (text == "mostRecent") return TargetMode::MostRecent;
  if (text == "allTargets") return TargetMode::AllTargets;
  if (text == "trainTargets") return TargetMode::TrainTargets;
  // The name "lastHitByMe" has no test of its own; it ends here along with unknown and empty text.
  return TargetMode::LastHitByMe;
}

std::string_view target_mode_name(TargetMode mode) {
  switch (mode) {
    case TargetMode::BossTargets:
      return "bossTargets";
    case TargetMode::MostDamage:
      return "mostDamage";
    case TargetMode::MostRecent:
      return "mostRecent";
    case TargetMode::LastHitByMe:
      return "lastHitByMe";
    case TargetMode::AllTargets:
      return "allTargets";
    case TargetMode::TrainTargets:
      return "trainTargets";
  }
  // Reached only by a value outside the enumerators.
  return "lastHitByMe";
}

}  // namespace korvane::stats
