#pragma once
// A length-prefixed name that a frame handler located for an entity.

#include <cstddef>
#include <cstdint>
#include <span>

namespace korvane::store {
class DataStorage;
}

namespace korvane::decode {

// The `length` bytes at `position` become the entity's nickname when the entity has none,
// is not a summon, and the bytes are valid UTF-8 that normalizes to a name. True when a name
// was applied.
bool apply_name_record(store::DataStorage& store, std::span<const std::uint8_t> chunk,
                       std::int32_t entity, std::size_t position, std::size_t length);

}  // namespace korvane::decode
