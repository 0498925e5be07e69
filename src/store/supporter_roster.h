#pragma once
// The parsed supporter roster. The combat store only holds it and hands it out.

#include <cstdint>
#include <unordered_set>
#include <vector>

namespace korvane::store {

enum class SupporterKeyMode : std::uint8_t { ByName = 0, ById = 1 };

struct SupporterRoster {
  std::vector<std::uint8_t> salt;
  std::unordered_set<std::uint64_t> key_hashes;
  SupporterKeyMode key_mode = SupporterKeyMode::ByName;
};

}  // namespace korvane::store
