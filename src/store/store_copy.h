#pragma once
// What a computation reads of the store, copied under one read lock so its parts agree with
// each other and the lock is taken once. The caller names the maps it needs; the small
// values always come along.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "store/party_row.h"
#include "store/supporter_roster.h"
#include "store/target_entry.h"

namespace korvane::store {

// The maps a copy may hold, as bits of a mask.
namespace copy_part {
inline constexpr unsigned kTargets = 1u << 0;  // without the per-hit timestamps
inline constexpr unsigned kNicknames = 1u << 1;
inline constexpr unsigned kOwners = 1u << 2;
inline constexpr unsigned kMobCodes = 1u << 3;
inline constexpr unsigned kMaxHp = 1u << 4;
inline constexpr unsigned kPartyRows = 1u << 5;
inline constexpr unsigned kPlayers = 1u << 6;
inline constexpr unsigned kActorValues = 1u << 7;
}  // namespace copy_part

struct StoreCopy {
  TargetMap targets;
  std::unordered_map<std::int32_t, std::string> nicknames;
  std::unordered_map<std::int32_t, std::int32_t> summon_owners;
  std::unordered_map<std::int32_t, std::int32_t> mob_codes;
  std::unordered_map<std::int32_t, std::int32_t> max_hp;
  std::unordered_map<std::string, PartyRow> party_rows;
  std::unordered_set<std::int32_t> players;
  // The values noted for each actor.
  std::unordered_map<std::int32_t, std::unordered_set<std::int32_t>> actor_values;
  std::shared_ptr<const SupporterRoster> supporter_roster;
  std::optional<std::int64_t> local_entity_id;
  std::int32_t dungeon_id = 0;
};

}  // namespace korvane::store
