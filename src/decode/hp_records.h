#pragma once
// HP update records, found by their shape anywhere in a chunk: 8D, the entity varint, then
// 02 01 00, the 32-bit HP value and four zero bytes.

#include <cstdint>
#include <span>

namespace korvane::store {
class DataStorage;
}

namespace korvane::decode {

void scan_hp_records(store::DataStorage& store, std::span<const std::uint8_t> chunk);

}  // namespace korvane::decode
