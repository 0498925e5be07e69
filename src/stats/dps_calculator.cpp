/*
 * Creates the calculator and changes its state between snapshot computations. Nothing is computed
 * here: a reset or a changed mode sets last_revision to -1, and the next snapshot call then
 * ignores its cache.
 */
#include "stats/dps_calculator.h"

#include <utility>

namespace korvane::stats {

DpsCalculator new_dps_calculator(std::shared_ptr<store::DataStorage> store,
                                 i18n::SkillNames skill_names, i18n::NpcTable npc_table,
                                 std::shared_ptr<capture::PingTracker> ping_tracker) {
  DpsCalculator calculator;
  calculator.store = std::move(store);
  calculator.skill_names = std::move(skill_names);
  calculator.npc_table = std::move(npc_table);
  calculator.ping_tracker = std::move(ping_tracker);
  return calculator;
}

void reset_calculator(DpsCalculator& calculator) {
  calculator.current_target = 0;
  calculator.cached_snapshot.reset();
  calculator.saved_targets.clear();
  calculator.last_revision = -1;
  calculator.store->reset_combat_data();
  // The store holds its own current target beside the calculator's, so both are cleared together.
  calculator.store->set_current_target(0);
}

void mark_all_targets_saved(DpsCalculator& calculator) {
  // Only the ids are needed, so they are taken under the read lock instead of a full copy.
  for (const std::int32_t id : calculator.store->target_ids()) calculator.saved_targets.insert(id);
}

void select_target_mode(DpsCalculator& calculator, std::string_view text) {
  const TargetMode mode = parse_target_mode(text);
  // The comparison must come before the assignment below, or a change of mode would go unnoticed
  // and the old mode's snapshot would be returned.
  if (mode != calculator.target_mode) calculator.last_revision = -1;
  calculator.target_mode = mode;
}

}  // namespace korvane::stats
