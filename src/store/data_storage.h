#pragma once
// The live combat model: every target with its per-actor and per-skill rows, summons,
// names, the party roster and the user's own character, behind one reader/writer lock.
// Every operation takes the lock itself for its own duration; revision, last_event_ms,
// last_zone_reset_ms and segment_reset live outside it.

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "store/damage_event.h"
#include "store/identity_types.h"
#include "store/party_row.h"
#include "store/store_copy.h"
#include "store/store_maps.h"
#include "store/supporter_roster.h"
#include "store/target_entry.h"

namespace korvane::store {

namespace detail {
struct StateAccess;
struct StoreCore;
}  // namespace detail

inline constexpr std::string_view kDataStorageTarget =
    "korvane_dps_meter_lib::combat::data_storage";

// One damage event with the value to note for its actor, as ingest_damage_event takes them.
struct DamageIngest {
  // Made in place for each decoded hit: the members take their own initial values, without
  // the whole-object zero fill a defaulted constructor would do first.
  DamageIngest() {}  // NOLINT(modernize-use-equals-default)
  DamageIngest(DamageEvent damage_event, std::optional<std::int32_t> value)
      : event(std::move(damage_event)), actor_value(value) {}

  DamageEvent event;
  std::optional<std::int32_t> actor_value;
};

// A heal (as add_heal takes it) handed over with a batch of damage events, in its place
// among them.
struct HealIngest {
  // How many of the batch's events come before it.
  std::size_t after_events = 0;
  std::int32_t entity = 0;
  std::uint32_t skill = 0;
  std::int64_t amount = 0;
  bool regen = false;
};

// One HP reading of an entity, as update_hps takes them.
struct HpUpdate {
  std::int32_t entity = 0;
  std::int32_t value = 0;
};

// Follows summon links to the entity that ultimately owns `entity`: at most 16 links, a
// cycle ends at the first id met twice, ids <= 0 come back unchanged.
std::int32_t root_owner(std::int32_t entity, const OwnerMap& owners);

class DataStorage {
 public:
  DataStorage();
  ~DataStorage();
  DataStorage(const DataStorage&) = delete;
  DataStorage& operator=(const DataStorage&) = delete;

  // --- Values outside the lock -------------------------------------------------------
  // +1 for every ingested damage event that was accumulated.
  std::uint64_t revision() const { return revision_.load(); }
  std::int64_t last_event_ms() const { return last_event_ms_.load(); }
  std::int64_t last_zone_reset_ms() const { return last_zone_reset_ms_.load(); }
  bool segment_reset() const { return segment_reset_.load(); }
  // Takes the segment-reset flag (exchange to false); the calculator drops its caches on true.
  bool take_segment_reset() { return segment_reset_.exchange(false); }

  // --- Lifecycle, accessors and resets ------------------------------------------------
  // A copy of the targets without the per-hit timestamp lists.
  TargetMap snapshot_targets() const;
  // The parts (copy_part bits) a computation needs, with the small values, under one lock.
  StoreCopy copy(unsigned parts) const;
  // The ids of the targets, in no particular order.
  std::vector<std::int32_t> target_ids() const;
  // One target with its per-hit timestamp lists; the other targets are not copied.
  std::optional<TargetEntry> target_entry(std::int32_t target) const;
  std::optional<std::int32_t> get_mob_code(std::int32_t entity) const;
  // The heal totals of every healer, by (skill, regen flag).
  std::unordered_map<std::int32_t, HealMap> heal_totals() const;
  // The target the meter shows, 0 for none.
  std::int32_t current_target_id() const;
  void set_current_target(std::int32_t target);
  std::optional<std::int32_t> get_max_hp(std::int32_t entity) const;
  std::optional<std::int32_t> get_current_hp(std::int32_t entity) const;
  bool was_killed(std::int32_t entity) const;
  bool is_player(std::int32_t entity) const;
  bool is_target(std::int32_t entity) const;
  bool has_mob_code(std::int32_t entity) const;
  bool is_summon(std::int32_t entity) const;
  bool is_confirmed_summon(std::int32_t entity) const;
  // Ids above 99 pass without the lock: the decoder asks this twice per damage record.
  bool is_known_low_entity_id(std::int32_t entity) const {
    return entity > 99 || (entity > 0 && is_remembered_low_entity_id(entity));
  }
  void remember_low_entity_id(std::int32_t entity);
  void mark_killed(std::int32_t entity);
  void set_supporter_roster(SupporterRoster roster);
  std::shared_ptr<const SupporterRoster> supporter_roster() const;
  // Full reset: combat content, classes, players and summon links; identity, names, mob
  // codes, bosses and rosters stay.
  void reset_combat_data();
  // Partial reset: the current combat segment only.
  void clear_combat_segment();
  // The zone-change rule; true when it cleared the segment.
  bool check_zone_change();

  // Insertions the spawn and entity-list decoders make.
  void add_summon_spawn_id(std::int32_t entity);
  void add_boss_entity(std::int32_t entity);
  void add_dummy_entity(std::int32_t entity);
  // Inserted while the set holds at most 9 999 entities.
  void add_loot_eligible_entity(std::int32_t entity);

  // --- Damage ingestion --------------------------------------------------------------
  // actor_value, when given, is noted for the actor first (note_actor_value) under the same
  // lock. An event whose time_ms is kStampOnIngest takes the store's clock reading; clock,
  // when given, is a reading the caller took (now_ms) and stands in for the store's.
  void ingest_damage_event(DamageEvent event,
                           std::optional<std::int32_t> actor_value = std::nullopt,
                           std::optional<std::int64_t> clock = std::nullopt);
  // The same for each event of the batch in order, under one lock (the revision and the last
  // event time move once, to where the events one by one would leave them); empties batch.
  void ingest_damage_events(std::vector<DamageIngest>& batch,
                            std::optional<std::int64_t> clock = std::nullopt);
  // The same with each heal taken (add_heal) in its place among the events, then the HP
  // readings (update_hps), under the same lock; empties all three.
  void ingest_damage_events(std::vector<DamageIngest>& batch, std::vector<HealIngest>& heals,
                            std::vector<HpUpdate>& hp_updates,
                            std::optional<std::int64_t> clock = std::nullopt);
  void add_heal(std::int32_t entity, std::uint32_t skill, std::int64_t amount, bool regen);
  void set_max_hp(std::int32_t entity, std::int32_t value);
  void update_hp(std::int32_t entity, std::int32_t value);
  // The same for each update in order, under one lock.
  void update_hps(std::span<const HpUpdate> updates);
  void reclassify_as_mob(std::int32_t entity, std::int32_t code);
  void note_actor_value(std::int32_t entity, std::int32_t value);

  // --- Summons -----------------------------------------------------------------------
  // Guarded link; note the owner comes first here and second in confirm_summon.
  void link_summon(std::int32_t owner, std::int32_t summon);
  void confirm_summon(std::int32_t summon, std::int32_t owner);

  // --- Nicknames ---------------------------------------------------------------------
  void set_nickname_from_packet(std::int32_t entity, std::string name);
  void park_pending_nickname(std::int32_t entity, std::string name);
  void set_authoritative_nickname(std::int32_t entity, std::string name);
  void pin_nickname(std::int32_t entity, std::string name);
  void reset_nicknames();
  std::optional<std::string> get_nickname(std::int32_t entity) const;
  std::unordered_map<std::int32_t, std::string> nicknames() const;
  bool has_nickname(std::int32_t entity) const;
  std::optional<std::int32_t> find_entity_by_nickname(std::string_view name) const;
  bool is_in_combat(std::int32_t entity) const;

  // --- Local identity, profile and server ---------------------------------------------
  bool set_local_player(std::int32_t entity, std::optional<std::string> name);
  void set_local_profile(std::string name, std::uint8_t class_index, bool level_present,
                         std::int32_t level);
  std::optional<std::int64_t> local_actor_id() const;
  // Set by the user: the slot alone, the flags and the names stay.
  void set_local_actor_id(std::optional<std::int64_t> id);
  std::optional<std::string> local_name() const;
  void set_local_name(std::string name);
  // The local name while neither the own-character record nor the loot has identified the
  // player; nullopt once either has.
  std::optional<std::string> unidentified_local_name() const;
  // The identity came from the game's own-character record, not inferred from loot.
  bool identity_from_own_record() const;
  LocalPlayerSummary local_player_summary() const;
  bool record_loot(std::uint32_t object_id, std::int32_t looter, std::string looter_name);
  std::uint16_t local_server_id() const;
  void remember_server_id(std::string name, std::uint16_t server_id);

  // --- Party roster ------------------------------------------------------------------
  void update_party(std::vector<PartyRow> rows, bool complete);
  void set_dungeon_id(std::int32_t dungeon_id);
  std::int32_t dungeon_id() const;
  // By member name.
  std::unordered_map<std::string, PartyRow> party_rows() const;
  // The roster no longer counts as recent until the next party update.
  void mark_roster_stale();
  bool party_roster_is_recent() const;

 private:
  // Field-by-field access for tests and benches that build a whole world.
  friend struct detail::StateAccess;

  // Whether a low id (1..99) was remembered by remember_low_entity_id.
  bool is_remembered_low_entity_id(std::int32_t entity) const;

  // The write lock of an operation that may change what the ingest memo holds (players,
  // summons, targets and their rows, classes): the memo is forgotten with it. The damage
  // ingest and the operations on HP, heals and actor values take the lock plainly, and so do
  // a spawn id or mob code seen again, which change nothing the memo holds.
  // It also marks the local name as possibly wanted again: only these operations change the
  // local identity.
  std::unique_lock<std::shared_mutex> change_lock();

  // The lock and what it guards (store/detail/store_core.h).
  const std::unique_ptr<detail::StoreCore> core_;
  std::atomic<std::uint64_t> revision_{0};
  std::atomic<std::int64_t> last_event_ms_{std::numeric_limits<std::int64_t>::min()};
  std::atomic<std::int64_t> last_zone_reset_ms_{std::numeric_limits<std::int64_t>::min()};
  std::atomic<bool> segment_reset_{false};
  // False only while the store holds no local name that the game has not confirmed, so that
  // the decoder's question for one (asked for every bundle) mostly needs no lock. Written
  // with the lock held: true by every change_lock(), false by a reader that found none.
  mutable std::atomic<bool> local_name_maybe_wanted_{true};
};

// A new store with every field at its initial value.
std::shared_ptr<DataStorage> new_data_storage();

}  // namespace korvane::store
