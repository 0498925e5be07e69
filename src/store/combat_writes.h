#pragma once
// What the decoders write into the store: damage events with the heals and HP readings among
// them, maximum HP, NPC codes, actor values, the ids spawn and entity-list records insert,
// kills, and summon links; and the low-id question they ask for every damage record.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "store/damage_event.h"
#include "store/store_base.h"

namespace korvane::store {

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

class CombatWrites : public virtual StoreBase {
 public:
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

  // --- Entities the records name -----------------------------------------------------
  // Ids above 99 pass without the lock: the decoder asks this twice per damage record.
  bool is_known_low_entity_id(std::int32_t entity) const {
    return entity > 99 || (entity > 0 && is_remembered_low_entity_id(entity));
  }
  void remember_low_entity_id(std::int32_t entity);
  void mark_killed(std::int32_t entity);
  // Insertions the spawn and entity-list decoders make.
  void add_summon_spawn_id(std::int32_t entity);
  void add_boss_entity(std::int32_t entity);
  void add_dummy_entity(std::int32_t entity);
  // Inserted while the set holds at most 9 999 entities.
  void add_loot_eligible_entity(std::int32_t entity);

  // --- Summons -----------------------------------------------------------------------
  // Guarded link; note the owner comes first here and second in confirm_summon.
  void link_summon(std::int32_t owner, std::int32_t summon);
  void confirm_summon(std::int32_t summon, std::int32_t owner);

 protected:
  CombatWrites() = default;
  ~CombatWrites() = default;

 private:
  // Whether a low id (1..99) was remembered by remember_low_entity_id.
  bool is_remembered_low_entity_id(std::int32_t entity) const;
};

}  // namespace korvane::store
