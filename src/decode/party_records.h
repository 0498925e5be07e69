#pragma once
// The party roster record (02 97), found anywhere in a chunk: the members with name, class,
// level, gear score, combat power, database id and server id, the dungeon id, and whether
// every announced member was read.

#include <cstddef>
#include <cstdint>
#include <span>

namespace korvane::store {
class DataStorage;
}

namespace korvane::decode {

void scan_party_roster(store::DataStorage& store, std::span<const std::uint8_t> chunk);

class FrameContext;
// The same as a whole-chunk row of the record registry (decode/record_registry.h).
bool party_roster_scan(FrameContext& context, std::span<const std::uint8_t> chunk,
                       std::size_t body);

}  // namespace korvane::decode
