/*
 * Each function is a single call on the store, so a caller's read and later write are separate
 * steps between which another thread may change the identity.
 */
#include "app/commands/identity_fields.h"

namespace korvane::app::commands {

std::optional<std::string> read_character_name(const store::DataStorage& store) {
  return store.local_name();
}

void write_character_name(store::DataStorage& store, std::string name) {
  store.set_local_name(std::move(name));
}

// nullopt clears the binding; bind_local_actor_id passes it for ids below 1.
void write_local_player_id(store::DataStorage& store, std::optional<std::int64_t> id) {
  store.set_local_actor_id(id);
}

bool character_name_from_game(const store::DataStorage& store) {
  return store.identity_from_own_record();
}

void mark_party_roster_stale(store::DataStorage& store) {
  store.mark_roster_stale();
}

}  // namespace korvane::app::commands
