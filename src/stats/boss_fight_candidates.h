#pragma once
// Which targets of the combat model may become fight records, and when one is due.

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "i18n/lookup.h"
#include "stats/dps_target_selection.h"
#include "store/target_entry.h"

namespace korvane::stats {

// Not saved yet, with a mob code that is a boss or a training dummy.
bool is_boss_fight_candidate(std::int32_t target, const MobCodeMap& mob_codes,
                             const std::unordered_set<std::int32_t>& saved_targets,
                             const i18n::NpcTable& npcs);

// The candidates among the targets, by ascending target id so records come out in a
// stable order.
std::vector<std::int32_t> boss_fight_candidates(
    const store::TargetMap& targets, const MobCodeMap& mob_codes,
    const std::unordered_set<std::int32_t>& saved_targets, const i18n::NpcTable& npcs);

enum class FightDue {
  NotYet,
  // Recorded again on later calls: still running but long enough, or forced.
  Running,
  // Idle for 10 s: recorded for the last time.
  Finished,
};

// A fight needs 5 s of hits and some damage; then it is due once idle for 10 s, or at
// once when forced or after 15 s of hits.
FightDue boss_fight_due(const store::TargetEntry& target, std::int64_t now_ms, bool force);

}  // namespace korvane::stats
