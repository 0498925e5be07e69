/*
 * Computes the meter's rows and caches them in the calculator. A call first handles a segment
 * reset, then returns the cached snapshot if identity and revision are unchanged. Otherwise it
 * copies the store, selects targets, sums damage per actor, folds actors into one row per name,
 * and derives the figures from those rows. When the selection has no damage, the earlier rows stay
 * under a new header. Classes learnt while rows are built go into remembered_jobs, which supplies
 * the job when a later computation creates a row for the same name.
 */
#include "stats/dps_snapshot.h"

#include <cmath>
#include <limits>
#include <string>
#include <unordered_map>

#include "stats/actor_names.h"
#include "stats/dps_target_selection.h"
#include "stats/meter_rows.h"
#include "stats/row_attribution.h"
#include "store/class_table.h"

namespace korvane::stats {
namespace {

using ClassMap = std::unordered_map<std::int32_t, std::uint8_t>;

// Drops what the calculator derived from a combat segment the store has just cleared.
void take_segment_reset(DpsCalculator& calculator) {
  if (!calculator.store->take_segment_reset()) return;
  calculator.cached_snapshot.reset();
  calculator.saved_targets.clear();
  calculator.last_revision = -1;
  calculator.current_target = 0;
  calculator.store->set_current_target(0);
}

// Converting a double outside the 64-bit range is undefined, so such totals are clamped first and
// NaN becomes 0. The upper test uses >= because 2^63 is exact as a double but is already one more
// than the largest integer.
std::int64_t total_as_integer(double total) {
  if (std::isnan(total)) return 0;
  if (total >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
  if (total <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(total);
}

// Row key, amount, job and remembered class of every actor on the selection.
double build_rows(DpsCalculator& calculator, records::DpsSnapshot& snapshot,
                  const AmountMap& damage, const ClassMap& classes, const store::OwnerMap& owners,
                  const NicknameMap& nicknames) {
  const NameGroups groups =
      group_actors_by_name(damage, owners, nicknames, snapshot.local_player_id.has_value(),
                           static_cast<std::int32_t>(snapshot.local_player_id.value_or(0)));
  double total = 0.0;
  for (const auto& [actor, amount] : damage) {
    const std::int32_t root = store::root_owner(actor, owners);
    // Skipped before the total is raised, so damage without a usable root lowers nobody's share.
    if (root < 1) continue;
    const std::string name = actor_display_name(root, nicknames, owners);
    total += static_cast<double>(amount);
    const auto group = groups.find(name);
    const std::int32_t key = group == groups.end() ? root : group->second;
    // A player and its summons meet in one row: 900 from actor 7 and 100 from its summon give one
    // row of 1000. Name and remembered job are set just once, when the row is created.
    auto [it, created] = snapshot.map.try_emplace(key);
    records::MeterRow& row = it->second;
    if (created) {
      row.job = lookup_remembered_job(calculator, name).value_or("");
      row.nickname = name;
    }
    row.amount += static_cast<double>(amount);
    // A job already set, remembered or taken from an earlier actor of the row, wins over the class
    // seen in this actor's hits.
    if (!row.job.empty()) continue;
    const auto cls = classes.find(actor);
    if (cls == classes.end()) continue;
    // The dereference relies on full_computation, which puts only class codes below kClassNone
    // into this map.
    const std::string job(*store::class_display_name(cls->second));
    row.job = job;
    const std::string key_text = remembered_job_key(name);
    // Names of digits alone are not stored, so a class learnt under a bare number is not passed on
    // to later rows.
    if (!key_text.empty() && !is_decimal_digits(key_text)) {
      calculator.remembered_jobs.insert_or_assign(key_text, job);
    }
  }
  return total;
}

void compute_figures(const DpsCalculator& calculator, records::DpsSnapshot& snapshot,
                     const store::OwnerMap& owners,
                     const std::unordered_map<std::string, store::PartyRow>& party, double total,
                     std::int64_t battle_time) {
  const store::DataStorage& store = *calculator.store;
  const std::optional<store::EntitySet> local = local_player_entity_ids(store, owners);
  // Fights of up to one second count as a full second, which also avoids a division by zero. A
  // single hit of 5000 shows 5000 dps; the same damage over 2500 ms shows 2000.
  const double duration = battle_time >= 1001 ? static_cast<double>(battle_time) : 1000.0;
  for (auto it = snapshot.map.begin(); it != snapshot.map.end();) {
    records::MeterRow& row = it->second;
    const auto member = party.find(row.nickname);
    row.combat_power =
        member == party.end() ? 0 : static_cast<std::int64_t>(member->second.combat_power);
    if (row.job.empty()) {
      // Rows without a job are removed unless they belong to the local player. Their damage stays
      // in the total: if a row with 300 of 1000 goes, the shares of the others add up to 70
      // percent.
      if (!local || local->count(it->first) == 0) {
        it = snapshot.map.erase(it);
        continue;
      }
      row.job = lookup_remembered_job(calculator, row.nickname).value_or("Unknown");
    }
    row.dps = row.amount / duration * 1000.0;
    row.damage_contribution = total > 0.0 ? row.amount / total * 100.0 : 0.0;
    ++it;
  }
}

// No damage on the selection: the meter keeps the last rows under the new header.
records::DpsSnapshot kept_rows(DpsCalculator& calculator, records::DpsSnapshot snapshot) {
  if (!calculator.cached_snapshot) {
    finish_dps_snapshot(calculator, snapshot);
    calculator.cached_snapshot = snapshot;
    return snapshot;
  }
  // Only the header is replaced and the target's damage set to 0; rows and battle time remain
  // those of the last computation that found damage.
  records::DpsSnapshot& cached = *calculator.cached_snapshot;
  cached.target_name = std::move(snapshot.target_name);
  cached.target_mode = std::move(snapshot.target_mode);
  cached.target_max_hp = snapshot.target_max_hp;
  cached.target_current_hp = snapshot.target_current_hp;
  cached.target_id = snapshot.target_id;
  cached.dungeon_id = snapshot.dungeon_id;
  cached.target_total_damage = 0;
  records::DpsSnapshot result = cached;
  finish_dps_snapshot(calculator, result);
  return result;
}

records::DpsSnapshot full_computation(DpsCalculator& calculator,
                                      const std::optional<std::int64_t>& identity) {
  store::DataStorage& store = *calculator.store;
  // Everything the computation reads of the store's maps, under one read lock.
  using namespace store::copy_part;
  const store::StoreCopy copy =
      store.copy(kTargets | kNicknames | kOwners | kMobCodes | kPartyRows);
  const store::TargetMap& targets = copy.targets;
  const NicknameMap& nicknames = copy.nicknames;
  const store::OwnerMap& owners = copy.summon_owners;
  records::DpsSnapshot snapshot = empty_dps_snapshot();
  snapshot.local_player_id = identity;
  snapshot.dungeon_id = copy.dungeon_id;
  const MobCodeMap& mob_codes = copy.mob_codes;

  const TargetSelection selection =
      select_targets(calculator.target_mode, store, calculator.npc_table,
                     SelectionInputs{targets, mob_codes, owners, nicknames});

  snapshot.target_name = selection.name;
  snapshot.target_mode = std::string(target_mode_name(calculator.target_mode));
  snapshot.target_id = selection.target_id;
  calculator.current_target = selection.target_id;
  store.set_current_target(selection.target_id);
  if (selection.target_id != 0) {
    snapshot.target_max_hp = store.get_max_hp(selection.target_id).value_or(0);
    // Unknown current HP is -1, because 0 is what a killed target shows.
    snapshot.target_current_hp = store.get_current_hp(selection.target_id).value_or(-1);
  }

  AmountMap damage;
  ClassMap classes;
  for (const std::int32_t id : selection.targets) {
    const auto target = targets.find(id);
    if (target == targets.end()) continue;
    for (const auto& [actor, row] : target->second.actors) {
      auto& sum = damage[actor];
      // Added as unsigned values so that an overflow wraps around; in signed arithmetic it would
      // be undefined.
      sum = static_cast<std::int64_t>(static_cast<std::uint64_t>(sum) +
                                      static_cast<std::uint64_t>(row.damage));
      if (row.class_index < store::kClassNone) {
        // The first known class met for an actor stays, even if another selected target has a
        // different one.
        auto [cls, inserted] = classes.try_emplace(actor, row.class_index);
        if (!inserted && cls->second == store::kClassNone) cls->second = row.class_index;
      }
    }
  }
  const std::int64_t battle_time = selection_battle_time(selection, targets);
  if (damage.empty()) return kept_rows(calculator, std::move(snapshot));

  const double total = build_rows(calculator, snapshot, damage, classes, owners, nicknames);
  attribute_unowned_rows(snapshot.map, targets, selection.targets, owners, nicknames, store);
  // Runs after the attribution, so dps and shares come from the rows as that step leaves them.
  compute_figures(calculator, snapshot, owners, copy.party_rows, total, battle_time);
  finish_dps_snapshot(calculator, snapshot);

  snapshot.battle_time = battle_time;
  snapshot.target_total_damage = total_as_integer(total);
  // For a killed target with known max HP, that value replaces the summed damage: 98500 counted
  // against 100000 HP shows as 100000. The row shares keep the counted total as their base.
  if (snapshot.target_max_hp > 0 && snapshot.target_id != 0 &&
      store.was_killed(snapshot.target_id)) {
    snapshot.target_total_damage = snapshot.target_max_hp;
    snapshot.target_current_hp = 0;
  }
  calculator.cached_snapshot = snapshot;
  return snapshot;
}

}  // namespace

records::DpsSnapshot empty_dps_snapshot() {
  records::DpsSnapshot snapshot;
  snapshot.target_mode = "bossTargets";
  snapshot.target_current_hp = -1;
  return snapshot;
}

records::DpsSnapshot compute_dps_snapshot(DpsCalculator& calculator) {
  take_segment_reset(calculator);
  const std::optional<std::int64_t> identity = calculator.store->local_actor_id();
  // The local player affects grouping and which rows are kept, so a new identity forces a
  // computation even at an unchanged revision.
  if (identity != calculator.last_identity) {
    calculator.last_identity = identity;
    calculator.last_revision = -1;
  }
  const auto revision = static_cast<std::int64_t>(calculator.store->revision());
  if (revision == calculator.last_revision && calculator.cached_snapshot) {
    return *calculator.cached_snapshot;
  }
  // Recorded from before the copy is made. If the store moves from revision 41 to 42 in between,
  // 41 is kept, and the next call sees the difference and computes again.
  calculator.last_revision = revision;
  return full_computation(calculator, identity);
}

}  // namespace korvane::stats
