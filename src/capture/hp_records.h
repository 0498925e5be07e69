#pragma once
// HP update records, found by their shape anywhere in a chunk: 8D, the entity varint, then
// 02 01 00, the 32-bit HP value and four zero bytes.

#include <cstdint>
#include <span>

namespace korvane::combat {
class DataStorage;
}

namespace korvane::capture {

void scan_hp_records(combat::DataStorage& store, std::span<const std::uint8_t> chunk);

}  // namespace korvane::capture
