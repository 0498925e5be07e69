#pragma once
// Fight records of the boss and training-dummy fights in the combat model, for the fight
// recorder and for replays.

#include <vector>

#include "records/fight_record.h"
#include "stats/dps_calculator.h"

namespace korvane::stats {

inline constexpr std::string_view kFightAppVersion = "2.0.44";

// Finished fights (no hit for 10 s) are returned once and then remembered in the saved-target
// set; fights of 15 s or more, or any due fight when `force` is set, are returned on every
// call under the same id. The caller holds the calculator's mutex; the store is only read.
std::vector<records::FightRecord> snapshot_boss_fights(DpsCalculator& calculator, bool force);

}  // namespace korvane::stats
