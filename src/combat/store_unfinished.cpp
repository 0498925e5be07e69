// UNFINISHED: placeholder bodies of the operations still to come, so the interface builds.
#include "combat/data_storage.h"
#include "combat/store_steps.h"

namespace korvane::combat {

namespace store_steps {
// These three steps take the state by reference and leave it unchanged, so a caller finds the same
// values after the call as before it.
void set_nickname(StoreState&, std::int32_t, const std::string&, bool) {}
void resolve_roster(StoreState&) {}
void accumulate_target_hit(StoreState&, const DamageEvent&) {}
}  // namespace store_steps

// The event arrives by value and ends with the call, with no effect on the store.
void DataStorage::ingest_damage_event(DamageEvent) {}
void DataStorage::add_heal(std::int32_t, std::uint32_t, std::int64_t, bool) {}
void DataStorage::reclassify_as_mob(std::int32_t, std::int32_t) {}
void DataStorage::note_actor_value(std::int32_t, std::int32_t) {}
void DataStorage::set_nickname_from_packet(std::int32_t, std::string) {}
void DataStorage::park_pending_nickname(std::int32_t, std::string) {}
void DataStorage::set_authoritative_nickname(std::int32_t, std::string) {}
void DataStorage::pin_nickname(std::int32_t, std::string) {}
void DataStorage::reset_nicknames() {}
// The three name lookups agree with each other: no nickname for an id, has_nickname false, and no
// entity for a name.
std::optional<std::string> DataStorage::get_nickname(std::int32_t) const {
  return {};
}
bool DataStorage::has_nickname(std::int32_t) const {
  return false;
}
std::optional<std::int32_t> DataStorage::find_entity_by_nickname(std::string_view) const {
  return {};
}
bool DataStorage::is_in_combat(std::int32_t) const {
  return false;
}
// False for every id, with or without a name; local_actor_id stays empty afterwards.
bool DataStorage::set_local_player(std::int32_t, std::optional<std::string>) {
  return false;
}
void DataStorage::set_local_profile(std::string, std::uint8_t, bool, std::int32_t) {}
std::optional<std::int64_t> DataStorage::local_actor_id() const {
  return {};
}
// The summary is built from empty braces, so its members hold their default values.
LocalPlayerSummary DataStorage::local_player_summary() const {
  return {};
}
bool DataStorage::record_loot(std::uint32_t, std::int32_t, std::string) {
  return false;
}
std::uint16_t DataStorage::local_server_id() const {
  return 0;
}
void DataStorage::remember_server_id(std::string, std::uint16_t) {}
void DataStorage::update_party(std::vector<PartyRow>, bool) {}
void DataStorage::set_dungeon_id(std::int32_t) {}
// False on each call, including right after update_party.
bool DataStorage::party_roster_is_recent() const {
  return false;
}

}  // namespace korvane::combat
