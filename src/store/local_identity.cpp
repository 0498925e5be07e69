// The user's own character: the identity slot and its flags, the loot inference, the
// profile, server ids by name and the local server id.
#include <map>

#include "base/unicode_text.h"
#include "logging/logger.h"
#include "store/data_storage.h"
#include "store/detail/store_core.h"

namespace korvane::store {
namespace {

using detail::StoreState;

// Caps both the loot names and the server ids by name. At the cap only new names are turned away;
// known ones still update.
constexpr std::size_t kMaxNames = 10000;
constexpr std::size_t kMaxLootObjects = 10000;

// Also rejects 0, which stays free to mean that no server is known.
bool is_server_id(std::uint16_t id) {
  return id >= 1000 && id <= 2999;
}

// The most common non-zero server id of the party rows, the lower id on equal counts.
std::uint16_t majority_party_server(const StoreState& s) {
  // Ordered by id on purpose: with the strict comparison below, the first of equal counts wins.
  // Two rows each for 1001 and 1002 give 1001, and no usable rows give 0.
  std::map<std::uint16_t, std::size_t> counts;
  for (const auto& [name, row] : s.party_rows) {
    if (row.server_id != 0) ++counts[row.server_id];
  }
  std::uint16_t best = 0;
  std::size_t best_count = 0;
  for (const auto& [id, count] : counts) {
    if (count > best_count) {
      best = id;
      best_count = count;
    }
  }
  return best;
}

// Tries the sources from most to least specific: the id remembered for the local name, the party
// row of that name, then the party's majority. The caller must hold the lock.
std::uint16_t local_server_id_of(const StoreState& s) {
  if (s.local_name) {
    const std::string trimmed(base::trim_unicode_whitespace(*s.local_name));
    if (auto it = s.server_id_by_name.find(trimmed); it != s.server_id_by_name.end()) {
      return it->second;
    }
    // A row whose server id is 0 does not answer, so the search goes on to the majority.
    if (auto it = s.party_rows.find(trimmed);
        it != s.party_rows.end() && it->second.server_id != 0) {
      return it->second.server_id;
    }
  }
  return majority_party_server(s);
}

// The nickname of the local entity equals the trimmed local name: the user bound it.
bool user_bound_name(const StoreState& s, std::string_view trimmed_local_name) {
  if (!s.local_entity_id || !s.local_name) return false;
  const std::int64_t id = *s.local_entity_id;
  // Without this check the cast below could wrap onto another entity: 4294967297 would become 1.
  if (id < std::numeric_limits<std::int32_t>::min() ||
      id > std::numeric_limits<std::int32_t>::max()) {
    return false;
  }
  auto it = s.nicknames.find(static_cast<std::int32_t>(id));
  return it != s.nicknames.end() && it->second == trimmed_local_name;
}

}  // namespace

// Returns whether the identity differs from what was already settled, so repeating the same
// own-character record yields false. An absent name is stored as well and clears the earlier one.
bool LocalIdentity::set_local_player(std::int32_t entity, std::optional<std::string> name) {
  const auto lock = change_lock();
  StoreState& s = core_->state;
  bool changed = true;
  if (s.identity_from_game && s.local_entity_id == entity && s.local_name == name) {
    // A loot-inferred identity that the own-character record confirms is still a change.
    changed = s.identity_from_loot;
  }
  // The flags are overwritten only after `changed` has read them, and clearing this one is what
  // turns an inferred identity into a confirmed one.
  s.identity_from_loot = false;
  s.identity_from_game = true;
  s.local_entity_id = entity;
  s.local_name = std::move(name);
  return changed;
}

// A missing class (kClassNone) or level keeps the value already held, but only while the name is
// the same. With level 40 stored for a name, an update without a level keeps 40; under another
// name the level becomes unset.
void LocalIdentity::set_local_profile(std::string name, std::uint8_t class_index,
                                      bool level_present, std::int32_t level) {
  const auto lock = change_lock();
  std::uint8_t previous_class = kClassNone;
  std::optional<std::int32_t> previous_level;
  // Must run before `name` is moved into the new profile below.
  if (core_->state.local_profile && core_->state.local_profile->name == name) {
    previous_class = core_->state.local_profile->class_index;
    previous_level = core_->state.local_profile->level;
  }
  core_->state.local_profile =
      LocalProfile{std::move(name), class_index == kClassNone ? previous_class : class_index,
                   level_present ? std::optional<std::int32_t>(level) : previous_level};
}

std::optional<std::int64_t> LocalIdentity::local_actor_id() const {
  std::shared_lock lock(core_->mutex);
  return core_->state.local_entity_id;
}

void LocalIdentity::set_local_actor_id(std::optional<std::int64_t> id) {
  const auto lock = change_lock();
  core_->state.local_entity_id = id;
}

std::optional<std::string> LocalIdentity::local_name() const {
  std::shared_lock lock(core_->mutex);
  return core_->state.local_name;
}

void LocalIdentity::set_local_name(std::string name) {
  const auto lock = change_lock();
  core_->state.local_name = std::move(name);
}

std::optional<std::string> LocalIdentity::unidentified_local_name() const {
  // Skips the lock once an earlier call has found nothing to report. change_lock raises the flag
  // while holding the exclusive lock, before the change itself, so a reader that sees it waits for
  // that writer to finish.
  if (!local_name_maybe_wanted_.load(std::memory_order_acquire)) return std::nullopt;
  std::shared_lock lock(core_->mutex);
  if (core_->state.identity_from_game || !core_->state.local_name) {
    // No writer can run while the lock is held, so the answer stays none until the next one.
    local_name_maybe_wanted_.store(false, std::memory_order_release);
    return std::nullopt;
  }
  return core_->state.local_name;
}

bool LocalIdentity::identity_from_own_record() const {
  std::shared_lock lock(core_->mutex);
  // The loot inference sets identity_from_game too, so that flag alone does not prove an
  // own-character record.
  return core_->state.identity_from_game && !core_->state.identity_from_loot;
}

LocalPlayerSummary LocalIdentity::local_player_summary() const {
  LocalPlayerSummary summary;
  // Called before the lock below because it takes the same lock itself, and one thread must not
  // lock a std::shared_mutex twice.
  summary.server_id = local_server_id();
  std::shared_lock lock(core_->mutex);
  const StoreState& s = core_->state;
  summary.name = s.local_name;
  // A profile stored for another name must not lend its level and class to the current one;
  // surrounding whitespace does not count as a difference.
  if (s.local_name && s.local_profile &&
      base::trim_unicode_whitespace(*s.local_name) ==
          base::trim_unicode_whitespace(s.local_profile->name)) {
    summary.level = s.local_profile->level;
    summary.class_index = s.local_profile->class_index;
  }
  // Without a class from the profile, the class recorded for the local entity fills in.
  if (summary.class_index == kClassNone && s.local_entity_id) {
    const std::int64_t id = *s.local_entity_id;
    if (id >= std::numeric_limits<std::int32_t>::min() &&
        id <= std::numeric_limits<std::int32_t>::max()) {
      if (auto it = s.classes.find(static_cast<std::int32_t>(id)); it != s.classes.end()) {
        summary.class_index = it->second;
      }
    }
  }
  return summary;
}

// Files the loot under its looter, ranks the eligible looters by distinct objects and takes a
// clear leader as the local player. Returns true only when the identity was set, changed or
// withdrawn.
bool LocalIdentity::record_loot(std::uint32_t object_id, std::int32_t looter,
                                std::string looter_name) {
  static auto& log = logging::logger_for(kDataStorageTarget);
  const auto lock = change_lock();
  StoreState& s = core_->state;

  // New names stop at 10 000 so hours of loot traffic cannot grow the map without bound.
  auto record = s.loot_by_name.find(looter_name);
  if (record == s.loot_by_name.end() && s.loot_by_name.size() < kMaxNames) {
    record = s.loot_by_name.emplace(looter_name, LootRecord{looter, {}}).first;
  }
  if (record != s.loot_by_name.end()) {
    // The entity follows the name, so a player who reappears under a new id keeps the objects
    // collected so far. The set counts an object reported twice once.
    record->second.entity = looter;
    if (record->second.objects.size() < kMaxLootObjects) record->second.objects.insert(object_id);
  }

  // The two eligible looters with the most objects.
  const std::string* top_name = nullptr;
  std::int32_t top_entity = 0;
  std::size_t top_count = 0;
  std::size_t second_count = 0;
  std::size_t candidates = 0;
  for (const auto& [name, loot] : s.loot_by_name) {
    // Eligibility is judged by the latest entity of the name; records that fail stay stored and
    // can count later.
    if (!s.loot_eligible_entities.count(loot.entity)) continue;
    ++candidates;
    const std::size_t count = loot.objects.size();
    // A new leader pushes the old one into second place. Counts 3, 5, 4 end as top 5 and second 4;
    // counts 5, 5 end as 5 and 5, which is the tie tested below.
    if (top_name == nullptr || count > top_count) {
      if (top_name != nullptr) second_count = top_count;
      top_name = &name;
      top_entity = loot.entity;
      top_count = count;
    } else if (count > second_count) {
      second_count = count;
    }
  }
  if (candidates == 0) return false;
  // A tie proves nothing, so an identity that came from loot is withdrawn, while one from the
  // own-character record stays and the call returns false. The local name is kept either way.
  if (candidates >= 2 && top_count == second_count) {
    const bool was_from_loot = s.identity_from_loot;
    s.identity_from_loot = false;
    log.info("loot records name several players equally; not using them to identify you");
    if (!was_from_loot) return false;
    s.identity_from_game = false;
    s.local_entity_id.reset();
    return true;
  }
  // The own-character record outranks loot.
  if (s.identity_from_game && !s.identity_from_loot) return false;
  // When the local entity already carries the local name as its nickname, loot may confirm that
  // name but not replace it with another.
  if (s.local_entity_id && s.local_name) {
    const std::string_view trimmed = base::trim_unicode_whitespace(*s.local_name);
    if (user_bound_name(s, trimmed) && *top_name != trimmed) return false;
  }
  // The same leader as before is no change. identity_from_game can only be set here together with
  // identity_from_loot, since the own-record case has already returned.
  if (s.identity_from_game && s.local_entity_id == top_entity && s.local_name == *top_name) {
    return false;
  }
  // Both flags together mark the identity as settled but inferred, which lets set_local_player
  // still report its confirmation as a change.
  s.identity_from_loot = true;
  s.identity_from_game = true;
  s.local_entity_id = top_entity;
  s.local_name = *top_name;
  return true;
}

std::uint16_t LocalIdentity::local_server_id() const {
  std::shared_lock lock(core_->mutex);
  return local_server_id_of(core_->state);
}

void LocalIdentity::remember_server_id(std::string name, std::uint16_t server_id) {
  // Checked ahead of change_lock, so a rejected id does not make the ingest forget its look-ups.
  if (!is_server_id(server_id)) return;
  const auto lock = change_lock();
  auto& table = core_->state.server_id_by_name;
  // The latest id wins for a known name, even when the table is full.
  if (auto it = table.find(name); it != table.end()) {
    it->second = server_id;
  } else if (table.size() < kMaxNames) {
    table.emplace(std::move(name), server_id);
  }
}

}  // namespace korvane::store
