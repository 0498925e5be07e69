/*
 * Builds the breakdown of one target from copies: the target with its hit times, the owner and
 * nickname maps, and the name groups and attribution derived from them. An actor's rows are
 * followed to its root owner and from there to the credited display actor, under whom they are
 * added up. The optional actor filter is worked out once and handed to the skill and heal steps as
 * a pointer, where null admits everyone. Roots of 0 or less are left out of the entries.
 */
#include "stats/target_details.h"

#include <algorithm>
#include <unordered_set>

#include "stats/detail/details_walk.h"
#include "stats/details_attribution.h"
#include "stats/target_details_entries.h"
#include "store/store_arith.h"

namespace korvane::stats {
namespace {

using IdSet = std::unordered_set<std::int32_t>;

// The inputs every step shares: the target and the store copies taken for it.
struct DetailsInputs {
  // All members are references to locals of build_target_details, so this object must not outlive
  // that call. The target is the same object that skill_entries changes.
  const store::TargetEntry& target;
  const store::OwnerMap& owners;
  const NicknameMap& nicknames;
  const NameGroups& groups;
  const AttributionMap& attribution;

  // Attribution is applied before the display look-up. If it maps 50 to 7, credited(50) gives the
  // display actor of 7, while shown(50) would ignore the mapping.
  std::int32_t credited(std::int32_t root) const {
    const auto it = attribution.find(root);
    return display_actor(it == attribution.end() ? root : it->second, groups, nicknames, owners);
  }
  std::int32_t shown(std::int32_t entity) const {
    return display_actor(entity, groups, nicknames, owners);
  }
};

// S: the requested ids, every root whose credited display actor was requested, and every
// unnamed actor credited to a requested display actor.
IdSet allowed_actors(const DetailsInputs& in, std::span<const std::int32_t> requested) {
  // A requested id may be displayed under another one, so requests are converted first and all
  // comparisons are made between display actors.
  IdSet wanted;
  for (const std::int32_t id : requested) wanted.insert(in.shown(id));
  // The requested ids are kept as given too. An empty request leaves this set empty, which admits
  // nobody, unlike a null filter.
  IdSet allowed(requested.begin(), requested.end());
  for (const auto& [actor, row] : in.target.actors) {
    const std::int32_t root = store::root_owner(actor, in.owners);
    if (root <= 0) continue;
    if (wanted.count(in.credited(root)) != 0) allowed.insert(root);
  }
  // Reaches attributed actors that are not the root of any actor row on this target, which the
  // loop above cannot find.
  for (const auto& [unnamed, credited] : in.attribution) {
    if (wanted.count(in.shown(credited)) != 0) allowed.insert(unnamed);
  }
  return allowed;
}

// Takes the hit times out of `target` (the copy in.target refers to): nothing reads them after.
std::vector<records::DetailSkillEntry> skill_entries(const DetailsInputs& in,
                                                     store::TargetEntry& target,
                                                     const i18n::SkillNames& names,
                                                     const IdSet* allowed) {
  DetailEntries entries;
  // The order of this walk has an effect: the first row to reach an entry creates it, and the hit
  // times of later rows are appended behind.
  for (auto* actor : mutable_entries_by_key(target.actors)) {
    const std::int32_t root = store::root_owner(actor->first, in.owners);
    // The filter is tested on the root owner, before crediting, because allowed_actors collects
    // roots.
    if (root <= 0 || (allowed != nullptr && allowed->count(root) == 0)) continue;
    const std::int32_t shown = in.credited(root);
    for (auto* skill : mutable_entries_by_key(actor->second.skills)) {
      add_skill_row(entries, names, shown, skill->second, target.first_hit_ms);
    }
  }
  return finish_entries(std::move(entries));
}

std::vector<records::DetailSkillEntry> heal_entries(const DetailsInputs& in,
                                                    const i18n::SkillNames& names,
                                                    const store::DataStorage& store,
                                                    const IdSet* allowed) {
  // These totals are kept by healer and not by target, so the heal list is not limited to what
  // happened on this target.
  const auto heals = store.heal_totals();
  DetailEntries entries;
  for (const auto* healer : entries_by_key(heals)) {
    const std::int32_t root = store::root_owner(healer->first, in.owners);
    if (root <= 0) continue;
    const std::int32_t shown = in.credited(root);
    // Here the filter is tested on the credited display actor, not on the root as in
    // skill_entries.
    if (allowed != nullptr && allowed->count(shown) == 0) continue;
    for (const auto* heal : entries_by_key(healer->second)) {
      add_heal_total(entries, names, shown, heal->first, heal->second);
    }
  }
  return finish_entries(std::move(entries));
}

// Samples from the first to the last hit, both included, timed from the first hit.
std::vector<records::PingPoint> ping_window(const capture::PingTracker* tracker,
                                            const store::TargetEntry& target) {
  std::vector<records::PingPoint> points;
  if (tracker == nullptr) return points;
  for (const capture::PingSample& sample : tracker->history()) {
    // With hits from 1000 to 5000, a sample at 3500 is kept and becomes 2500, while samples at 900
    // and 5001 are dropped.
    if (sample.time_ms < target.first_hit_ms || sample.time_ms > target.last_hit_ms) continue;
    points.push_back({store::saturating_sub(sample.time_ms, target.first_hit_ms),
                      static_cast<std::int32_t>(sample.ping_ms)});
  }
  return points;
}

}  // namespace

records::TargetDetailsResponse build_target_details(
    const DpsCalculator& calculator, std::int32_t target_id,
    std::optional<std::span<const std::int32_t>> actor_ids) {
  const store::DataStorage& store = *calculator.store;
  records::TargetDetailsResponse response;
  response.target_id = target_id;
  // Only this target is copied, with its hit times; the other targets are not read.
  std::optional<store::TargetEntry> found = store.target_entry(target_id);
  if (!found) return response;
  store::TargetEntry& target = *found;

  // Owners, nicknames and the local id come from one copy call, so they agree with each other; the
  // target itself was read just before.
  store::StoreCopy parts = store.copy(store::copy_part::kOwners | store::copy_part::kNicknames);
  const store::OwnerMap owners = std::move(parts.summon_owners);
  const NicknameMap nicknames = std::move(parts.nicknames);
  const std::optional<std::int64_t> local = parts.local_entity_id;
  response.max_hp = store.get_max_hp(target_id).value_or(0);

  // Each actor's damage on this target alone is what the name grouping gets to work with.
  AmountMap damage;
  damage.reserve(target.actors.size());
  for (const auto& [actor, row] : target.actors) damage.emplace(actor, row.damage);
  // A missing local id is passed as a false flag together with 0.
  const NameGroups groups = group_actors_by_name(damage, owners, nicknames, local.has_value(),
                                                 static_cast<std::int32_t>(local.value_or(0)));
  const AttributionMap attribution =
      attribute_unnamed_actors(target, owners, nicknames, groups, store);
  const DetailsInputs in{target, owners, nicknames, groups, attribution};

  std::optional<IdSet> allowed;
  if (actor_ids) allowed = allowed_actors(in, *actor_ids);
  // Null means that no filter was requested; a pointer to an empty set means that nobody passes.
  const IdSet* filter = allowed ? &*allowed : nullptr;

  response.total_target_damage = static_cast<std::int32_t>(target.total_damage);
  // A single hit gives 0, and so does a last hit earlier than the first.
  response.battle_time =
      std::max<std::int64_t>(0, store::saturating_sub(target.last_hit_ms, target.first_hit_ms));
  response.start_time = target.first_hit_ms;
  // This empties the hit time lists in the target copy. The steps after it use only its first and
  // last hit times, which stay intact.
  response.skills = skill_entries(in, target, calculator.skill_names, filter);
  response.heal_skills = heal_entries(in, calculator.skill_names, store, filter);
  response.ping_history = ping_window(calculator.ping_tracker.get(), target);
  return response;
}

}  // namespace korvane::stats
