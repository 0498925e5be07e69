#pragma once
// The user's own character as the identity commands and the capture status read and change
// it: the store's fields, each access under the store's lock for that one step.

#include <cstdint>
#include <optional>
#include <string>

#include "store/data_storage.h"

namespace korvane::app::commands {

std::optional<std::string> read_character_name(const store::DataStorage& store);
void write_character_name(store::DataStorage& store, std::string name);
void write_local_player_id(store::DataStorage& store, std::optional<std::int64_t> id);
// The identity came from the game's own-character record (not inferred from loot); only
// then is the character name protected from the pages.
bool character_name_from_game(const store::DataStorage& store);
void mark_party_roster_stale(store::DataStorage& store);

}  // namespace korvane::app::commands
