#include "app/commands/identity_fields.h"

namespace korvane::app::commands {

std::optional<std::string> read_character_name(const store::DataStorage& store) {
  return store.read([](const store::StoreState& s) { return s.local_name; });
}

void write_character_name(store::DataStorage& store, std::string name) {
  store.write([&](store::StoreState& s) { s.local_name = std::move(name); });
}

void write_local_player_id(store::DataStorage& store, std::optional<std::int64_t> id) {
  store.write([&](store::StoreState& s) { s.local_entity_id = id; });
}

bool character_name_from_game(const store::DataStorage& store) {
  return store.read(
      [](const store::StoreState& s) { return s.identity_from_game && !s.identity_from_loot; });
}

void mark_party_roster_stale(store::DataStorage& store) {
  store.write([](store::StoreState& s) { s.roster_stale = true; });
}

}  // namespace korvane::app::commands
