#pragma once
// What a run of damage ingests has already looked up in the store: per entity its player
// facts, per (target, actor, skill) the rows its hits go to. A hit of a busy fight asks the
// same few entities and rows again and again; each answer of the hash maps costs a division
// and a pointer chase, a memo answer one compare.
//
// Valid only while nothing but plain accumulation changes the state: every other operation
// that takes the store's write lock forgets everything (those that often find nothing to
// change, a spawn seen again, forget only when they change something), and so does the
// ingest after each of its steps that adds or removes players, summon links, targets, actors
// or skills. Rows are kept by address, which the node-based maps keep while an element lives.

#include <array>
#include <cstdint>

#include "store/target_entry.h"

namespace korvane::store::detail {

class IngestMemo {
 public:
  // Facts about one entity, each valid once its bit in `known` is set.
  struct Entity {
    std::int32_t id = 0;
    std::uint64_t generation = 0;
    bool player = false;          // in players
    bool player_side = false;     // its root owner is in players
    bool blocked = false;         // a confirmed summon or a summon spawn id
    bool hit_by_players = false;  // in targets_hit_by_players
    bool has_class = false;       // in classes
  };

  // A (target, actor, skill, DOT flag) key packed in two words, compared and hashed at once.
  struct RowKey {
    std::uint64_t entities = 0;  // target in the high half, actor in the low
    std::uint64_t skill = 0;     // skill code above the DOT flag
  };

  struct Rows {
    RowKey key;
    std::uint64_t generation = 0;
    TargetEntry* target_entry = nullptr;
    ActorRow* actor_row = nullptr;
    SkillRow* skill_row = nullptr;
    // The key's hits go straight to these rows: its event was sorted as damage dealt and its
    // target is no training dummy. Every fact that sorting read (players, summon links, mob
    // codes, boss and dummy entities) holds until the memo is forgotten, and the steps that
    // sorting itself takes (a target hit by players, an actor's class, the boss segment) are
    // already taken.
    bool plain = false;
  };

  // Where an entity's current and maximum HP are kept. The maps keep an element's address
  // while it lives, and only operations that forget the memo remove elements.
  struct HpSlots {
    std::int32_t entity = 0;
    std::uint64_t generation = 0;
    std::int32_t* current = nullptr;
    std::int32_t* max = nullptr;
  };

  // Forgets every entry at once.
  void forget() { ++generation_; }

  // The entity's HP slots when held, else null.
  HpSlots* hp_slots(std::int32_t entity) {
    HpSlots& slot = hp_slots_[slot_of(static_cast<std::uint32_t>(entity))];
    return slot.generation == generation_ && slot.entity == entity ? &slot : nullptr;
  }
  void remember_hp_slots(std::int32_t entity, std::int32_t& current, std::int32_t& max) {
    hp_slots_[slot_of(static_cast<std::uint32_t>(entity))] =
        HpSlots{entity, generation_, &current, &max};
  }

  // The entity's entry, fresh (facts unset, `fresh` true) when not held.
  Entity& entity(std::int32_t id, bool& fresh) {
    Entity& slot = entities_[slot_of(static_cast<std::uint32_t>(id))];
    fresh = slot.generation != generation_ || slot.id != id;
    if (fresh) slot = Entity{id, generation_};
    return slot;
  }

  static RowKey row_key(std::int32_t target, std::int32_t actor, std::uint32_t skill, bool is_dot) {
    return {static_cast<std::uint64_t>(static_cast<std::uint32_t>(target)) << 32 |
                static_cast<std::uint32_t>(actor),
            static_cast<std::uint64_t>(skill) << 1 | (is_dot ? 1u : 0u)};
  }

  // The rows of the key when held, else null.
  Rows* rows(const RowKey& key) {
    Rows& slot = rows_[rows_slot(key)];
    // One branch for the three words.
    const std::uint64_t differ = (slot.generation ^ generation_) |
                                 (slot.key.entities ^ key.entities) | (slot.key.skill ^ key.skill);
    return differ == 0 ? &slot : nullptr;
  }
  void remember_rows(const RowKey& key, TargetEntry& target_entry, ActorRow& actor_row,
                     SkillRow& skill_row, bool plain) {
    rows_[rows_slot(key)] = Rows{key, generation_, &target_entry, &actor_row, &skill_row, plain};
  }

 private:
  static constexpr unsigned kEntityBits = 6;
  static constexpr unsigned kRowBits = 9;

  static std::size_t slot_of(std::uint32_t key) {
    return (key * 0x9E37'79B1u) >> (32 - kEntityBits);
  }
  static std::size_t rows_slot(const RowKey& key) {
    const std::uint64_t mixed =
        key.entities * 0x9E37'79B9'7F4A'7C15u ^ key.skill * 0xC2B2'AE3D'27D4'EB4Fu;
    return static_cast<std::size_t>(mixed >> (64 - kRowBits));
  }

  // Starts at 1 so that the zeroed entries match no generation.
  std::uint64_t generation_ = 1;
  std::array<Entity, std::size_t{1} << kEntityBits> entities_{};
  std::array<Rows, std::size_t{1} << kRowBits> rows_{};
  std::array<HpSlots, std::size_t{1} << kEntityBits> hp_slots_{};
};

}  // namespace korvane::store::detail
