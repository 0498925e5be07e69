#pragma once
// The decoder state of one game connection: packet time for replays, the memory of embedded
// damage records, the store and name tables it feeds and reads, the damage-over-time skill
// set, and the skill hint that lives for one bundle.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "capture/damage_signatures.h"
#include "combat/data_storage.h"
#include "i18n/lookup.h"

namespace korvane::capture {

inline constexpr std::string_view kStreamProcessorTarget =
    "korvane_dps_meter_lib::capture::stream_processor";

inline constexpr std::size_t kSignatureLimit = 16384;

struct StreamProcessor {
  // Stamped on damage events instead of the clock when set (replays only).
  std::optional<std::int64_t> packet_time;
  SeenSignatures seen_signatures;
  std::size_t signature_limit = kSignatureLimit;
  std::shared_ptr<combat::DataStorage> store;
  // Both tables are shared handles: copies see the same table.
  i18n::SkillNames skill_names;
  i18n::NpcTable npc_table;
  std::unordered_set<std::uint32_t> dot_skill_ids;
  // Set (1) while a bundle announced a skill for hint_entity; cleared at bundle start and
  // end and when a damage record uses it.
  std::uint32_t skill_hint_set = 0;
  std::int32_t hint_entity = 0;
  std::uint32_t hint_skill = 0;

  void clear_skill_hint() {
    skill_hint_set = 0;
    hint_entity = 0;
    hint_skill = 0;
  }
};

StreamProcessor new_stream_processor(std::shared_ptr<combat::DataStorage> store,
                                     i18n::SkillNames skill_names, i18n::NpcTable npc_table);

}  // namespace korvane::capture
