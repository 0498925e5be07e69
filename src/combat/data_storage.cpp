// UNFINISHED: placeholder bodies so the interface builds; the real operations follow.
#include "combat/data_storage.h"

namespace korvane::combat {

// The entity is returned as its own root and the owner map is not read, so the result is the same
// whether or not the map names an owner.
std::int32_t root_owner(std::int32_t entity, const OwnerMap&) {
  return entity;
}

TargetMap DataStorage::snapshot_targets() const {
  return {};
}
// An empty optional says that no value is known, which a caller can tell apart from an HP of 0.
std::optional<std::int32_t> DataStorage::get_max_hp(std::int32_t) const {
  return {};
}
std::optional<std::int32_t> DataStorage::get_current_hp(std::int32_t) const {
  return {};
}
// This and the following queries up to is_confirmed_summon answer false for every id.
bool DataStorage::was_killed(std::int32_t) const {
  return false;
}
bool DataStorage::is_player(std::int32_t) const {
  return false;
}
bool DataStorage::is_target(std::int32_t) const {
  return false;
}
bool DataStorage::has_mob_code(std::int32_t) const {
  return false;
}
bool DataStorage::is_summon(std::int32_t) const {
  return false;
}
bool DataStorage::is_confirmed_summon(std::int32_t) const {
  return false;
}
// The answer depends on the number alone: 100 and above give true, 99 and below, negative ids
// included, give false. remember_low_entity_id does not affect it.
bool DataStorage::is_known_low_entity_id(std::int32_t entity) const {
  return entity > 99;
}
void DataStorage::remember_low_entity_id(std::int32_t) {}
// Leaves the state as it is, so was_killed still answers false for the same id afterwards.
void DataStorage::mark_killed(std::int32_t) {}
void DataStorage::set_supporter_roster(SupporterRoster) {}
// Hands out shared ownership, so a roster stays alive while a caller holds it. The setter above
// drops its argument and does not change what is returned here.
std::shared_ptr<const SupporterRoster> DataStorage::supporter_roster() const {
  return state_.supporter_roster;
}
void DataStorage::reset_combat_data() {}
void DataStorage::clear_combat_segment() {}
bool DataStorage::check_zone_change() {
  return false;
}
void DataStorage::add_summon_spawn_id(std::int32_t) {}
void DataStorage::add_boss_entity(std::int32_t) {}
void DataStorage::add_dummy_entity(std::int32_t) {}
void DataStorage::add_loot_eligible_entity(std::int32_t) {}
// The event is taken by value and destroyed on return; snapshot_targets stays empty after it.
void DataStorage::ingest_damage_event(DamageEvent) {}
void DataStorage::add_heal(std::int32_t, std::uint32_t, std::int64_t, bool) {}
void DataStorage::set_max_hp(std::int32_t, std::int32_t) {}
void DataStorage::update_hp(std::int32_t, std::int32_t) {}
void DataStorage::reclassify_as_mob(std::int32_t, std::int32_t) {}
void DataStorage::note_actor_value(std::int32_t, std::int32_t) {}
void DataStorage::link_summon(std::int32_t, std::int32_t) {}
void DataStorage::confirm_summon(std::int32_t, std::int32_t) {}
void DataStorage::set_nickname_from_packet(std::int32_t, std::string) {}
void DataStorage::park_pending_nickname(std::int32_t, std::string) {}
void DataStorage::set_authoritative_nickname(std::int32_t, std::string) {}
void DataStorage::pin_nickname(std::int32_t, std::string) {}
void DataStorage::reset_nicknames() {}
// Empty for every id, in agreement with has_nickname, which answers false.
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
// Returns false for every id and name, and local_actor_id stays empty after the call.
bool DataStorage::set_local_player(std::int32_t, std::optional<std::string>) {
  return false;
}
void DataStorage::set_local_profile(std::string, std::uint8_t, bool, std::int32_t) {}
std::optional<std::int64_t> DataStorage::local_actor_id() const {
  return {};
}
LocalPlayerSummary DataStorage::local_player_summary() const {
  return {};
}
bool DataStorage::record_loot(std::uint32_t, std::int32_t, std::string) {
  return false;
}
// The result is 0 on each call, also after remember_server_id.
std::uint16_t DataStorage::local_server_id() const {
  return 0;
}
void DataStorage::remember_server_id(std::string, std::uint16_t) {}
void DataStorage::update_party(std::vector<PartyRow>, bool) {}
void DataStorage::set_dungeon_id(std::int32_t) {}
bool DataStorage::party_roster_is_recent() const {
  return false;
}

// Each call makes a separate store. The shared pointer lets several holders, such as a
// StreamProcessor, keep the same one alive.
std::shared_ptr<DataStorage> new_data_storage() {
  return std::make_shared<DataStorage>();
}

}  // namespace korvane::combat
