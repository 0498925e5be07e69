#pragma once
// Value types of the user's own character: profile, loot evidence and the presence summary.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>

namespace korvane::store {

struct LocalProfile {
  std::string name;
  std::uint8_t class_index = 9;
  std::optional<std::int32_t> level;
  bool operator==(const LocalProfile&) const = default;
};

struct LootRecord {
  // The latest entity seen with the name.
  std::int32_t entity = 0;
  std::unordered_set<std::uint32_t> objects;
  bool operator==(const LootRecord&) const = default;
};

struct LocalPlayerSummary {
  std::optional<std::string> name;
  std::optional<std::int32_t> level;
  // 0 when the local server cannot be determined.
  std::uint16_t server_id = 0;
  std::uint8_t class_index = 9;
  bool operator==(const LocalPlayerSummary&) const = default;
};

}  // namespace korvane::store
