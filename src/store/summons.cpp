// Summon-to-owner links and the removal of player-on-player rows.
#include <algorithm>
#include <array>

#include "logging/logger.h"
#include "store/data_storage.h"
#include "store/detail/store_core.h"
#include "store/detail/store_steps.h"

namespace korvane::store {

// Follows owner links to the top: with 30 owned by 20 and 20 by 10, entity 30 gives 10. A loop
// ends at the first id met twice, so 5 and 7 owning each other give 5 when started from 5.
std::int32_t root_owner(std::int32_t entity, const OwnerMap& owners) {
  if (entity <= 0) return entity;
  constexpr std::size_t kMaxHops = 16;
  if (owners.empty()) return entity;
  std::int32_t current = entity;
  // The ids met so far: at most one per hop, so they fit in place.
  std::array<std::int32_t, kMaxHops> visited;
  std::size_t hops = 0;
  while (std::find(visited.begin(), visited.begin() + hops, current) == visited.begin() + hops) {
    visited[hops] = current;
    auto it = owners.find(current);
    if (it == owners.end() || it->second < 1) break;
    current = it->second;
    // Leaves before the next pass could write past the end of visited.
    if (++hops == kMaxHops) break;
  }
  return current;
}

namespace store_steps {

// Summons count as players here when their root owner is one. The caller must hold the write lock.
void drop_friendly_targets(StoreState& state) {
  const auto is_player_side = [&](std::int32_t entity) {
    return state.players.count(root_owner(entity, state.summon_owners)) != 0;
  };
  for (auto it = state.targets.begin(); it != state.targets.end();) {
    TargetEntry& target = it->second;
    if (!is_player_side(it->first)) {
      ++it;
      continue;
    }
    bool removed_any = false;
    for (auto row = target.actors.begin(); row != target.actors.end();) {
      if (is_player_side(row->first)) {
        // Subtracted before the erase, which invalidates the row, so the target's total keeps
        // matching its remaining rows.
        target.total_damage -= row->second.damage;
        row = target.actors.erase(row);
        removed_any = true;
      } else {
        ++row;
      }
    }
    // A target that had no rows to begin with stays; one emptied here goes.
    if (removed_any && target.actors.empty()) {
      it = state.targets.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace store_steps

void CombatWrites::link_summon(std::int32_t owner, std::int32_t summon) {
  static auto& log = logging::logger_for(kDataStorageTarget);
  const auto lock = change_lock();
  const StoreState& s = core_->state;
  // An inferred link yields to contrary evidence. Refusing an owner that is itself a summon also
  // keeps this call from hanging a link below an existing one.
  if (s.nicknames.count(summon) || s.players.count(summon) ||
      s.targets_hit_by_players.count(summon) || s.summon_owners.count(owner) ||
      s.mob_codes.count(owner)) {
    return;
  }
  auto owner_class = s.classes.find(owner);
  auto summon_class = s.classes.find(summon);
  // Differing classes rule the link out, but an unknown class on either side does not.
  if (owner_class != s.classes.end() && summon_class != s.classes.end() &&
      owner_class->second != summon_class->second) {
    return;
  }
  log.debug("Summon linked: {} owned by {}", summon, owner);
  core_->state.summon_owners[summon] = owner;
}

void CombatWrites::confirm_summon(std::int32_t summon, std::int32_t owner) {
  static auto& log = logging::logger_for(kDataStorageTarget);
  log.trace("Summon confirmed (5F 00): {} owned by {}", summon, owner);
  const auto lock = change_lock();
  core_->state.confirmed_summons.insert(summon);
  // Unlike link_summon, this takes the summon first and overrides earlier evidence. The player
  // mark and the link must be updated before the clean-up, which reads both to decide who is on
  // the players' side.
  core_->state.players.erase(summon);
  core_->state.summon_owners[summon] = owner;
  store_steps::drop_friendly_targets(core_->state);
}

}  // namespace korvane::store
