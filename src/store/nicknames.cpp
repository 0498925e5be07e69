// Display names: which name an entity carries, protection of good names against worse
// ones, moving a name (and for reliable names the combat rows) to a new holder.
#include <algorithm>
#include <vector>

#include "base/unicode_text.h"
#include "logging/logger.h"
#include "store/data_storage.h"
#include "store/detail/store_core.h"
#include "store/detail/store_steps.h"
#include "store/store_arith.h"

namespace korvane::store {
namespace {

// Folds one row of a skill into another: counters wrap around, amounts saturate at their limit,
// and the extremes take the wider range.
void merge_skill_row(SkillRow& into, SkillRow&& from) {
  into.hits = wrapping_add(into.hits, from.hits);
  for (std::size_t code = 0; code < into.hit_counts.size(); ++code) {
    into.hit_counts[code] = wrapping_add(into.hit_counts[code], from.hit_counts[code]);
  }
  into.multi_hit_count = wrapping_add(into.multi_hit_count, from.multi_hit_count);
  into.multi_hit_hits = wrapping_add(into.multi_hit_hits, from.multi_hit_hits);
  into.damage = saturating_add(into.damage, from.damage);
  into.multi_hit_damage = saturating_add(into.multi_hit_damage, from.multi_hit_damage);
  into.regen = saturating_add(into.regen, from.regen);
  into.min_damage = std::min(into.min_damage, from.min_damage);
  into.max_damage = std::max(into.max_damage, from.max_damage);
  into.hit_timestamps.insert(into.hit_timestamps.end(), from.hit_timestamps.begin(),
                             from.hit_timestamps.end());
  // Appending leaves two sorted runs at best, such as 1, 5, 3, so the whole list is sorted again
  // to 1, 3, 5.
  std::sort(into.hit_timestamps.begin(), into.hit_timestamps.end());
  into.specs |= from.specs;
}

// Adds up two actors' rows on the same target. The class of `into` wins unless it has none.
void merge_actor_row(ActorRow& into, ActorRow&& from) {
  into.damage += from.damage;
  into.party_heal += from.party_heal;
  into.regen += from.regen;
  into.damage_received += from.damage_received;
  into.hits_received += from.hits_received;
  into.last_hit_ms = std::max(into.last_hit_ms, from.last_hit_ms);
  if (into.class_index == kClassNone) into.class_index = from.class_index;
  for (auto& [key, skill] : from.skills) {
    // try_emplace leaves `skill` untouched when the key already exists, so it can still be merged
    // on the next line.
    auto [it, inserted] = into.skills.try_emplace(key, std::move(skill));
    if (!inserted) merge_skill_row(it->second, std::move(skill));
  }
}

// Takes the name away from `holder`; a reliable holder's rows and summons move to `entity`.
void evict_holder(StoreState& s, std::int32_t holder, std::int32_t entity, bool moved) {
  // Being a player and having a reliable name go with the nickname, so the former holder keeps
  // neither mark. Its pinned name is not touched.
  s.nicknames.erase(holder);
  s.players.erase(holder);
  s.authoritative_names.erase(holder);
  s.pending_names.erase(holder);
  // Summons follow a moved holder to `entity`; otherwise their links are dropped, as their owner
  // is no longer known as a player. The iterator advances before the write or comes from erase, so
  // it stays valid.
  for (auto it = s.summon_owners.begin(); it != s.summon_owners.end();) {
    if (it->second != holder) {
      ++it;
    } else if (moved) {
      (it++)->second = entity;
    } else {
      it = s.summon_owners.erase(it);
    }
  }
  for (auto& [id, target] : s.targets) {
    // extract unhooks the row without copying it and yields an empty handle when the holder never
    // acted on this target.
    auto row = target.actors.extract(holder);
    if (!row) continue;
    if (moved) {
      // The target's total stays as it is, because the same damage only changes its actor.
      // `entity` may already have a row here, hence a merge instead of an assignment.
      merge_actor_row(target.actors[entity], std::move(row.mapped()));
    } else {
      // The row is discarded, so its damage leaves the total as well: 900 with a dropped row of
      // 300 becomes 600.
      target.total_damage -= row.mapped().damage;
    }
  }
}

bool local_name_matches(const StoreState& s, std::string_view name) {
  return s.local_name &&
         base::trim_unicode_whitespace(*s.local_name) == base::trim_unicode_whitespace(name);
}

}  // namespace

namespace store_steps {

// Runs under the caller's exclusive lock. `forced` skips the strength checks and allows combat
// rows to move with the name. `name` must not refer to a string inside the name maps, because
// evicting a holder erases entries there.
void set_nickname(StoreState& s, std::int32_t entity, const std::string& name, bool forced) {
  static auto& log = logging::logger_for(kDataStorageTarget);
  const std::string_view suffix = forced ? " (forced)" : "";
  auto current = s.nicknames.find(entity);
  if (current == s.nicknames.end() || current->second != name) {
    if (current != s.nicknames.end()) {
      const std::string& old = current->second;
      // Only an unforced, non-CJK name can be refused; a CJK name replaces whatever is there.
      if (!forced && !base::is_cjk_name(name)) {
        if (base::is_cjk_name(old)) {
          // Sizes are in bytes, not characters. A CJK name of 6 bytes holds against one of 5 bytes
          // but gives way to one of 6.
          if (name.size() < old.size()) {
            log.debug("Nickname: keeping CJK '{}' for {}, rejecting ASCII '{}'", old, entity, name);
            return;
          }
        } else if (name.size() <= 5 && name.size() < old.size()) {
          log.debug("Nickname: keeping '{}' for {}, rejecting shorter '{}'", old, entity, name);
          return;
        }
      }
      log.trace("Nickname: replacing '{}' with '{}' for {}{}", old, name, entity, suffix);
    } else {
      log.trace("Nickname: setting '{}' for {}{}", name, entity, suffix);
    }

    // Collected first, because evict_holder erases from the very map this loop walks.
    std::vector<std::int32_t> holders;
    for (const auto& [other, other_name] : s.nicknames) {
      if (other != entity && other_name == name) holders.push_back(other);
    }
    for (std::int32_t holder : holders) {
      log.debug("Name eviction: '{}' moved from entity {} to {}", name, holder, entity);
      // Read before the eviction, which removes the holder's authoritative mark. Rows move only
      // from one reliable holder to the next; in other cases they are dropped.
      const bool moved = forced && s.authoritative_names.count(holder) != 0;
      evict_holder(s, holder, entity, moved);
    }

    s.nicknames[entity] = name;
    // A named entity counts as a player and loses its summon link, unless it is a confirmed
    // summon. Friendly targets are dropped only when the player is new, since only then can rows
    // have turned friendly.
    if (!s.confirmed_summons.count(entity)) {
      s.summon_owners.erase(entity);
      if (s.players.insert(entity).second) drop_friendly_targets(s);
    }
  }
  // Outside the block above, so repeating a known name still binds the entity when the local name
  // was set later. A refused name has returned before this point.
  if (local_name_matches(s, name)) s.local_entity_id = entity;
}

}  // namespace store_steps

void Nicknames::set_nickname_from_packet(std::int32_t entity, std::string name) {
  const auto lock = change_lock();
  const StoreState& s = core_->state;
  // A guess is kept only for an entity the store already knows in some role. The scan over all
  // targets' actors stands last, so the cheap look-ups can spare it.
  const bool matters =
      s.nicknames.count(entity) || s.players.count(entity) || s.authoritative_names.count(entity) ||
      s.summon_owners.count(entity) || s.targets.count(entity) ||
      std::any_of(s.targets.begin(), s.targets.end(),
                  [&](const auto& target) { return target.second.actors.count(entity) != 0; });
  if (!matters) return;
  // A reliable name never moves, and is never replaced, because of a packet guess.
  for (const auto& [other, other_name] : s.nicknames) {
    if (other != entity && other_name == name && s.authoritative_names.count(other)) return;
  }
  // Repeating the name it already has is let through, which still refreshes the local-identity
  // binding.
  if (s.authoritative_names.count(entity)) {
    auto current = s.nicknames.find(entity);
    if (current != s.nicknames.end() && current->second != name) return;
  }
  store_steps::set_nickname(core_->state, entity, name, false);
}

void Nicknames::park_pending_nickname(std::int32_t entity, std::string name) {
  const auto lock = change_lock();
  // Parking is only for unnamed entities; a later name for the same entity replaces the parked
  // one.
  if (core_->state.nicknames.count(entity)) return;
  core_->state.pending_names[entity] = std::move(name);
}

void Nicknames::set_authoritative_nickname(std::int32_t entity, std::string name) {
  const auto lock = change_lock();
  // The mark survives the call below, because evictions there spare `entity` itself and a forced
  // name is not refused.
  core_->state.authoritative_names.insert(entity);
  store_steps::set_nickname(core_->state, entity, name, true);
}

void Nicknames::pin_nickname(std::int32_t entity, std::string name) {
  const auto lock = change_lock();
  // The separate copy is what lets the name outlast reset_nicknames.
  core_->state.pinned_names[entity] = name;
  core_->state.authoritative_names.insert(entity);
  store_steps::set_nickname(core_->state, entity, name, true);
}

// Writes the pinned names straight into the map, without evictions or player marking. The players,
// combat rows and local identity stay as they are.
void Nicknames::reset_nicknames() {
  const auto lock = change_lock();
  core_->state.nicknames.clear();
  core_->state.pending_names.clear();
  core_->state.authoritative_names.clear();
  for (const auto& [entity, name] : core_->state.pinned_names)
    core_->state.nicknames[entity] = name;
}

std::optional<std::string> Nicknames::get_nickname(std::int32_t entity) const {
  std::shared_lock lock(core_->mutex);
  auto it = core_->state.nicknames.find(entity);
  if (it == core_->state.nicknames.end()) return std::nullopt;
  return it->second;
}

std::unordered_map<std::int32_t, std::string> Nicknames::nicknames() const {
  std::shared_lock lock(core_->mutex);
  return core_->state.nicknames;
}

bool Nicknames::has_nickname(std::int32_t entity) const {
  std::shared_lock lock(core_->mutex);
  return core_->state.nicknames.count(entity) != 0;
}

// Compares exactly, without trimming, and walks all names, since the map is keyed by entity.
std::optional<std::int32_t> Nicknames::find_entity_by_nickname(std::string_view name) const {
  std::shared_lock lock(core_->mutex);
  for (const auto& [entity, nickname] : core_->state.nicknames) {
    if (nickname == name) return entity;
  }
  return std::nullopt;
}

// True for a target, a summon with a known owner, or an actor with a row on at least one target.
bool Nicknames::is_in_combat(std::int32_t entity) const {
  std::shared_lock lock(core_->mutex);
  if (core_->state.targets.count(entity) || core_->state.summon_owners.count(entity)) return true;
  return std::any_of(core_->state.targets.begin(), core_->state.targets.end(),
                     [&](const auto& target) { return target.second.actors.count(entity) != 0; });
}

}  // namespace korvane::store
