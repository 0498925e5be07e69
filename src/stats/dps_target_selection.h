#pragma once
// Which targets the meter adds up under each target mode, and how long that fight lasted.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "i18n/lookup.h"
#include "stats/actor_names.h"
#include "stats/target_mode.h"
#include "store/data_storage.h"

namespace korvane::stats {

using MobCodeMap = std::unordered_map<std::int32_t, std::int32_t>;

struct TargetSelection {
  // The single target shown, 0 for several or none.
  std::int32_t target_id = 0;
  std::string name;
  std::vector<std::int32_t> targets;
};

// The copies the selection works on, taken by the caller.
struct SelectionInputs {
  const store::TargetMap& targets;
  const MobCodeMap& mob_codes;
  const store::OwnerMap& owners;
  const NicknameMap& nicknames;
};

// The store is read again for the identity, the party and, in bossTargets, the dungeon id.
TargetSelection select_targets(TargetMode mode, const store::DataStorage& store,
                               const i18n::NpcTable& npcs, const SelectionInputs& inputs);

// A single target lasts from its first to its last hit; several last as long as the
// longest of them.
std::int64_t selection_battle_time(const TargetSelection& selection,
                                   const store::TargetMap& targets);

}  // namespace korvane::stats
