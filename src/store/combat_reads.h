#pragma once
// What the statistics read from the store (targets, their copies and look-ups by entity, the
// current target, heal totals, the supporter roster) and the resets they make (the partial
// reset, which the party roster makes too, is the base's: store/store_base.h).

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "store/store_base.h"
#include "store/store_copy.h"
#include "store/store_maps.h"
#include "store/supporter_roster.h"
#include "store/target_entry.h"

namespace korvane::store {

class CombatReads : public virtual StoreBase {
 public:
  // A copy of the targets without the per-hit timestamp lists.
  TargetMap snapshot_targets() const;
  // The parts (copy_part bits) a computation needs, with the small values, under one lock.
  StoreCopy copy(unsigned parts) const;
  // The ids of the targets, in no particular order.
  std::vector<std::int32_t> target_ids() const;
  // One target with its per-hit timestamp lists; the other targets are not copied.
  std::optional<TargetEntry> target_entry(std::int32_t target) const;
  std::optional<std::int32_t> get_mob_code(std::int32_t entity) const;
  // The heal totals of every healer, by (skill, regen flag).
  std::unordered_map<std::int32_t, HealMap> heal_totals() const;
  // The target the meter shows, 0 for none.
  std::int32_t current_target_id() const;
  void set_current_target(std::int32_t target);
  std::optional<std::int32_t> get_max_hp(std::int32_t entity) const;
  std::optional<std::int32_t> get_current_hp(std::int32_t entity) const;
  bool was_killed(std::int32_t entity) const;
  bool is_player(std::int32_t entity) const;
  bool is_target(std::int32_t entity) const;
  bool has_mob_code(std::int32_t entity) const;
  bool is_summon(std::int32_t entity) const;
  bool is_confirmed_summon(std::int32_t entity) const;
  void set_supporter_roster(SupporterRoster roster);
  std::shared_ptr<const SupporterRoster> supporter_roster() const;

  // --- Resets ------------------------------------------------------------------------
  // Full reset: combat content, classes, players and summon links; identity, names, mob
  // codes, bosses and rosters stay.
  void reset_combat_data();
  // The zone-change rule; true when it cleared the segment.
  bool check_zone_change();

 protected:
  CombatReads() = default;
  ~CombatReads() = default;
};

}  // namespace korvane::store
