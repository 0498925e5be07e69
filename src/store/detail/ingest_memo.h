#pragma once
// What a run of damage ingests has already looked up in the store: per entity its player
// facts, per (target, actor, skill) the rows its hits go to. A hit of a busy fight asks the
// same few entities and rows again and again; each answer of the hash maps costs a division
// and a pointer chase, a memo answer one compare.
//
// Valid only while nothing but plain accumulation changes the state: every other operation
// that takes the store's write lock forgets everything, and so does the ingest after each of
// its steps that adds or removes players, summon links, targets, actors or skills. Rows are
// kept by address, which the node-based maps keep while an element lives.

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

  struct Rows {
    std::int32_t target = 0;
    std::int32_t actor = 0;
    std::uint32_t skill = 0;
    bool is_dot = false;
    std::uint64_t generation = 0;
    TargetEntry* target_entry = nullptr;
    ActorRow* actor_row = nullptr;
    SkillRow* skill_row = nullptr;
  };

  // Forgets every entry at once.
  void forget() { ++generation_; }

  // The entity's entry, fresh (facts unset, `fresh` true) when not held.
  Entity& entity(std::int32_t id, bool& fresh) {
    Entity& slot = entities_[slot_of(static_cast<std::uint32_t>(id))];
    fresh = slot.generation != generation_ || slot.id != id;
    if (fresh) slot = Entity{id, generation_};
    return slot;
  }

  // The rows of the key when held, else null.
  Rows* rows(std::int32_t target, std::int32_t actor, std::uint32_t skill, bool is_dot) {
    Rows& slot = rows_[rows_slot(target, actor, skill, is_dot)];
    if (slot.generation != generation_ || slot.target != target || slot.actor != actor ||
        slot.skill != skill || slot.is_dot != is_dot) {
      return nullptr;
    }
    return &slot;
  }
  void remember_rows(std::int32_t target, std::int32_t actor, std::uint32_t skill, bool is_dot,
                     TargetEntry& target_entry, ActorRow& actor_row, SkillRow& skill_row) {
    rows_[rows_slot(target, actor, skill, is_dot)] =
        Rows{target, actor, skill, is_dot, generation_, &target_entry, &actor_row, &skill_row};
  }

 private:
  static constexpr unsigned kEntityBits = 6;
  static constexpr unsigned kRowBits = 7;

  static std::size_t slot_of(std::uint32_t key) {
    return (key * 0x9E37'79B1u) >> (32 - kEntityBits);
  }
  static std::size_t rows_slot(std::int32_t target, std::int32_t actor, std::uint32_t skill,
                               bool is_dot) {
    const std::uint32_t key = static_cast<std::uint32_t>(target) * 0x9E37'79B1u ^
                              static_cast<std::uint32_t>(actor) * 0x85EB'CA77u ^
                              (skill * 2 + (is_dot ? 1u : 0u)) * 0xC2B2'AE3Du;
    return (key * 0x27D4'EB2Fu) >> (32 - kRowBits);
  }

  // Starts at 1 so that the zeroed entries match no generation.
  std::uint64_t generation_ = 1;
  std::array<Entity, std::size_t{1} << kEntityBits> entities_{};
  std::array<Rows, std::size_t{1} << kRowBits> rows_{};
};

}  // namespace korvane::store::detail
