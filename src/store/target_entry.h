#pragma once
// The per-target rows of the combat store: one TargetEntry per entity that was hit, one
// ActorRow per attacker on it, one SkillRow per (skill code, DOT flag) of that attacker.

#include <array>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "store/class_table.h"
#include "store/hit_types.h"

namespace korvane::store {

// (skill code, DOT flag)
using SkillKey = std::pair<std::uint32_t, bool>;

struct SkillKeyHash {
  std::size_t operator()(const SkillKey& key) const noexcept {
    return std::hash<std::uint64_t>{}((static_cast<std::uint64_t>(key.first) << 1) |
                                      (key.second ? 1U : 0U));
  }
};

struct SkillRow {
  std::uint32_t code = 0;
  bool is_dot = false;
  std::vector<std::int64_t> hit_timestamps;
  std::int32_t hits = 0;
  std::int32_t damage = 0;
  std::int32_t min_damage = 2147483647;
  std::int32_t max_damage = 0;
  HitCounts hit_counts{};
  std::int32_t multi_hit_count = 0;
  std::int32_t multi_hit_damage = 0;
  std::int32_t multi_hit_hits = 0;
  std::int32_t regen = 0;
  SpecFlags specs;
  bool operator==(const SkillRow&) const = default;
};

struct ActorRow {
  std::unordered_map<SkillKey, SkillRow, SkillKeyHash> skills;
  std::int64_t damage = 0;
  std::int64_t party_heal = 0;
  std::int64_t regen = 0;
  std::int64_t damage_received = 0;
  std::int64_t last_hit_ms = 0;
  std::uint32_t hits_received = 0;
  std::uint8_t class_index = kClassNone;
  bool operator==(const ActorRow&) const = default;
};

struct TargetEntry {
  std::unordered_map<std::int32_t, ActorRow> actors;
  std::int64_t total_damage = 0;
  std::int64_t first_hit_ms = 0;
  std::int64_t last_hit_ms = 0;
  std::int64_t last_event_seq = -1;
  std::int32_t target_id = 0;
  bool operator==(const TargetEntry&) const = default;
};

using TargetMap = std::unordered_map<std::int32_t, TargetEntry>;

}  // namespace korvane::store
