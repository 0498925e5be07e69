/*
 * Decides which targets are worth a fight record and whether a record is due now. Candidates are
 * chosen by mob code and by absence from the saved set; the due test then looks only at one
 * target's hit times and damage.
 */
#include "stats/boss_fight_candidates.h"

#include <algorithm>

#include "store/store_arith.h"

namespace korvane::stats {
namespace {

constexpr std::int64_t kMinDurationMs = 5000;
constexpr std::int64_t kFinishedIdleMs = 10000;
constexpr std::int64_t kLongFightMs = 15000;

}  // namespace

bool is_boss_fight_candidate(std::int32_t target, const MobCodeMap& mob_codes,
                             const std::unordered_set<std::int32_t>& saved_targets,
                             const i18n::NpcTable& npcs) {
  if (saved_targets.count(target) != 0) return false;
  const auto code = mob_codes.find(target);
  if (code == mob_codes.end()) return false;
  return i18n::is_boss_npc(npcs, code->second) || i18n::is_dummy_npc(npcs, code->second);
}

std::vector<std::int32_t> boss_fight_candidates(
    const store::TargetMap& targets, const MobCodeMap& mob_codes,
    const std::unordered_set<std::int32_t>& saved_targets, const i18n::NpcTable& npcs) {
  std::vector<std::int32_t> candidates;
  for (const auto& entry : targets) {
    if (is_boss_fight_candidate(entry.first, mob_codes, saved_targets, npcs)) {
      candidates.push_back(entry.first);
    }
  }
  // The target map is a hash map, so its own order isn't stable.
  std::sort(candidates.begin(), candidates.end());
  return candidates;
}

FightDue boss_fight_due(const store::TargetEntry& target, std::int64_t now_ms, bool force) {
  const std::int64_t duration = store::saturating_sub(target.last_hit_ms, target.first_hit_ms);
  if (duration < kMinDurationMs || target.total_damage < 1) return FightDue::NotYet;
  // Tested before force, so a forced call still reports an idle fight as Finished. With hits from
  // 1000 to 17000, a call at 20000 gives Running and one at 27000 gives Finished.
  if (store::saturating_sub(now_ms, target.last_hit_ms) >= kFinishedIdleMs)
    return FightDue::Finished;
  if (force || duration >= kLongFightMs) return FightDue::Running;
  return FightDue::NotYet;
}

}  // namespace korvane::stats
