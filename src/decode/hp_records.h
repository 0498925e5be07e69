#pragma once
// HP update records, found by their shape anywhere in a chunk: 8D, the entity varint, then
// 02 01 00, the 32-bit HP value and four zero bytes.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace korvane::store {
struct HpUpdate;
}

namespace korvane::decode {

// The readings found in chunk, appended to found in the order they lie in.
void find_hp_records(std::span<const std::uint8_t> chunk, std::vector<store::HpUpdate>& found);

class FrameContext;
// The readings as a whole-chunk row of the record registry (decode/record_registry.h): they
// go to the store with the waiting events.
bool hp_scan(FrameContext& context, std::span<const std::uint8_t> chunk, std::size_t body);

}  // namespace korvane::decode
