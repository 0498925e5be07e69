/*
 * Builds the details window's data from a single copy of the store, one target at a time. Damage
 * is first summed per owner and display name, then unnamed actors with a class are folded into the
 * one named actor of that class, and last the actors with neither name nor class are dropped. The
 * damage map is new for each target, while the actor table is shared by them all, so a name or
 * class found on one target serves the next. The actor summaries are made from that table once the
 * loop has ended.
 */
#include "stats/details_context.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "stats/actor_names.h"
#include "stats/detail/details_walk.h"
#include "stats/details_actors.h"
#include "stats/dps_target_selection.h"
#include "store/class_table.h"
#include "store/store_arith.h"

namespace korvane::stats {
namespace {

using DamageMap = std::map<std::int32_t, std::int32_t>;

// Everything one call reads of the store, copied under one read lock.
store::StoreCopy copy_store(const store::DataStorage& store) {
  using namespace store::copy_part;
  return store.copy(kTargets | kNicknames | kOwners | kMaxHp | kMobCodes | kPlayers);
}

// Per-actor damage on one target, summons folded into their owners and one entry per name.
DamageMap group_damage(const store::TargetEntry& target, const store::StoreCopy& c,
                       DetailsActorTable& table) {
  AmountMap amounts;
  amounts.reserve(target.actors.size());
  for (const auto& [actor, row] : target.actors) amounts.emplace(actor, row.damage);
  const std::optional<std::int64_t>& local = c.local_entity_id;
  // The flag tells the grouping whether there is a local player, so the 0 passed in its absence is
  // not taken for an actor id.
  const NameGroups groups =
      group_actors_by_name(amounts, c.summon_owners, c.nicknames, local.has_value(),
                           static_cast<std::int32_t>(local.value_or(0)));
  DamageMap damage;
  for (const auto* actor : entries_by_key(target.actors)) {
    const std::int32_t root = store::root_owner(actor->first, c.summon_owners);
    // Damage without a usable root is left out here but stays in the target's own total, so the
    // per-actor figures can add up to less than total_damage.
    if (root < 1) continue;
    const auto group = groups.find(actor_display_name(root, c.nicknames, c.summon_owners));
    const std::int32_t rep = group == groups.end() ? root : group->second;
    std::int32_t& sum = damage[rep];
    // Several actors can land on one key: if player 7 did 300 and its summon 50 did 120, and 7
    // stands for its name, damage[7] ends at 420.
    sum = store::wrapping_add(sum, static_cast<std::int32_t>(actor->second.damage));
    auto [entry, created] = table.try_emplace(rep);
    if (created) entry->second.name = actor_display_name(rep, c.nicknames, c.summon_owners);
    // The class comes from the hitting actor's own row, not from its root, and the first one with
    // a display name stays. An entry left without a job gets another chance with each further row,
    // also on later targets.
    if (entry->second.job.empty()) {
      if (const auto job = store::class_display_name(actor->second.class_index))
        entry->second.job = *job;
    }
  }
  return damage;
}

// The one named actor of v's job that also hit this target; absent for none or several.
std::optional<std::int32_t> same_job_named_actor(std::int32_t v, const DetailsActor& unnamed,
                                                 const DetailsActorTable& table,
                                                 const DamageMap& damage,
                                                 const NicknameMap& nicknames) {
  std::optional<std::int32_t> found;
  for (const auto& [a, entry] : table) {
    if (a == v || entry.job != unnamed.job || nicknames.count(a) == 0 || damage.count(a) == 0) {
      continue;
    }
    // A second match makes the choice ambiguous, so the damage stays where it is: with two named
    // actors of the same job on this target, neither gets it.
    if (found) return std::nullopt;
    found = a;
  }
  return found;
}

// Unnamed actors with a class that are neither summons nor players go into the one named
// actor of their class on this target.
void merge_same_job_actors(DamageMap& damage, DetailsActorTable& table, const store::StoreCopy& c,
                           const store::EntitySet& players) {
  // Merges are collected first because erasing from the table would break the loop over it. Their
  // order does not matter: a receiver has a nickname and a merged actor has none, so no receiver
  // is itself merged away.
  std::vector<std::pair<std::int32_t, std::int32_t>> merges;
  for (const auto& [v, entry] : table) {
    if (damage.count(v) == 0 || c.summon_owners.count(v) != 0 || c.nicknames.count(v) != 0 ||
        players.count(v) != 0 || entry.job.empty()) {
      continue;
    }
    if (const auto into = same_job_named_actor(v, entry, table, damage, c.nicknames)) {
      merges.emplace_back(v, *into);
    }
  }
  for (const auto& [v, into] : merges) {
    if (const auto it = damage.find(v); it != damage.end()) {
      // The amount is saved before the erase, which invalidates the iterator.
      const std::int32_t moved = it->second;
      damage.erase(it);
      std::int32_t& sum = damage[into];
      sum = store::wrapping_add(sum, moved);
    }
    table.erase(v);
  }
}

// Actors with neither name nor class cannot be offered to the user.
void drop_jobless_unnamed_actors(DamageMap& damage, DetailsActorTable& table,
                                 const NicknameMap& nicknames) {
  for (auto it = damage.begin(); it != damage.end();) {
    const auto entry = table.find(it->first);
    // Both maps lose the actor together, and the iterator returned by the damage map's erase
    // carries the loop on.
    if (entry != table.end() && entry->second.job.empty() && nicknames.count(it->first) == 0) {
      table.erase(entry);
      it = damage.erase(it);
    } else {
      ++it;
    }
  }
}

records::TargetSummaryRow summary_row(std::int32_t id, const store::TargetEntry& target,
                                      const store::StoreCopy& c, const i18n::NpcTable& npcs,
                                      DamageMap damage) {
  records::TargetSummaryRow row;
  row.target_id = id;
  if (const auto code = c.mob_codes.find(id); code != c.mob_codes.end()) {
    row.target_name = i18n::npc_name(npcs, code->second);
  }
  if (const auto hp = c.max_hp.find(id); hp != c.max_hp.end()) row.max_hp = hp->second;
  // A last hit earlier than the first gives 0, not a negative time: first 5000 and last 4200
  // differ by -800, which is raised to 0.
  row.battle_time =
      std::max<std::int64_t>(0, store::saturating_sub(target.last_hit_ms, target.first_hit_ms));
  row.last_damage_time = target.last_hit_ms;
  row.total_damage = static_cast<std::int32_t>(target.total_damage);
  row.actor_damage = std::move(damage);
  return row;
}

}  // namespace

records::DetailsContext build_details_context(const DpsCalculator& calculator) {
  const store::DataStorage& store = *calculator.store;
  const store::StoreCopy copies = copy_store(store);
  DetailsActorTable table;
  records::DetailsContext context;
  context.current_target_id = calculator.current_target;
  context.targets.reserve(copies.targets.size());
  for (const auto* target : entries_by_key(copies.targets)) {
    DamageMap damage = group_damage(target->second, copies, table);
    merge_same_job_actors(damage, table, copies, copies.players);
    drop_jobless_unnamed_actors(damage, table, copies.nicknames);
    context.targets.push_back(summary_row(target->first, target->second, copies,
                                          calculator.npc_table, std::move(damage)));
  }
  // This has to follow the loop, since merges and drops on the last target can still change the
  // table.
  context.actors =
      details_actor_summaries(table, copies.targets, calculator, copies.supporter_roster.get());
  return context;
}

}  // namespace korvane::stats
