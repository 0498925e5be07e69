/*
 * Picks the targets for a mode and measures how long their fight lasted. The modes for all targets
 * and for training dummies collect a list; the others look for one winner, mostly through a shared
 * search that takes a key and a filter. Selections of several targets or none leave target_id at
 * 0, and the battle time uses that value to choose between one target's span and the longest in
 * the list.
 */
#include "stats/dps_target_selection.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace korvane::stats {
namespace {

// The target with the greatest key among those `accept` lets through; the first one met
// keeps a tie.
template <typename Key, typename Accept>
std::optional<std::int32_t> best_target(const store::TargetMap& targets, Key key, Accept accept) {
  std::optional<std::int32_t> best;
  std::int64_t best_value = 0;
  for (const auto& [id, entry] : targets) {
    if (!accept(id, entry)) continue;
    const std::int64_t value = key(entry);
    // The first accepted target is taken whatever its key, so zero or negative keys can win too;
    // the starting 0 is never compared with.
    if (!best || value > best_value) {
      best = id;
      best_value = value;
    }
  }
  return best;
}

std::int64_t total_damage(const store::TargetEntry& entry) {
  return entry.total_damage;
}
std::int64_t last_hit(const store::TargetEntry& entry) {
  return entry.last_hit_ms;
}
bool any_target(std::int32_t, const store::TargetEntry&) {
  return true;
}

// last - first hit; times come from packet logs, so the difference saturates.
std::int64_t span_ms(const store::TargetEntry& entry) {
  std::int64_t span = 0;
  if (__builtin_sub_overflow(entry.last_hit_ms, entry.first_hit_ms, &span)) {
    return entry.last_hit_ms > entry.first_hit_ms ? std::numeric_limits<std::int64_t>::max()
                                                  : std::numeric_limits<std::int64_t>::min();
  }
  return span;
}

bool has_npc_flag(const MobCodeMap& mob_codes, std::int32_t target,
                  bool (*flag)(const i18n::NpcTable&, std::int32_t), const i18n::NpcTable& npcs) {
  const auto it = mob_codes.find(target);
  // A target whose mob code is unknown counts as neither boss nor dummy.
  return it != mob_codes.end() && flag(npcs, it->second);
}

bool hit_by_any_of(const store::TargetEntry& entry, const store::EntitySet& entities,
                   const store::OwnerMap& owners) {
  return std::any_of(entry.actors.begin(), entry.actors.end(), [&](const auto& actor) {
    // Actors are traced to their root owner, so a hit by a summon counts for its owner.
    return entities.count(store::root_owner(actor.first, owners)) != 0;
  });
}

// The target that the user's character or its summons hit last.
std::optional<std::int32_t> last_hit_by_me(const store::DataStorage& store,
                                           const SelectionInputs& in) {
  const std::optional<store::EntitySet> local = local_player_entity_ids(store, in.owners);
  // While the user is not identified, the target hit last by anyone is used instead.
  if (!local) return best_target(in.targets, last_hit, any_target);
  std::optional<std::int32_t> best;
  std::int64_t best_ms = 0;
  for (const auto& [id, entry] : in.targets) {
    for (const auto& [actor, row] : entry.actors) {
      if (local->count(store::root_owner(actor, in.owners)) == 0) continue;
      // Compares the actor's own last hit, not the target's. If the user hit A at 1000 and B at
      // 3000, B wins even when others hit A at 9000.
      if (!best || row.last_hit_ms > best_ms) {
        best = id;
        best_ms = row.last_hit_ms;
      }
    }
  }
  return best;
}

std::optional<std::int32_t> boss_target(const store::DataStorage& store, const i18n::NpcTable& npcs,
                                        const SelectionInputs& in) {
  const auto is_boss = [&](std::int32_t id, const store::TargetEntry&) {
    return has_npc_flag(in.mob_codes, id, i18n::is_boss_npc, npcs);
  };
  // Among several bosses the one hit last wins, and a boss is preferred to any other target,
  // however much damage that one took.
  if (auto boss = best_target(in.targets, last_hit, is_boss)) return boss;
  const std::int32_t dungeon = store.dungeon_id();
  // Inside a dungeon other targets do not stand in for a boss, so the selection stays empty.
  if (dungeon >= 1) return std::nullopt;
  // Open world: the fight of the user's party with the most damage, anyone's while the
  // user is not identified.
  std::optional<store::EntitySet> party;
  if (auto local = local_player_entity_ids(store, in.owners)) {
    party = party_entity_ids(store, in.nicknames, std::move(*local));
  }
  return best_target(in.targets, total_damage, [&](std::int32_t, const store::TargetEntry& entry) {
    // An unset party lets every target through; a set one requires a hit by a member or a member's
    // summon.
    return !party || hit_by_any_of(entry, *party, in.owners);
  });
}

}  // namespace

TargetSelection select_targets(TargetMode mode, const store::DataStorage& store,
                               const i18n::NpcTable& npcs, const SelectionInputs& in) {
  TargetSelection selection;
  if (mode == TargetMode::AllTargets || mode == TargetMode::TrainTargets) {
    selection.name = mode == TargetMode::AllTargets ? "All Targets" : "Train";
    for (const auto& entry : in.targets) {
      if (mode == TargetMode::TrainTargets &&
          !has_npc_flag(in.mob_codes, entry.first, i18n::is_dummy_npc, npcs)) {
        continue;
      }
      selection.targets.push_back(entry.first);
    }
    // target_id stays 0 here even if the list holds a single target.
    return selection;
  }
  std::optional<std::int32_t> target;
  switch (mode) {
    case TargetMode::MostDamage:
      target = best_target(in.targets, total_damage, any_target);
      break;
    case TargetMode::MostRecent:
      target = best_target(in.targets, last_hit, any_target);
      break;
    case TargetMode::LastHitByMe:
      target = last_hit_by_me(store, in);
      break;
    // Handles BossTargets; the two list modes have already returned above.
    default:
      target = boss_target(store, npcs, in);
      break;
  }
  // Without a winner the name and list stay empty, so no damage is summed and the meter falls back
  // to its earlier rows.
  if (!target) return selection;
  selection.target_id = *target;
  selection.name = target_display_name(store, npcs, *target);
  selection.targets.push_back(*target);
  return selection;
}

std::int64_t selection_battle_time(const TargetSelection& selection,
                                   const store::TargetMap& targets) {
  if (selection.target_id != 0) {
    const auto it = targets.find(selection.target_id);
    if (it == targets.end()) return 0;
    return std::max<std::int64_t>(0, span_ms(it->second));
  }
  // Starting at 0 keeps negative spans from counting: 4000, -200 and 9000 give 9000. The spans are
  // not added up, as fights can overlap.
  std::int64_t longest = 0;
  for (const std::int32_t id : selection.targets) {
    const auto it = targets.find(id);
    if (it == targets.end()) continue;
    longest = std::max(longest, span_ms(it->second));
  }
  return longest;
}

}  // namespace korvane::stats
