/*
 * Gives the statistics tests a store whose fields they fill directly, with a calculator bound to
 * it. Most setters write through write_state; killed uses the store's own operation and npc_json
 * loads the name table. Each returns the world, so calls chain before a snapshot is computed. None
 * of the direct writes raises the revision, so a change made after a compute stays hidden until
 * something else forces a new one.
 */
#pragma once
// A combat store laid out field by field for the statistics tests, with the calculator,
// name tables and ping tracker around it. Rows are written as the store would hold them,
// so each test states exactly the data it is about.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "capture/ping_tracker.h"
#include "i18n/lookup.h"
#include "records/dps_snapshot.h"
#include "stats/dps_calculator.h"
#include "store/data_storage.h"
#include "support/store_state_access.h"

namespace korvane::stats {
// Readable failure messages for row comparisons.
inline void PrintTo(const records::MeterRow& row, std::ostream* os) {
  *os << "{job '" << row.job << "', dps " << row.dps << ", amount " << row.amount << ", share "
      << row.damage_contribution << ", '" << row.nickname << "', power " << row.combat_power
      << (row.is_supporter ? ", supporter}" : "}");
}
}  // namespace korvane::stats

namespace korvane::testing {

// One actor's part in a target. The tests use designated initializers, which must follow the
// declaration order, so reordering these members breaks them.
struct RowSpec {
  std::int32_t actor = 0;
  std::int64_t damage = 0;
  // 0 means not given: target() then uses the target's own last hit time.
  std::int64_t last_hit_ms = 0;
  std::uint8_t class_index = store::kClassNone;
  std::vector<std::uint32_t> skills = {};
};

class DpsWorld {
 public:
  // Must stay above calc, along with skills and npcs: members are initialised in declaration
  // order, and calc's initializer uses all three.
  std::shared_ptr<store::DataStorage> store = store::new_data_storage();
  i18n::SkillNames skills;
  i18n::NpcTable npcs;
  stats::DpsCalculator calc =
      stats::new_dps_calculator(store, skills, npcs, std::make_shared<capture::PingTracker>());

  // A target hit from first to last ms by the rows; its total is the rows' sum.
  DpsWorld& target(std::int32_t id, std::int64_t first_ms, std::int64_t last_ms,
                   std::vector<RowSpec> rows) {
    testing::write_state(*store, [&](store::detail::StoreState& s) {
      // Creates the target on first use. A second call with the same id replaces its hit times but
      // adds to its damage.
      store::TargetEntry& entry = s.targets[id];
      entry.target_id = id;
      entry.first_hit_ms = first_ms;
      entry.last_hit_ms = last_ms;
      for (const RowSpec& spec : rows) {
        store::ActorRow& row = entry.actors[spec.actor];
        // Two specs for one actor add up their damage, while the hit time and class come from the
        // later spec.
        row.damage += spec.damage;
        row.last_hit_ms = spec.last_hit_ms != 0 ? spec.last_hit_ms : last_ms;
        row.class_index = spec.class_index;
        for (const std::uint32_t code : spec.skills) {
          // Only the code is filled in; the actor's damage is not shared out among its skills.
          store::SkillRow& skill = row.skills[{code, false}];
          skill.code = code;
        }
        entry.total_damage += spec.damage;
      }
    });
    return *this;
  }
  DpsWorld& name(std::int32_t entity, std::string nickname) {
    testing::write_state(
        *store, [&](store::detail::StoreState& s) { s.nicknames[entity] = std::move(nickname); });
    return *this;
  }
  DpsWorld& own(std::int32_t summon, std::int32_t owner) {
    testing::write_state(*store,
                         [&](store::detail::StoreState& s) { s.summon_owners[summon] = owner; });
    return *this;
  }
  DpsWorld& mob(std::int32_t entity, std::int32_t code) {
    testing::write_state(*store, [&](store::detail::StoreState& s) { s.mob_codes[entity] = code; });
    return *this;
  }
  DpsWorld& identity(std::int64_t entity) {
    testing::write_state(*store, [&](store::detail::StoreState& s) { s.local_entity_id = entity; });
    return *this;
  }
  DpsWorld& dungeon(std::int32_t id) {
    testing::write_state(*store, [&](store::detail::StoreState& s) { s.dungeon_id = id; });
    return *this;
  }
  DpsWorld& hp(std::int32_t entity, std::int32_t max, std::int32_t current) {
    testing::write_state(*store, [&](store::detail::StoreState& s) {
      s.max_hp[entity] = max;
      s.current_hp[entity] = current;
    });
    return *this;
  }
  DpsWorld& killed(std::int32_t entity) {
    // Does not raise the revision either, so a cached snapshot outlives the kill.
    store->mark_killed(entity);
    return *this;
  }
  DpsWorld& players(std::initializer_list<std::int32_t> ids) {
    testing::write_state(
        *store, [&](store::detail::StoreState& s) { s.players.insert(ids.begin(), ids.end()); });
    return *this;
  }
  DpsWorld& scalars(std::int32_t entity, std::initializer_list<std::int32_t> values) {
    testing::write_state(*store, [&](store::detail::StoreState& s) {
      s.actor_values[entity].insert(values.begin(), values.end());
    });
    return *this;
  }
  // A roster member; the roster counts as updated at `updated_ms`.
  DpsWorld& member(std::string member_name, std::uint8_t slot, std::uint8_t class_index,
                   std::uint64_t combat_power, std::int64_t updated_ms = 0,
                   std::uint64_t dbid = 0) {
    testing::write_state(*store, [&](store::detail::StoreState& s) {
      store::PartyRow row;
      row.name = member_name;
      row.slot = slot;
      row.class_index = class_index;
      row.combat_power = combat_power;
      row.dbid = dbid;
      // Keyed by the exact name: the same name replaces its row, while another letter case makes a
      // second one.
      s.party_rows[member_name] = row;
      // One time serves the whole roster, so the last call wins, even with its default of 0.
      s.party_updated_ms = updated_ms;
    });
    return *this;
  }
  DpsWorld& npc_json(std::string_view json) {
    // Can run after calc is built, since calc looks names up in this same table.
    i18n::load_npc_table(npcs, json);
    return *this;
  }
};

}  // namespace korvane::testing
