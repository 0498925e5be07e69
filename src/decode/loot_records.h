#pragma once
// Loot records (marker 04 8D), found anywhere in a chunk: an object id with the looter's
// entity id, name and server id. They name the looter, link looted summons to their owner
// and give the store the evidence from which it may infer the user's own character.

#include <cstddef>
#include <cstdint>
#include <span>

namespace korvane::store {
class DataStorage;
}

namespace korvane::decode {

void scan_loot_records(store::DataStorage& store, std::span<const std::uint8_t> chunk);

class FrameContext;
// The same as a whole-chunk row of the record registry (decode/record_registry.h).
bool loot_scan(FrameContext& context, std::span<const std::uint8_t> chunk, std::size_t body);

}  // namespace korvane::decode
