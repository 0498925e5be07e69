#pragma once
// The range of game entity ids the record decoders accept. Ids below the minimum are the
// store's low ids (known only once seen); above the maximum a value is no entity.

#include <cstdint>

namespace korvane::decode {

inline constexpr std::uint32_t kMinEntity = 100;
inline constexpr std::uint32_t kMaxEntity = 9'999'999;
// The largest id the loot and tagged-name records give a name to.
inline constexpr std::uint32_t kMaxNamedEntity = 99'999;

constexpr bool is_entity_id(std::uint32_t value) {
  return value >= kMinEntity && value <= kMaxEntity;
}

}  // namespace korvane::decode
