#pragma once
// Records that name characters, found anywhere in a chunk: the own-character record (33 36)
// with the user's server, class and level, the player records (44 36, 45 36), and the
// character list, where the user's already known name is bound to its entity id.

#include <cstddef>
#include <cstdint>
#include <span>

namespace korvane::store {
class DataStorage;
}

namespace korvane::decode {

void scan_player_records(store::DataStorage& store, std::span<const std::uint8_t> chunk);

void scan_character_list(store::DataStorage& store, std::span<const std::uint8_t> chunk);

class FrameContext;
// The same as whole-chunk rows of the record registry (decode/record_registry.h).
bool player_scan(FrameContext& context, std::span<const std::uint8_t> chunk, std::size_t body);
bool character_list_scan(FrameContext& context, std::span<const std::uint8_t> chunk,
                         std::size_t body);

}  // namespace korvane::decode
