#pragma once
// Records that name characters, found anywhere in a chunk: the own-character record (33 36)
// with the user's server, class and level, the player records (44 36, 45 36), and the
// character list, where the user's already known name is bound to its entity id.

#include <cstdint>
#include <span>

namespace korvane::store {
class DataStorage;
}

namespace korvane::decode {

void scan_player_records(store::DataStorage& store, std::span<const std::uint8_t> chunk);

void scan_character_list(store::DataStorage& store, std::span<const std::uint8_t> chunk);

}  // namespace korvane::decode
