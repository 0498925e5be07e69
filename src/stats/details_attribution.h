#pragma once
// Credits actors that have neither name, owner link nor player mark (summons whose owner
// link was missed) to the one named or player actor they most likely belong to, for the
// per-target skill details.

#include <cstdint>
#include <optional>
#include <unordered_map>

#include "stats/actor_names.h"
#include "store/data_storage.h"

namespace korvane::stats {

// Unnamed actor id -> the display actor its damage and heals are filed under.
using AttributionMap = std::unordered_map<std::int32_t, std::int32_t>;

// The class of a skill code by a wider rule than class_index_from_skill_code: every sub-code
// of block 16 counts as spiritmaster. Absent when the code names no class.
std::optional<std::uint8_t> lenient_class_from_skill_code(std::uint32_t code);

// The group representative for the entity's display name, else the entity itself.
std::int32_t display_actor(std::int32_t entity, const NameGroups& groups,
                           const NicknameMap& nicknames, const store::OwnerMap& owners);

// Reads the store's players set and power-scalar sets, each in its own short read. An actor
// is credited only when exactly one candidate remains.
AttributionMap attribute_unnamed_actors(const store::TargetEntry& target,
                                        const store::OwnerMap& owners, const NicknameMap& nicknames,
                                        const NameGroups& groups, const store::DataStorage& store);

}  // namespace korvane::stats
