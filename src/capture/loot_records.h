#pragma once
// Loot records (marker 04 8D), found anywhere in a chunk: an object id with the looter's
// entity id, name and server id. They name the looter, link looted summons to their owner
// and give the store the evidence from which it may infer the user's own character.

#include <cstdint>
#include <span>

namespace korvane::combat {
class DataStorage;
}

namespace korvane::capture {

void scan_loot_records(combat::DataStorage& store, std::span<const std::uint8_t> chunk);

}  // namespace korvane::capture
