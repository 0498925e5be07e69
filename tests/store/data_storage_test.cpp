/*
 * Checks the store's operations outside the long scenarios: what each reset keeps, what accessors
 * and copies return, when a zone change is accepted, how summon links are made and followed, and
 * that batches end in the same state as single calls. Many tests put the guarded state in place
 * with write_state, run one operation, then look through read_state or compare two dump_store
 * texts. fill_everything and field_checks belong together: the first sets the fields and the
 * second tells which of them are still set, so the reset tests need both to cover the same fields.
 * Where time matters, a ReplayClockScope sets it.
 */
#include "store/data_storage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "base/replay_clock.h"
#include "support/log_capture.h"
#include "support/store_dump.h"
#include "support/store_state_access.h"

namespace korvane::store {
namespace {

using logging::Level;
using testing::LogCapture;

// Neighbouring values differ, so a field that is lost or swapped in a copy shows up in a
// comparison. The values are given by position: a member added in the middle of SkillRow shifts
// those after it. 300 and 600 add up to the 900 that target_with_rows uses as well.
SkillRow full_skill_row() {
  // Hit-type counts by code: back 2, crit 1, parry 4, perfect 5, double 6, frontal 3,
  // powershard 8, smite 7.
  SkillRow row{7,
               true,
               {100, 200},
               2,
               900,
               300,
               600,
               {2, 1, 4, 5, 6, 3, 0, 0, 8, 7},
               9,
               10,
               11,
               12,
               {true, false, true, false, true}};
  return row;
}

// Builds one target with one actor and one skill row, whose damage is 900 at all three levels. A
// test that adds another actor has to raise total_damage itself to keep the sums consistent.
TargetEntry target_with_rows(std::int32_t target_id, std::int32_t actor_id) {
  TargetEntry target;
  target.target_id = target_id;
  target.total_damage = 900;
  target.first_hit_ms = 100;
  target.last_hit_ms = 200;
  target.last_event_seq = 17;
  // Indexing creates the row; the reference then fills it in place.
  ActorRow& actor = target.actors[actor_id];
  actor.damage = 900;
  actor.party_heal = 5;
  actor.regen = 6;
  actor.damage_received = 7;
  actor.last_hit_ms = 200;
  actor.hits_received = 8;
  actor.class_index = 2;
  // The key repeats the skill number and the flag that begin full_skill_row, so key and row agree.
  actor.skills[{7, true}] = full_skill_row();
  return target;
}

// Every field of the guarded state holds something.
void fill_everything(detail::StoreState& s) {
  // The ids keep their roles throughout: 5 is the local player, 300 a monster that is also a
  // target, 301 a boss, 302 a dummy and 400 a summon of 5. The tests that use this function rely
  // on them.
  s.local_entity_id = 5;
  s.local_name = "Tester";
  s.local_profile = LocalProfile{"Tester", 1, 30};
  s.loot_by_name["Tester"] = LootRecord{5, {1000}};
  s.loot_eligible_entities.insert(5);
  s.identity_from_loot = true;
  s.targets[300] = target_with_rows(300, 5);
  s.classes[5] = 2;
  s.nicknames[5] = "Tester";
  s.pending_names[6] = "Pending";
  s.pinned_names[5] = "Tester";
  s.summon_owners[400] = 5;
  s.mob_codes[300] = 2000001;
  s.heal_totals[5][{7, false}] = HealTotal{10, 1};
  s.max_hp[300] = 1000;
  s.current_hp[300] = 900;
  s.players.insert(5);
  s.authoritative_names.insert(5);
  s.confirmed_summons.insert(400);
  s.summon_spawn_ids.insert(400);
  s.low_entity_ids.insert(42);
  s.party_rows["Tester"] = PartyRow{"Tester", 1, 2, 3, 4, 1001, 0, 2};
  s.actor_values[5] = {1500};
  s.targets_hit_by_players.insert(300);
  s.killed.insert(300);
  s.boss_entities.insert(301);
  s.dummy_entities.insert(302);
  // An empty event is enough, since the checks ask only whether something is held.
  s.held_dot_events[{302, 5}].push_back(DamageEvent{});
  // The salt has to be non-empty, because that is what the roster's entry in field_checks looks
  // at.
  s.supporter_roster = std::make_shared<SupporterRoster>(SupporterRoster{{1}, {2}, {}});
  s.server_id_by_name["Tester"] = 1001;
  s.party_updated_ms = 123;
  s.events_since_roster = 9;
  s.dungeon_id = 77;
  s.current_target_id = 300;
  // The flags are set to the opposite of their value in a new store; otherwise a check could not
  // tell a kept flag from one that was reset.
  s.roster_stale = true;
  s.boss_segment_active = true;
  s.identity_from_game = true;
}

// One guarded field: how to see that it is set, and whether each of the two resets should leave it
// so.
struct FieldCheck {
  const char* field;
  std::function<bool(const detail::StoreState&)> still_set;
  bool kept_by_full_reset;
  bool kept_by_segment_reset;
};

// The full reset keeps nothing that the segment reset drops. Seven fields separate them, kept by
// the segment reset alone: classes, summon_owners, players, confirmed_summons, summon_spawn_ids,
// actor_values and dummy_entities. Names, party data, mob codes and boss ids survive both, while
// rows, heals, HP and kills survive neither.
std::vector<FieldCheck> field_checks() {
  // A new field needs a line here and a value in fill_everything. Without the value, a line that
  // expects the field to be dropped would pass without proving anything.
  return {
      {"local_entity_id", [](auto& s) { return s.local_entity_id.has_value(); }, true, true},
      {"local_name", [](auto& s) { return s.local_name.has_value(); }, true, true},
      {"local_profile", [](auto& s) { return s.local_profile.has_value(); }, true, true},
      {"loot_by_name", [](auto& s) { return !s.loot_by_name.empty(); }, true, true},
      {"loot_eligible_entities", [](auto& s) { return !s.loot_eligible_entities.empty(); }, true,
       true},
      {"identity_from_loot", [](auto& s) { return s.identity_from_loot; }, true, true},
      {"targets", [](auto& s) { return !s.targets.empty(); }, false, false},
      {"classes", [](auto& s) { return !s.classes.empty(); }, false, true},
      {"nicknames", [](auto& s) { return !s.nicknames.empty(); }, true, true},
      {"pending_names", [](auto& s) { return !s.pending_names.empty(); }, true, true},
      {"pinned_names", [](auto& s) { return !s.pinned_names.empty(); }, true, true},
      {"summon_owners", [](auto& s) { return !s.summon_owners.empty(); }, false, true},
      {"mob_codes", [](auto& s) { return !s.mob_codes.empty(); }, true, true},
      {"heal_totals", [](auto& s) { return !s.heal_totals.empty(); }, false, false},
      {"max_hp", [](auto& s) { return !s.max_hp.empty(); }, false, false},
      {"current_hp", [](auto& s) { return !s.current_hp.empty(); }, false, false},
      {"players", [](auto& s) { return !s.players.empty(); }, false, true},
      {"authoritative_names", [](auto& s) { return !s.authoritative_names.empty(); }, true, true},
      {"confirmed_summons", [](auto& s) { return !s.confirmed_summons.empty(); }, false, true},
      {"summon_spawn_ids", [](auto& s) { return !s.summon_spawn_ids.empty(); }, false, true},
      {"low_entity_ids", [](auto& s) { return !s.low_entity_ids.empty(); }, true, true},
      {"party_rows", [](auto& s) { return !s.party_rows.empty(); }, true, true},
      {"actor_values", [](auto& s) { return !s.actor_values.empty(); }, false, true},
      {"targets_hit_by_players", [](auto& s) { return !s.targets_hit_by_players.empty(); }, false,
       false},
      {"killed", [](auto& s) { return !s.killed.empty(); }, false, false},
      {"boss_entities", [](auto& s) { return !s.boss_entities.empty(); }, true, true},
      {"dummy_entities", [](auto& s) { return !s.dummy_entities.empty(); }, false, true},
      {"held_dot_events", [](auto& s) { return !s.held_dot_events.empty(); }, false, false},
      {"supporter_roster", [](auto& s) { return !s.supporter_roster->salt.empty(); }, true, true},
      {"server_id_by_name", [](auto& s) { return !s.server_id_by_name.empty(); }, true, true},
      {"party_updated_ms", [](auto& s) { return s.party_updated_ms != 0; }, true, true},
      {"events_since_roster", [](auto& s) { return s.events_since_roster != 0; }, true, true},
      {"dungeon_id", [](auto& s) { return s.dungeon_id != 0; }, true, true},
      {"current_target_id", [](auto& s) { return s.current_target_id != 0; }, false, false},
      {"roster_stale", [](auto& s) { return s.roster_stale; }, true, true},
      {"boss_segment_active", [](auto& s) { return s.boss_segment_active; }, false, false},
      {"identity_from_game", [](auto& s) { return s.identity_from_game; }, true, true},
  };
}

// Goes through the same list as the reset tests, so each of those fields must count as unset in a
// new store.
TEST(DataStorage, NewStoreStartsEmpty) {
  auto store = new_data_storage();
  EXPECT_EQ(store->revision(), 0u);
  // The smallest 64-bit value stands for a time that has not been set yet; the zone reset time
  // starts the same way.
  EXPECT_EQ(store->last_event_ms(), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(store->last_zone_reset_ms(), std::numeric_limits<std::int64_t>::min());
  EXPECT_FALSE(store->segment_reset());
  testing::read_state(*store, [](const detail::StoreState& s) {
    for (const FieldCheck& check : field_checks()) {
      EXPECT_FALSE(check.still_set(s)) << check.field;
    }
  });
  const auto roster = store->supporter_roster();
  // The roster handle is there even before a roster was given. The test stops here if it is null,
  // because the next lines read through it.
  ASSERT_NE(roster, nullptr);
  EXPECT_TRUE(roster->salt.empty());
  EXPECT_TRUE(roster->key_hashes.empty());
  EXPECT_EQ(roster->key_mode, SupporterKeyMode::ByName);
}

// Runs both resets on a fully set store and compares each field with its expected column.
TEST(DataStorage, ResetsKeepAndDropTheirFields) {
  struct Reset {
    const char* name;
    std::function<void(DataStorage&)> run;
    // A pointer to member picks the column of FieldCheck that belongs to this reset, so one loop
    // serves both.
    bool FieldCheck::*kept;
  };
  const Reset resets[] = {
      {"full", [](DataStorage& s) { s.reset_combat_data(); }, &FieldCheck::kept_by_full_reset},
      {"segment", [](DataStorage& s) { s.clear_combat_segment(); },
       &FieldCheck::kept_by_segment_reset},
  };
  for (const Reset& reset : resets) {
    // A new store for each reset; otherwise the second would start with what the first left
    // behind.
    auto store = new_data_storage();
    testing::write_state(*store, fill_everything);
    reset.run(*store);
    testing::read_state(*store, [&](const detail::StoreState& s) {
      for (const FieldCheck& check : field_checks()) {
        // The member access on reset binds first, so this reads the column named by reset.kept
        // from check.
        EXPECT_EQ(check.still_set(s), check.*reset.kept) << reset.name << " reset: " << check.field;
      }
    });
    // Neither call raises the flag when made directly. An accepted check_zone_change does raise
    // it.
    EXPECT_FALSE(store->segment_reset()) << reset.name;
  }
}

// The same rules seen through the public accessors: after a segment reset 5 is still a player and
// 400 still a summon, and after a full reset neither is.
TEST(DataStorage, AccessorsAfterResets) {
  auto store = new_data_storage();
  testing::write_state(*store, fill_everything);
  store->clear_combat_segment();
  EXPECT_EQ(store->get_max_hp(300), std::nullopt);
  EXPECT_EQ(store->get_current_hp(300), std::nullopt);
  EXPECT_TRUE(store->is_player(5));
  EXPECT_TRUE(store->is_summon(400));

  // Filled again, because the segment reset has already removed the rows, HP and kills that the
  // full reset should be seen to drop.
  testing::write_state(*store, fill_everything);
  store->reset_combat_data();
  EXPECT_FALSE(store->is_player(5));
  EXPECT_FALSE(store->is_summon(400));
  EXPECT_FALSE(store->is_confirmed_summon(400));
  // What an entity is by its mob code outlives the full reset, unlike what it did.
  EXPECT_TRUE(store->has_mob_code(300));
  EXPECT_FALSE(store->is_target(300));
  EXPECT_FALSE(store->was_killed(300));
  testing::read_state(*store, [](const detail::StoreState& s) {
    // Bosses are kept and dummies dropped by the full reset, although the two sets look alike.
    EXPECT_EQ(s.boss_entities.count(301), 1u);
    EXPECT_EQ(s.dummy_entities.count(302), 0u);
  });
}

// Sets edge values through the HP and kill setters and reads them all back from one table.
TEST(DataStorage, SimpleAccessors) {
  auto store = new_data_storage();
  store->mark_killed(300);
  // A maximum must be above 0, so this call and the next with -5 leave no entry.
  store->set_max_hp(300, 0);
  store->set_max_hp(301, -5);
  store->set_max_hp(302, 5000);
  // A current value of 0 is accepted, unlike a maximum of 0, and sets both figures to 0; -1 is
  // refused.
  store->update_hp(303, 0);
  store->update_hp(304, -1);
  // Above the known maximum of 5000, so it raises the maximum to 6000. The reading of 10 after it
  // lowers the current value and leaves the maximum.
  store->update_hp(302, 6000);
  store->update_hp(302, 10);
  struct Case {
    std::int32_t entity;
    std::optional<std::int32_t> max_hp;
    std::optional<std::int32_t> current_hp;
    bool killed;
  };
  const Case cases[] = {
      {300, std::nullopt, std::nullopt, true},
      {301, std::nullopt, std::nullopt, false},
      {302, 6000, 10, false},
      {303, 0, 0, false},
      {304, std::nullopt, std::nullopt, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(store->get_max_hp(c.entity), c.max_hp) << c.entity;
    EXPECT_EQ(store->get_current_hp(c.entity), c.current_hp) << c.entity;
    EXPECT_EQ(store->was_killed(c.entity), c.killed) << c.entity;
  }
}

TEST(DataStorage, HpReadingsTogetherMatchOneByOne) {
  // Repeats, a lower reading after a higher one, a refused negative and a new entity.
  const std::vector<HpUpdate> readings = {{301, 500}, {302, 7000}, {301, 900}, {301, 400},
                                          {303, -5},  {302, 6000}, {304, 0}};
  auto one_by_one = new_data_storage();
  // Higher than both readings of 302, so those must not pull the known maximum down.
  one_by_one->set_max_hp(302, 8000);
  for (const HpUpdate& r : readings) one_by_one->update_hp(r.entity, r.value);
  auto together = new_data_storage();
  together->set_max_hp(302, 8000);
  together->update_hps(readings);
  // An empty list is allowed and changes nothing.
  together->update_hps({});
  // Equal dumps show that both ways agree. The fixed figures after it show that they are also
  // right: 500, 900 and 400 for entity 301 leave a maximum of 900 and a current value of 400.
  EXPECT_EQ(testing::dump_store(*together), testing::dump_store(*one_by_one));
  EXPECT_EQ(together->get_current_hp(301), 400);
  EXPECT_EQ(together->get_max_hp(301), 900);
  EXPECT_EQ(together->get_max_hp(302), 8000);
  EXPECT_EQ(together->get_current_hp(303), std::nullopt);
}

TEST(DataStorage, LowEntityIds) {
  auto store = new_data_storage();
  // Ids from 1 to 99 are remembered. 0, -3 and 100 are ignored.
  for (std::int32_t id : {0, 100, -3, 50, 1, 99}) store->remember_low_entity_id(id);
  testing::read_state(*store, [](const detail::StoreState& s) {
    EXPECT_EQ(s.low_entity_ids, (EntitySet{50, 1, 99}));
  });
  struct Case {
    std::int32_t entity;
    bool known;
  };
  // From 100 upwards an id counts as known without having been remembered; below that it must be
  // in the set, so 1 is known and 2 is not. Zero and negative ids are never known.
  const Case cases[] = {{-1, false}, {0, false}, {1, true},   {2, false},
                        {50, true},  {99, true}, {100, true}, {123456, true}};
  for (const Case& c : cases)
    EXPECT_EQ(store->is_known_low_entity_id(c.entity), c.known) << c.entity;
}

// Setting a roster puts a new object in place and does not touch the old one, so a reader can go
// on using its handle without a lock.
TEST(DataStorage, SupporterRosterIsReplacedWhole) {
  auto store = new_data_storage();
  const auto before = store->supporter_roster();
  store->set_supporter_roster(SupporterRoster{{9, 9}, {11, 12}, SupporterKeyMode::ById});
  const auto after = store->supporter_roster();
  EXPECT_NE(before, after);
  EXPECT_TRUE(before->key_hashes.empty()) << "a holder of the old handle keeps the old roster";
  EXPECT_EQ(after->key_hashes, (std::unordered_set<std::uint64_t>{11, 12}));
  EXPECT_EQ(after->key_mode, SupporterKeyMode::ById);
}

// A snapshot carries the counters but leaves the lists of hit times out, and it shares nothing
// with the store.
TEST(DataStorage, SnapshotCopiesEverythingButTimestamps) {
  auto store = new_data_storage();
  testing::write_state(*store, [](detail::StoreState& s) {
    s.targets[300] = target_with_rows(300, 5);
    s.targets[301] = target_with_rows(301, 6);
  });
  TargetMap snapshot = store->snapshot_targets();
  TargetMap expected =
      testing::read_state(*store, [](const detail::StoreState& s) { return s.targets; });
  // Takes the hit times out of the expected copy by hand, so that one comparison covers all the
  // other fields.
  for (auto& [id, target] : expected) {
    for (auto& [actor, row] : target.actors) {
      for (auto& [key, skill] : row.skills) skill.hit_timestamps.clear();
    }
  }
  EXPECT_EQ(snapshot, expected);

  // Changes the snapshot at three depths, a target's total, a skill row and a whole target, and
  // then checks that the store kept its own.
  snapshot[300].total_damage = 1;
  snapshot[300].actors[5].skills[{7, true}].hits = 99;
  snapshot.erase(301);
  testing::read_state(*store, [](const detail::StoreState& s) {
    EXPECT_EQ(s.targets.at(300).total_damage, 900);
    EXPECT_EQ(s.targets.at(300).actors.at(5).skills.at({7, true}).hits, 2);
    // The store still has its hit times: they were left out of the copy, not removed at the
    // source.
    EXPECT_EQ(s.targets.at(300).actors.at(5).skills.at({7, true}).hit_timestamps,
              (std::vector<std::int64_t>{100, 200}));
    EXPECT_EQ(s.targets.size(), 2u);
  });
}

TEST(DataStorage, CopyHoldsTheAskedPartsUnderOneLock) {
  auto store = new_data_storage();
  testing::write_state(*store, fill_everything);
  testing::write_state(*store, [](detail::StoreState& s) {
    // Hit times that are not empty, so the later check for an empty list proves that the copy left
    // them out.
    s.targets[300].actors[5].skills[{7, true}].hit_timestamps = {100, 200};
  });
  using namespace copy_part;
  struct Case {
    const char* name;
    // A set of copy_part bits; each requested part is filled and the others stay empty.
    unsigned parts;
    bool targets, nicknames, owners, mob_codes, max_hp, party, players, actor_values;
  };
  const Case cases[] = {
      {"nothing but the small values", 0, false, false, false, false, false, false, false, false},
      {"targets alone", kTargets, true, false, false, false, false, false, false, false},
      {"names and owners", kNicknames | kOwners, false, true, true, false, false, false, false,
       false},
      {"players and their values", kPlayers | kActorValues, false, false, false, false, false,
       false, true, true},
      {"everything",
       kTargets | kNicknames | kOwners | kMobCodes | kMaxHp | kPartyRows | kPlayers | kActorValues,
       true, true, true, true, true, true, true, true},
  };
  // fill_everything gives each of these maps one entry, so a size of 1 or 0 tells whether the part
  // was copied.
  for (const Case& c : cases) {
    const StoreCopy copy = store->copy(c.parts);
    EXPECT_EQ(copy.targets.size(), c.targets ? 1u : 0u) << c.name;
    EXPECT_EQ(copy.nicknames.size(), c.nicknames ? 1u : 0u) << c.name;
    EXPECT_EQ(copy.summon_owners.size(), c.owners ? 1u : 0u) << c.name;
    EXPECT_EQ(copy.mob_codes.size(), c.mob_codes ? 1u : 0u) << c.name;
    EXPECT_EQ(copy.max_hp.size(), c.max_hp ? 1u : 0u) << c.name;
    EXPECT_EQ(copy.party_rows.size(), c.party ? 1u : 0u) << c.name;
    EXPECT_EQ(copy.players.size(), c.players ? 1u : 0u) << c.name;
    EXPECT_EQ(copy.actor_values.size(), c.actor_values ? 1u : 0u) << c.name;
    if (c.actor_values) {
      EXPECT_EQ(copy.actor_values.at(5), EntitySet{1500}) << c.name;
    }
    // The small values always come along.
    EXPECT_EQ(copy.local_entity_id, std::optional<std::int64_t>(5)) << c.name;
    EXPECT_EQ(copy.dungeon_id, 77) << c.name;
    ASSERT_NE(copy.supporter_roster, nullptr) << c.name;
    if (c.targets) {
      // Every counter, as snapshot_targets gives them: without the hit times.
      EXPECT_EQ(copy.targets, store->snapshot_targets()) << c.name;
      EXPECT_TRUE(copy.targets.at(300).actors.at(5).skills.at({7, true}).hit_timestamps.empty())
          << c.name;
    }
  }
}

// Reads the filled state back through the accessors that return whole fields or single entries.
TEST(DataStorage, ReadOperationsGiveTheirFields) {
  auto store = new_data_storage();
  testing::write_state(*store, fill_everything);
  testing::write_state(*store, [](detail::StoreState& s) {
    s.targets[300].actors[5].skills[{7, true}].hit_timestamps = {100, 200};
  });
  EXPECT_EQ(store->target_ids(), std::vector<std::int32_t>{300});
  // The one target comes whole, with its hit times; an unknown one is absent.
  const std::optional<TargetEntry> target = store->target_entry(300);
  ASSERT_TRUE(target.has_value());
  // Unlike a snapshot, a single target comes with its hit times; the comparison includes the list
  // 100 and 200.
  EXPECT_EQ(*target, target_with_rows(300, 5));
  EXPECT_EQ(store->target_entry(301), std::nullopt);
  EXPECT_EQ(store->get_mob_code(300), 2000001);
  EXPECT_EQ(store->get_mob_code(5), std::nullopt);
  const auto heals = store->heal_totals();
  // Stops before the lookup, since at() would throw on a missing entity.
  ASSERT_EQ(heals.size(), 1u);
  EXPECT_EQ(heals.at(5), (HealMap{{{7, false}, HealTotal{10, 1}}}));
  EXPECT_EQ(store->current_target_id(), 300);
  EXPECT_EQ(store->nicknames(), (std::unordered_map<std::int32_t, std::string>{{5, "Tester"}}));
  EXPECT_EQ(store->local_name(), "Tester");
  EXPECT_EQ(store->dungeon_id(), 77);
  const auto party = store->party_rows();
  ASSERT_EQ(party.size(), 1u);
  EXPECT_EQ(party.at("Tester"), (PartyRow{"Tester", 1, 2, 3, 4, 1001, 0, 2}));
}

// Runs each setter on one store and makes the same change by hand on another. Equal dumps mean
// that the setter changed nothing else the dump shows.
TEST(DataStorage, SettersChangeOnlyTheirField) {
  // fill_everything sets the stale flag, so it is cleared here; otherwise marking the roster stale
  // would make no difference to see.
  const auto base = [](detail::StoreState& s) {
    fill_everything(s);
    s.roster_stale = false;
  };
  struct Case {
    const char* name;
    std::function<void(DataStorage&)> operation;
    std::function<void(detail::StoreState&)> same_by_hand;
  };
  const Case cases[] = {
      {"another current target", [](DataStorage& s) { s.set_current_target(301); },
       [](detail::StoreState& s) { s.current_target_id = 301; }},
      {"no current target", [](DataStorage& s) { s.set_current_target(0); },
       [](detail::StoreState& s) { s.current_target_id = 0; }},
      {"local name", [](DataStorage& s) { s.set_local_name("Other"); },
       [](detail::StoreState& s) { s.local_name = "Other"; }},
      {"local actor id", [](DataStorage& s) { s.set_local_actor_id(9); },
       [](detail::StoreState& s) { s.local_entity_id = 9; }},
      {"no local actor id", [](DataStorage& s) { s.set_local_actor_id(std::nullopt); },
       [](detail::StoreState& s) { s.local_entity_id.reset(); }},
      {"stale roster", [](DataStorage& s) { s.mark_roster_stale(); },
       [](detail::StoreState& s) { s.roster_stale = true; }},
  };
  auto untouched = new_data_storage();
  testing::write_state(*untouched, base);
  for (const Case& c : cases) {
    auto by_operation = new_data_storage();
    testing::write_state(*by_operation, base);
    c.operation(*by_operation);
    auto by_hand = new_data_storage();
    testing::write_state(*by_hand, base);
    testing::write_state(*by_hand, c.same_by_hand);
    EXPECT_EQ(testing::dump_store(*by_operation), testing::dump_store(*by_hand)) << c.name;
    // Guards the comparison before it: a setter that did nothing, on a field missing from the
    // dump, would otherwise pass.
    EXPECT_NE(testing::dump_store(*by_operation), testing::dump_store(*untouched)) << c.name;
  }
  // A stale roster is not recent, however fresh its last update.
  base::ReplayClockScope clock(1000);
  auto store = new_data_storage();
  store->update_party({PartyRow{"Tester", 1, 2, 3, 4, 1001, 0, 2}}, true);
  // Checked before the mark, so the false answer afterwards comes from the mark and not from the
  // age of the roster.
  EXPECT_TRUE(store->party_roster_is_recent());
  store->mark_roster_stale();
  EXPECT_FALSE(store->party_roster_is_recent());
}

// A name counts as unidentified when there is one and identity_from_game is not set. The
// own-record answer also needs identity_from_loot to be unset, because an identity inferred from
// loot sets both flags.
TEST(DataStorage, IdentityQueriesFollowWhereTheIdentityCameFrom) {
  struct Case {
    const char* name;
    std::optional<std::string> local_name;
    bool from_game, from_loot;
    std::optional<std::string> unidentified_name;
    bool from_own_record;
  };
  const Case cases[] = {
      {"not identified", "Tester", false, false, "Tester", false},
      {"own-character record", "Tester", true, false, std::nullopt, true},
      {"inferred from loot", "Tester", true, true, std::nullopt, false},
      {"no name, not identified", std::nullopt, false, false, std::nullopt, false},
  };
  for (const Case& c : cases) {
    auto store = new_data_storage();
    testing::write_state(*store, [&](detail::StoreState& s) {
      s.local_name = c.local_name;
      s.identity_from_game = c.from_game;
      s.identity_from_loot = c.from_loot;
    });
    EXPECT_EQ(store->unidentified_local_name(), c.unidentified_name) << c.name;
    EXPECT_EQ(store->identity_from_own_record(), c.from_own_record) << c.name;
    // The plain name is returned in all four cases; the flags affect only the two queries before
    // it.
    EXPECT_EQ(store->local_name(), c.local_name) << c.name;
  }
}

// The answer is remembered as none between changes: every step that can make a name wanted
// again must be seen, also right after a none was given.
TEST(DataStorage, UnidentifiedLocalNameFollowsEveryChangeOfTheIdentity) {
  // One store for all steps: each expectation depends on the steps before it, so their order
  // matters.
  auto store = new_data_storage();
  // Both entities are made eligible for loot, so that Alice can be identified and Bob can then
  // draw level with her.
  store->add_loot_eligible_entity(5);
  store->add_loot_eligible_entity(6);
  struct Step {
    const char* name;
    std::function<void(DataStorage&)> change;
    std::optional<std::string> unidentified;
  };
  // Alice's one record identifies her, so no name is left unidentified. Bob's record makes it one
  // each, which withdraws the identity but leaves the name: Alice is unidentified again. The
  // own-character record then settles on Carol.
  const Step steps[] = {
      {"a new store", [](DataStorage&) {}, std::nullopt},
      {"the user names the character", [](DataStorage& s) { s.set_local_name("Tester"); },
       "Tester"},
      {"loot identifies Alice", [](DataStorage& s) { s.record_loot(1, 5, "Alice"); }, std::nullopt},
      {"a tie withdraws the loot identity", [](DataStorage& s) { s.record_loot(2, 6, "Bob"); },
       "Alice"},
      {"the own-character record", [](DataStorage& s) { s.set_local_player(9, "Carol"); },
       std::nullopt},
      {"an unrelated change", [](DataStorage& s) { s.mark_killed(300); }, std::nullopt},
      {"the state edited behind the operations",
       [](DataStorage& s) {
         // Clears the flag without any setter. An answer remembered from the step before must not
         // survive such a write, or the result would still be none instead of Carol.
         testing::write_state(s, [](detail::StoreState& st) { st.identity_from_game = false; });
       },
       "Carol"},
  };
  for (const Step& step : steps) {
    step.change(*store);
    // Asked twice: the second answer may come from what the first one remembered.
    EXPECT_EQ(store->unidentified_local_name(), step.unidentified) << step.name;
    EXPECT_EQ(store->unidentified_local_name(), step.unidentified) << step.name;
  }
}

// A zone reset needs something to clear and at least 4000 ms since the last zone reset. The
// waiting time after the last event is tested with the scenarios.
TEST(DataStorage, ZoneChangeTiming) {
  constexpr const char* kMessage = "Zone change detected — combat data reset (identity preserved)";
  auto store = new_data_storage();
  // Writes the target straight into the state, so no event time is recorded and only the distance
  // between resets decides.
  auto add_target = [&] {
    testing::write_state(*store,
                         [](detail::StoreState& s) { s.targets[300] = target_with_rows(300, 5); });
  };
  LogCapture logs;
  base::ReplayClockScope clock(1'000'000);

  // Nothing to clear: no reset, and the reset time stays untouched.
  EXPECT_FALSE(store->check_zone_change());
  EXPECT_EQ(store->last_zone_reset_ms(), std::numeric_limits<std::int64_t>::min());

  add_target();
  EXPECT_TRUE(store->check_zone_change());
  EXPECT_EQ(store->last_zone_reset_ms(), 1'000'000);
  // The accepted change left the reset flag set, and this call reports it.
  EXPECT_TRUE(store->take_segment_reset());
  EXPECT_FALSE(store->is_target(300));
  EXPECT_EQ(logs.count(Level::Info, kMessage), 1u);

  struct Step {
    std::int64_t at;
    bool resets;
  };
  // Within 4000 ms of the last zone reset nothing happens.
  const Step steps[] = {
      {1'003'999, false}, {1'004'000, true}, {1'007'999, false}, {1'008'000, true}};
  // The distance runs from the last reset that took place: 1003999 is 3999 ms after the first and
  // does nothing, 1004000 resets, and 1007999 is again 3999 ms after that one.
  for (const Step& step : steps) {
    // Adds the target each time, so a refusal can come only from the timing and not from an empty
    // store.
    add_target();
    clock.set(step.at);
    EXPECT_EQ(store->check_zone_change(), step.resets) << step.at;
    EXPECT_EQ(store->is_target(300), !step.resets) << step.at;
  }
  // Three in all: the first reset and the two accepted in the loop. Refused checks log nothing.
  EXPECT_EQ(logs.count(Level::Info, kMessage), 3u);
}

// Follows owner links upwards and returns the last valid id. It must come to an end on any map,
// including one with a loop in it.
TEST(RootOwner, FollowsLinks) {
  OwnerMap chain;
  // Links 1 to 2 and so on up to 21, longer than the limit. Sixteen hops from 1 end at 17.
  for (std::int32_t i = 1; i <= 20; ++i) chain[i] = i + 1;
  struct Case {
    const char* name;
    OwnerMap owners;
    std::int32_t entity;
    std::int32_t root;
  };
  // An id of 0 or below comes back as it is, even when the map has an entry for it. An owner of 0
  // or below is not followed, so the entity before it is the result: 1 leads to 2, whose owner is
  // 0, and the answer is 2.
  const Case cases[] = {
      {"zero", {{0, 5}}, 0, 0},
      {"negative", {{-5, 7}}, -5, -5},
      {"no owner", {{2, 3}}, 1, 1},
      {"empty map", {}, 1, 1},
      {"two links", {{1, 2}, {2, 3}}, 1, 3},
      {"cycle", {{1, 2}, {2, 1}}, 1, 1},
      {"self link", {{4, 4}}, 4, 4},
      {"long chain stops after 16 hops", chain, 1, 17},
      {"owner 0 ends the chain", {{1, 2}, {2, 0}}, 1, 2},
      {"negative owner ends the chain", {{1, -4}}, 1, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(root_owner(c.entity, c.owners), c.root) << c.name;
}

// Each refused case adds one obstacle to an otherwise empty store, so the refusal can be traced to
// that obstacle alone.
TEST(Summons, LinkSummonRefusals) {
  struct Case {
    const char* name;
    std::function<void(detail::StoreState&)> setup;
    bool linked;
  };
  // Classes block a link only when both are known and differ. Class 0 is a known class like the
  // others, yet it does not block while the summon has none.
  const Case cases[] = {
      {"plain link", [](detail::StoreState&) {}, true},
      {"summon has a nickname", [](detail::StoreState& s) { s.nicknames[200] = "Named"; }, false},
      {"summon is a player", [](detail::StoreState& s) { s.players.insert(200); }, false},
      {"summon is fought by players",
       [](detail::StoreState& s) { s.targets_hit_by_players.insert(200); }, false},
      {"owner is itself a summon", [](detail::StoreState& s) { s.summon_owners[100] = 50; }, false},
      {"owner is a monster", [](detail::StoreState& s) { s.mob_codes[100] = 2000001; }, false},
      {"classes differ",
       [](detail::StoreState& s) {
         s.classes[100] = 0;
         s.classes[200] = 5;
       },
       false},
      {"same class", [](detail::StoreState& s) { s.classes[100] = s.classes[200] = 4; }, true},
      {"summon without class", [](detail::StoreState& s) { s.classes[100] = 0; }, true},
  };
  for (const Case& c : cases) {
    auto store = new_data_storage();
    testing::write_state(*store, c.setup);
    LogCapture logs;
    // The owner comes first and the summon second, as in the log line.
    store->link_summon(100, 200);
    // No entry becomes nullopt, so a refused link and a link to a wrong owner give different
    // results.
    const auto owner = testing::read_state(*store, [](const detail::StoreState& s) {
      auto it = s.summon_owners.find(200);
      return it == s.summon_owners.end() ? std::optional<std::int32_t>() : it->second;
    });
    EXPECT_EQ(owner, c.linked ? std::optional<std::int32_t>(100) : std::nullopt) << c.name;
    EXPECT_EQ(logs.contains(Level::Debug, "Summon linked: 200 owned by 100"), c.linked) << c.name;
  }
}

// A later link overwrites the earlier one. An entity may also be linked to itself; root_owner
// stops at such a link.
TEST(Summons, LaterLinkReplacesTheOwner) {
  auto store = new_data_storage();
  store->link_summon(100, 200);
  store->link_summon(101, 200);
  store->link_summon(300, 300);
  testing::read_state(*store, [](const detail::StoreState& s) {
    EXPECT_EQ(s.summon_owners.at(200), 101);
    EXPECT_EQ(s.summon_owners.at(300), 300);
  });
}

// Confirming a summon takes it off the players and removes the rows that it and its owner have on
// players. Their rows on other entities stay.
TEST(Summons, ConfirmSummonOfAPlayerDropsItsFriendlyRows) {
  auto store = new_data_storage();
  testing::write_state(*store, [](detail::StoreState& s) {
    s.players = {100, 200, 500};
    // 200 hit the player 500 and the monster 300; 100 also hit 500.
    s.targets[500] = target_with_rows(500, 200);
    // Gives the owner a row on the player as well and raises the total to 900 + 50 = 950.
    s.targets[500].actors[100].damage = 50;
    s.targets[500].total_damage = 950;
    s.targets[300] = target_with_rows(300, 200);
    s.targets[600] = target_with_rows(600, 100);  // 600 is no player: stays
  });
  LogCapture logs;
  store->confirm_summon(200, 100);
  EXPECT_TRUE(logs.contains(Level::Trace, "Summon confirmed (5F 00): 200 owned by 100"));
  EXPECT_TRUE(store->is_confirmed_summon(200));
  EXPECT_FALSE(store->is_player(200));
  EXPECT_TRUE(store->is_summon(200));
  testing::read_state(*store, [](const detail::StoreState& s) {
    // The rows of 200 and 100 were the only ones on 500, and a target left without rows is erased.
    EXPECT_EQ(s.targets.count(500), 0u) << "both player rows went, so the target went too";
    // 300 is not a player, so the row of 200 on it stays, although 200 has now become a summon.
    EXPECT_EQ(s.targets.at(300).actors.count(200), 1u);
    EXPECT_EQ(s.targets.at(600).actors.count(100), 1u);
  });
}

// When some rows go and others stay, the target stays too and its total falls by what was removed.
TEST(Summons, FriendlyRowsLeaveTheTargetWhenOtherRowsRemain) {
  auto store = new_data_storage();
  testing::write_state(*store, [](detail::StoreState& s) {
    s.players = {100, 500};
    s.targets[500] = target_with_rows(500, 100);  // damage 900
    s.targets[500].actors[700].damage = 40;       // a monster's row
    // Matches the two rows, 900 + 40. Taking away the row of 100 leaves 940 - 900 = 40.
    s.targets[500].total_damage = 940;
  });
  // The summon 800 has no rows here, so what goes is the row of its owner 100.
  store->confirm_summon(800, 100);
  testing::read_state(*store, [](const detail::StoreState& s) {
    ASSERT_EQ(s.targets.count(500), 1u);
    EXPECT_EQ(s.targets.at(500).actors.count(100), 0u);
    EXPECT_EQ(s.targets.at(500).total_damage, 40);
  });
}

}  // namespace
}  // namespace korvane::store

namespace korvane::store {
namespace {

// The time of a hit and the time of the last event are separate. The hit keeps its own stamp if it
// has one, while last_event_ms takes the clock reading: the stamped case stores 1200 in the row
// and 5000 as the last event.
TEST(DataStorage, IngestTakesTheClockOnceAndNotesTheActorValue) {
  struct Case {
    const char* name;
    std::int64_t event_time;
    std::optional<std::int32_t> actor_value;
    std::int64_t expected_hit_time;
    std::unordered_set<std::int32_t> expected_values;
    // A reading the caller took, standing in for the store's.
    std::optional<std::int64_t> caller_clock = std::nullopt;
    std::int64_t expected_last_event = 5'000;
  };
  // When the caller passes a reading, the store uses it in place of its own clock. An unstamped
  // event then gets 4000 as its hit time, and the last event is 4000 with or without a stamp.
  const Case cases[] = {
      {"an unstamped event takes the store's reading", kStampOnIngest, std::nullopt, 5'000, {}},
      {"a stamped event keeps its time", 1'200, 40'000, 1'200, {40'000}},
      {"a value below 1 is not noted", kStampOnIngest, 0, 5'000, {}},
      {"an unstamped event takes the caller's reading",
       kStampOnIngest,
       std::nullopt,
       4'000,
       {},
       4'000,
       4'000},
      {"a stamped event keeps its time beside the caller's reading",
       1'200,
       std::nullopt,
       1'200,
       {},
       4'000,
       4'000},
  };
  for (const Case& c : cases) {
    auto store = new_data_storage();
    base::ReplayClockScope clock(5'000);
    DamageEvent event;
    event.sequence = 1;
    event.time_ms = c.event_time;
    event.actor_id = 100;
    event.target_id = 300;
    event.damage = 10;
    event.skill_code = 11010000;
    store->ingest_damage_event(event, c.actor_value, c.caller_clock);
    EXPECT_EQ(store->last_event_ms(), c.expected_last_event) << c.name;
    testing::read_state(*store, [&](const detail::StoreState& s) {
      const SkillRow& row = s.targets.at(300).actors.at(100).skills.at({11010000, false});
      EXPECT_EQ(row.hit_timestamps, std::vector<std::int64_t>{c.expected_hit_time}) << c.name;
      const auto values = s.actor_values.find(100);
      // An actor without noted values may have no entry at all, which counts here as an empty set.
      EXPECT_EQ(
          values == s.actor_values.end() ? std::unordered_set<std::int32_t>{} : values->second,
          c.expected_values)
          << c.name;
    });
  }
}

// A batch leaves the store as the same events one by one would: rows, heals, the revision
// (counted hits only) and the time of the last counted hit.
TEST(DataStorage, ABatchIngestsLikeItsEventsOneByOne) {
  // The times differ between items and one item is unstamped, so the batch has to apply the
  // caller's reading to the right one.
  const auto event = [](std::int32_t actor, std::int32_t target, std::uint32_t skill,
                        std::int64_t time) {
    DamageEvent e;
    e.time_ms = time;
    e.actor_id = actor;
    e.target_id = target;
    e.damage = 50;
    e.skill_code = skill;
    return e;
  };
  // Order matters: the first two items make 100 and 101 players, and only then do the hits of 100
  // on 101 count as heals. Three of the five are therefore counted hits.
  std::vector<DamageIngest> items = {
      {event(100, 300, 11010000, 1'000), 2'000},
      {event(101, 400, 11010000, kStampOnIngest), std::nullopt},
      {event(100, 101, 11010000, 1'200), std::nullopt},  // player on player: a heal
      {event(101, 300, 11010000, 1'300), std::nullopt},
      {event(100, 101, 11010000, 1'400), std::nullopt},  // the last one is not counted
  };
  // Numbered once, before the list is used, so both stores get the same sequence numbers.
  for (std::size_t i = 0; i < items.size(); ++i) items[i].event.sequence = i + 1;

  // Differs from the 8000 passed in, so a store that read its own clock instead would give a
  // different last event time.
  base::ReplayClockScope clock(9'000);
  auto one_by_one = new_data_storage();
  for (const DamageIngest& item : items) {
    one_by_one->ingest_damage_event(item.event, item.actor_value, 8'000);
  }
  auto batched = new_data_storage();
  // A copy, because ingesting a batch empties the vector it is given.
  std::vector<DamageIngest> batch = items;
  batched->ingest_damage_events(batch, 8'000);

  EXPECT_TRUE(batch.empty());
  EXPECT_EQ(testing::dump_store(*batched), testing::dump_store(*one_by_one));
  EXPECT_EQ(batched->revision(), 3u);
  // The batch ends with a heal, which must not keep the last counted hit from setting this time.
  EXPECT_EQ(batched->last_event_ms(), one_by_one->last_event_ms());
  EXPECT_EQ(batched->last_event_ms(), 8'000);
}

// Heals handed over with a batch land as add_heal one by one would, wherever they fall among
// the events, also with no events at all; they count as no hit. The HP readings land after
// all of them, as update_hps would.
TEST(DataStorage, HealsAndHpReadingsInABatchLandLikeTheirOperations) {
  // Ids from 100 up with a player skill, so the actors become players and their heals need no
  // remembered id.
  const auto hit = [](std::int32_t actor, std::int32_t target) {
    DamageEvent e;
    e.time_ms = 1'000;
    e.actor_id = actor;
    e.target_id = target;
    e.damage = 70;
    e.skill_code = 11010000;
    return DamageIngest{e, std::nullopt};
  };
  struct Case {
    const char* name;
    std::vector<DamageIngest> events;
    std::vector<HealIngest> heals;
    std::vector<HpUpdate> hp_updates = {};
  };
  // The first number of a heal says how many events come before it: 0 puts it ahead of the first
  // event, and 1 after it. A number past the end, such as 9 with one event, still lands, after all
  // events. In the last case only the heal of entity 7 is accepted.
  const std::vector<Case> cases = {
      {"before, between and after the events",
       {hit(100, 300), hit(101, 300)},
       {{0, 100, 17010000, 400, false},
        {1, 101, 17010000, 50, true},
        {2, 100, 17010000, 9, false}}},
      {"two at one place, and one past the end",
       {hit(100, 300)},
       {{1, 100, 17010000, 5, false}, {1, 100, 17010000, 6, false}, {9, 102, 17010000, 7, false}}},
      {"heals only", {}, {{0, 100, 17010000, 30, false}, {0, 100, 17010000, 30, true}}},
      {"HP readings after the heals and events, the later reading of one entity last",
       {hit(100, 300)},
       {{1, 100, 17010000, 5, false}},
       {{300, 900}, {301, 50}, {300, 400}}},
      {"HP readings alone", {}, {}, {{300, 900}}},
      {"refused: no amount, no entity, an unknown low id; a remembered one is kept",
       {hit(100, 300)},
       {{0, 100, 17010000, 0, false},
        {0, 0, 17010000, 10, false},
        {1, 42, 17010000, 10, false},
        {1, 7, 17010000, 10, false}}},
  };
  base::ReplayClockScope clock(9'000);
  for (const Case& c : cases) {
    auto one_by_one = new_data_storage();
    auto batched = new_data_storage();
    // Both stores remember 7, so its heal is accepted in each; 42 stays unknown and its heal is
    // refused.
    for (DataStorage* store : {one_by_one.get(), batched.get()}) store->remember_low_entity_id(7);
    std::size_t next_heal = 0;
    // Runs one step beyond the last event, to place the heals that belong directly after it. Heals
    // must be listed in rising order of their position, as the inner loop stops at the first one
    // that is not due yet.
    for (std::size_t k = 0; k <= c.events.size(); ++k) {
      for (; next_heal < c.heals.size() && c.heals[next_heal].after_events <= k; ++next_heal) {
        const HealIngest& heal = c.heals[next_heal];
        one_by_one->add_heal(heal.entity, heal.skill, heal.amount, heal.regen);
      }
      if (k < c.events.size()) one_by_one->ingest_damage_event(c.events[k].event);
    }
    // What remains here has a position past the number of events, and it is added in list order.
    for (; next_heal < c.heals.size(); ++next_heal) {
      const HealIngest& heal = c.heals[next_heal];
      one_by_one->add_heal(heal.entity, heal.skill, heal.amount, heal.regen);
    }
    // HP goes last, since the batch applies its readings after the events and heals.
    one_by_one->update_hps(c.hp_updates);
    // Copies, as the call empties all three vectors and the case is still needed for the checks.
    std::vector<DamageIngest> events = c.events;
    std::vector<HealIngest> heals = c.heals;
    std::vector<HpUpdate> hp_updates = c.hp_updates;
    batched->ingest_damage_events(events, heals, hp_updates);

    EXPECT_TRUE(events.empty() && heals.empty() && hp_updates.empty()) << c.name;
    EXPECT_EQ(testing::dump_store(*batched), testing::dump_store(*one_by_one)) << c.name;
    EXPECT_EQ(batched->revision(), one_by_one->revision()) << c.name;
    // Something landed, so equal dumps are no accident of an empty store.
    const bool landed = testing::read_state(*batched, [](const detail::StoreState& s) {
      return !s.heal_totals.empty() || !s.current_hp.empty();
    });
    EXPECT_TRUE(landed) << c.name;
    // Compares the current HP directly as well. With two readings for 300, 900 and then 400, the
    // later one must win in both stores.
    for (const HpUpdate& update : c.hp_updates) {
      EXPECT_EQ(batched->get_current_hp(update.entity), one_by_one->get_current_hp(update.entity))
          << c.name;
    }
  }
}

}  // namespace
}  // namespace korvane::store
