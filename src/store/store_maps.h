#pragma once
// Map and set types the store's operations hand out: entity sets, summon links and the heal
// totals of an entity by skill.

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "store/target_entry.h"

namespace korvane::store {

using EntitySet = std::unordered_set<std::int32_t>;
using OwnerMap = std::unordered_map<std::int32_t, std::int32_t>;

struct HealTotal {
  std::int64_t sum = 0;
  std::int32_t count = 0;
  bool operator==(const HealTotal&) const = default;
};

// (skill code, regen flag)
using HealKey = std::pair<std::uint32_t, bool>;
using HealMap = std::unordered_map<HealKey, HealTotal, SkillKeyHash>;

}  // namespace korvane::store
