/*
 * Gathers the combat model as plain maps and sets, most of them keyed by entity id, with no
 * methods and no locking of its own. One entity's facts are spread over several fields and nothing
 * here keeps them in step, so an operation that removes or renames an entity must touch each field
 * concerned, as evict_holder does for a name's former holder. A default-constructed state is an
 * empty world without a local player.
 */
#pragma once
// The fields guarded by the store's lock. Only the store's own files and its tests see them;
// everyone else goes through the store's operations.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "store/damage_event.h"
#include "store/identity_types.h"
#include "store/party_row.h"
#include "store/store_maps.h"
#include "store/supporter_roster.h"
#include "store/target_entry.h"

namespace korvane::store::detail {

// (target entity, actor entity)
using DotHoldKey = std::pair<std::int32_t, std::int32_t>;
struct DotHoldKeyHash {
  std::size_t operator()(const DotHoldKey& key) const noexcept {
    // Each id goes through uint32 first, so a negative actor cannot sign-extend over the target's
    // half. The pair (1, 2) packs to 0x0000000100000002.
    return std::hash<std::uint64_t>{}(
        (static_cast<std::uint64_t>(static_cast<std::uint32_t>(key.first)) << 32) |
        static_cast<std::uint32_t>(key.second));
  }
};

struct StoreState {
  // Wider than the 32-bit keys of the maps below, so it needs a range check before it is narrowed
  // for a look-up.
  std::optional<std::int64_t> local_entity_id;
  std::optional<std::string> local_name;
  std::optional<LocalProfile> local_profile;
  std::unordered_map<std::string, LootRecord> loot_by_name;
  EntitySet loot_eligible_entities;
  // Read together with identity_from_game: both set means inferred from loot, identity_from_game
  // alone means the own-character record, neither means not identified.
  bool identity_from_loot = false;
  TargetMap targets;
  std::unordered_map<std::int32_t, std::uint8_t> classes;
  std::unordered_map<std::int32_t, std::string> nicknames;
  std::unordered_map<std::int32_t, std::string> pending_names;
  // Survives reset_nicknames, which copies these entries back into the emptied nicknames.
  std::unordered_map<std::int32_t, std::string> pinned_names;
  OwnerMap summon_owners;
  std::unordered_map<std::int32_t, std::int32_t> mob_codes;
  std::unordered_map<std::int32_t, HealMap> heal_totals;
  std::unordered_map<std::int32_t, std::int32_t> max_hp;
  std::unordered_map<std::int32_t, std::int32_t> current_hp;
  EntitySet players;
  EntitySet authoritative_names;
  EntitySet confirmed_summons;
  EntitySet summon_spawn_ids;
  EntitySet low_entity_ids;
  std::unordered_map<std::string, PartyRow> party_rows;
  std::unordered_map<std::int32_t, std::unordered_set<std::int32_t>> actor_values;
  EntitySet targets_hit_by_players;
  EntitySet killed;
  EntitySet boss_entities;
  EntitySet dummy_entities;
  std::unordered_map<DotHoldKey, std::vector<DamageEvent>, DotHoldKeyHash> held_dot_events;
  std::shared_ptr<const SupporterRoster> supporter_roster = std::make_shared<SupporterRoster>();
  std::unordered_map<std::string, std::uint16_t> server_id_by_name;
  std::int64_t party_updated_ms = 0;
  std::uint32_t events_since_roster = 0;
  std::int32_t dungeon_id = 0;
  std::int32_t current_target_id = 0;
  bool roster_stale = false;
  bool boss_segment_active = false;
  bool identity_from_game = false;
};

}  // namespace korvane::store::detail
