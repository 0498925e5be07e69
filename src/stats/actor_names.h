#pragma once
// How every snapshot builder names and groups actors: display names, the rows that share
// one name, the user's own entities and party, target names and the class vocabulary.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "i18n/lookup.h"
#include "store/data_storage.h"

namespace korvane::stats {

struct DpsCalculator;

using NicknameMap = std::unordered_map<std::int32_t, std::string>;
using AmountMap = std::unordered_map<std::int32_t, std::int64_t>;
// Display name -> the entity id its row is filed under.
using NameGroups = std::unordered_map<std::string, std::int32_t>;

// The entity's nickname, else its root owner's, else its id in decimal.
std::string actor_display_name(std::int32_t entity, const NicknameMap& nicknames,
                               const store::OwnerMap& owners);

// Folds summons into their root owners and root owners of one display name into one group;
// a group is represented by the local entity when it is a member, else by a member whose
// own nickname is the group name, else by the member with the largest amount.
NameGroups group_actors_by_name(const AmountMap& amounts, const store::OwnerMap& owners,
                                const NicknameMap& nicknames, bool has_local,
                                std::int32_t local_id);

// The key of the remembered-job map: trimmed, then lower-cased (full Unicode mapping).
std::string remembered_job_key(std::string_view name);
// True for a non-empty text of ASCII digits only: an entity-id fallback name.
bool is_decimal_digits(std::string_view text);

// The job remembered for a nickname; absent for numeric names, "Unknown" and empty values.
std::optional<std::string> lookup_remembered_job(const DpsCalculator& calculator,
                                                 std::string_view name);

// The user's character and every summon whose owner chain leads to it; absent while the
// user's character is not identified.
std::optional<store::EntitySet> local_player_entity_ids(const store::DataStorage& store,
                                                        const store::OwnerMap& owners);

// `ids` plus every entity whose nickname is exactly a current party member's name.
store::EntitySet party_entity_ids(const store::DataStorage& store, const NicknameMap& nicknames,
                                  store::EntitySet ids);

// The localized NPC name of the target's mob code, empty when either is unknown.
std::string target_display_name(const store::DataStorage& store, const i18n::NpcTable& npcs,
                                std::int32_t target);

// The number the records' jobId fields carry for a class index; 0 for no class.
std::int32_t class_job_id(std::uint8_t class_index);

}  // namespace korvane::stats
