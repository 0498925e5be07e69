#pragma once
// The locked maps behind SkillNames and NpcTable; only the i18n sources see them.

#include <atomic>
#include <cstdint>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>

#include "i18n/lookup.h"

namespace korvane::i18n {

struct SkillNames::Table {
  mutable std::shared_mutex mutex;
  std::unordered_map<std::int32_t, std::string> names;
  // +1 at every load, under the lock: what a SkillCodeCache compares to notice a reload.
  std::atomic<std::uint64_t> generation{0};
};

struct NpcTable::Table {
  mutable std::shared_mutex mutex;
  std::unordered_map<std::int32_t, NpcInfo> entries;
};

// Table keys are signed; a skill code is looked up by the same 32 bits.
inline std::int32_t skill_key(std::uint32_t code) {
  return static_cast<std::int32_t>(code);
}

// A copy of the name stored for exactly this key, under the read lock.
inline std::optional<std::string> find_skill_name(const SkillNames& skills, std::int32_t key) {
  const auto& table = *skills.table();
  std::shared_lock lock(table.mutex);
  auto it = table.names.find(key);
  if (it == table.names.end()) return std::nullopt;
  return it->second;
}

}  // namespace korvane::i18n
