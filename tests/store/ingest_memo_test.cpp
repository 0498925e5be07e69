// The damage ingest remembers its look-ups between ingests. Each case warms that memory, runs
// one other store operation (or a step of the ingest itself) that changes what it looked up,
// and ingests again: the result must be that of a store that looked everything up afresh.
// The fresh side moves the state into a new store before every single event, so its
// remembered look-ups are empty whatever the store's operations do or forget to do.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/replay_clock.h"
#include "logging/level.h"
#include "store/class_table.h"
#include "store/data_storage.h"
#include "support/log_capture.h"
#include "support/store_dump.h"
#include "support/store_state_access.h"

namespace korvane::store {
namespace {

using detail::StoreState;

// The cases share these ids and tell entities apart by id alone, so each needs its own value: two
// equal ones would merge their rows and hide what a case is after.
constexpr std::int32_t kP = 100;  // a gladiator
constexpr std::int32_t kQ = 101;  // a cleric
constexpr std::int32_t kS = 200;  // becomes a summon
constexpr std::int32_t kT = 300;  // monsters
constexpr std::int32_t kU = 301;
constexpr std::int32_t kX = 400;  // a target that turns out to be a player
// Nothing marks this id as a boss until a case calls add_boss_entity on it, just as kDummy needs
// add_dummy_entity. Other cases give kT the same roles after it has been hit.
constexpr std::int32_t kBoss = 500;
constexpr std::int32_t kDummy = 600;

constexpr std::uint32_t kGladiatorSkill = 11010000;
constexpr std::uint32_t kClericSkill = 17010000;
constexpr std::uint32_t kClassless = 3500000;  // a player skill of no class
constexpr std::uint32_t kNeutral = 5000;       // neither a player's nor a monster's skill
constexpr std::uint32_t kMonsterSkill = 2000001;

// One hit in short form. The flag comes last and has a default, so a plain hit is written as five
// values, such as {kP, kT, kGladiatorSkill, 500, 1000} for 500 damage at 1000 ms.
struct Ev {
  std::int32_t actor;
  std::int32_t target;
  std::uint32_t skill;
  std::int32_t damage;
  std::int64_t time;
  bool dot = false;
};

// Works on its own copy, so a hit can be wrapped in place inside a list of events.
Ev dot(Ev e) {
  e.dot = true;
  return e;
}

// Either a run of events (ingested together on the warm side) or one store operation.
struct Step {
  // Read only when op is empty: both runners test op first and skip the events of a step that has
  // one. Build steps with ingest() or then(), which fill one side and leave the other empty.
  std::vector<Ev> events;
  std::function<void(DataStorage&)> op;
};

Step ingest(std::vector<Ev> events) {
  return {std::move(events), {}};
}
// The function is called once in the fresh run and once in the warm run, on different stores. It
// must do the same both times, so it should keep no state of its own between calls.
Step then(std::function<void(DataStorage&)> op) {
  return {{}, std::move(op)};
}

// The sequence number comes from the runner. Both runners start at 1 and add one per event across
// all steps, so the same event carries the same number on both sides and cannot cause a difference
// by itself. Fields not set here keep the defaults of DamageEvent.
DamageEvent make_event(const Ev& e, std::uint64_t sequence) {
  DamageEvent event;
  event.actor_id = e.actor;
  event.target_id = e.target;
  event.skill_code = e.skill;
  event.damage = e.damage;
  event.time_ms = e.time;
  event.is_dot = e.dot;
  event.sequence = sequence;
  return event;
}

// What the two runs are compared by. The dump starts with the revision, so a change that is
// counted differently fails the case even when the final state is equal.
struct Outcome {
  std::string dump;
  std::vector<std::string> logs;
};

// Keeps the level word and text of lines logged under the store's own target, in the order
// captured. A line that is missing, repeated, out of order or at another level therefore makes the
// two lists differ.
std::vector<std::string> store_lines(const testing::LogCapture& logs) {
  std::vector<std::string> out;
  for (const auto& line : logs.lines_of(kDataStorageTarget)) {
    out.push_back(fmt::format("{} {}", logging::level_word(line.level), line.text));
  }
  return out;
}

// Both runs hold the replay clock at this value, so anything the store takes from that clock is
// the same in each.
constexpr std::int64_t kClock = 2'000'000;

// Keeps one store from the first step to the last, so whatever an ingest remembered is still there
// when the next operation and the next ingest arrive.
Outcome run_warm(const std::vector<Step>& steps) {
  testing::LogCapture logs;
  base::ReplayClockScope clock(kClock);
  auto store = new_data_storage();
  std::uint64_t sequence = 1;
  for (const Step& step : steps) {
    if (step.op) {
      step.op(*store);
      continue;
    }
    std::vector<DamageIngest> batch;
    // The whole step goes in as one batch, so look-ups can also be reused from one event to the
    // next within it. The fresh side passes single events, which means a case also checks that
    // batching does not alter the result.
    for (const Ev& e : step.events) batch.emplace_back(make_event(e, sequence++), std::nullopt);
    store->ingest_damage_events(batch);
  }
  const std::string state = testing::read_state(*store, testing::dump_store_state);
  return {fmt::format("revision {}\n{}", store->revision(), state), store_lines(logs)};
}

// Supplies the expected outcome for run_warm, so the cases need no hand-written values. Its
// sequence numbers, clock and log capture must stay in step with run_warm, or the two differ for
// reasons unrelated to remembered look-ups.
Outcome run_fresh(const std::vector<Step>& steps) {
  testing::LogCapture logs;
  base::ReplayClockScope clock(kClock);
  auto store = new_data_storage();
  std::uint64_t revision = 0;
  std::uint64_t sequence = 1;
  for (const Step& step : steps) {
    if (step.op) {
      // The operation runs on the store that took the last event, which may remember things from
      // it. That does no harm, because the state moves to a new store before another event is
      // ingested.
      step.op(*store);
      continue;
    }
    for (const Ev& e : step.events) {
      // The lambda returns by value, so this is a full copy that outlives the store it came from.
      // It has to be taken before that store is replaced below.
      StoreState state = testing::read_state(*store, [](const StoreState& s) { return s; });
      // A replaced store takes its revision with it, so the count is added up first. With four
      // events, as in the first case, four counts are added here and a fifth after the loop, and
      // the total is compared with the single count of the warm store.
      revision += store->revision();
      store = new_data_storage();
      testing::write_state(*store, [&](StoreState& s) { s = std::move(state); });
      store->ingest_damage_event(make_event(e, sequence++));
    }
  }
  // Adds the last store's count, which covers the final event and any operations after it.
  revision += store->revision();
  const std::string state = testing::read_state(*store, testing::dump_store_state);
  return {fmt::format("revision {}\n{}", revision, state), store_lines(logs)};
}

// Takes the class from the same skill codes the events use, so a roster member's class agrees with
// the hits made in its case.
std::uint8_t class_of(std::uint32_t skill) {
  return class_index_from_skill_code(skill);
}

PartyRow member(std::string name, std::uint8_t class_index) {
  PartyRow row;
  row.name = std::move(name);
  row.class_index = class_index;
  return row;
}

struct MemoCase {
  const char* name;
  std::vector<Step> steps;
};

// A case has to touch the same ids before and after its change. Without the first ingest there
// would be nothing remembered, and without the last one a stale look-up would not be put to use.
TEST(IngestMemo, IngestsAfterAnyChangeSeeTheStoreAsItIs) {
  const std::vector<MemoCase> cases = {
      {"a player with rows reclassified as a mob",
       {ingest({{kP, kT, kGladiatorSkill, 500, 1000}, {kP, kT, kGladiatorSkill, 400, 1001}}),
        then([](DataStorage& s) { s.reclassify_as_mob(kP, 2000001); }),
        ingest({{kP, kT, kGladiatorSkill, 300, 1002}, {kP, kU, kGladiatorSkill, 200, 1003}})}},
      {"an NPC hitting a player given its first mob code, then another",
       {ingest({{kP, kT, kGladiatorSkill, 500, 1000},
                {kT, kP, kMonsterSkill, 40, 1001},
                {kT, kP, kMonsterSkill, 50, 1002}}),
        then([](DataStorage& s) { s.reclassify_as_mob(kT, 2000001); }),
        ingest({{kT, kP, kMonsterSkill, 60, 1003}, {kP, kT, kGladiatorSkill, 400, 1004}}),
        then([](DataStorage& s) { s.reclassify_as_mob(kT, 2000002); }),
        ingest({{kT, kP, kMonsterSkill, 70, 1005}})}},
      {"a player that had a mob code reclassified again",
       {then([](DataStorage& s) { s.reclassify_as_mob(kP, 2000001); }),
        ingest({{kP, kT, kGladiatorSkill, 500, 1000}, {kP, kT, kGladiatorSkill, 400, 1001}}),
        then([](DataStorage& s) { s.reclassify_as_mob(kP, 2000001); }),
        ingest({{kP, kT, kGladiatorSkill, 300, 1002}, {kP, kT, kGladiatorSkill, 200, 1003}})}},
      {"a target already hit becomes a boss",
       {ingest({{kP, kT, kGladiatorSkill, 500, 1000},
                {kP, kU, kGladiatorSkill, 400, 1001},
                {kP, kT, kGladiatorSkill, 300, 1002}}),
        then([](DataStorage& s) { s.add_boss_entity(kT); }),
        ingest({{kP, kT, kGladiatorSkill, 200, 1003}, {kP, kT, kGladiatorSkill, 100, 1004}})}},
      {"a target already hit becomes a training dummy",
       {ingest({dot({kP, kT, kGladiatorSkill, 50, 1000}),
                dot({kP, kT, kGladiatorSkill, 60, 1001}),
                {kP, kT, kGladiatorSkill, 500, 1002}}),
        then([](DataStorage& s) { s.add_dummy_entity(kT); }),
        ingest({dot({kP, kT, kGladiatorSkill, 70, 1003}), {kP, kT, kGladiatorSkill, 400, 1004}})}},
      {"a summon spawn id noted again",
       {then([](DataStorage& s) { s.add_summon_spawn_id(kS); }),
        ingest({{kS, kT, kClassless, 70, 1000}, {kS, kT, kClassless, 80, 1001}}),
        then([](DataStorage& s) { s.add_summon_spawn_id(kS); }),
        ingest({{kS, kT, kClassless, 90, 1002}})}},
      {"the combat segment cleared",
       {ingest({{kP, kT, kGladiatorSkill, 500, 1000}, {kP, kT, kGladiatorSkill, 400, 1001}}),
        then([](DataStorage& s) { s.clear_combat_segment(); }),
        ingest({{kP, kT, kGladiatorSkill, 300, 1002}})}},
      {"all combat data reset",
       {then([](DataStorage& s) { s.confirm_summon(kS, kP); }),
        ingest({{kP, kT, kGladiatorSkill, 500, 1000}, {kS, kT, kClassless, 50, 1001}}),
        then([](DataStorage& s) { s.reset_combat_data(); }),
        ingest({{kP, kT, kGladiatorSkill, 300, 1002}, {kS, kT, kClassless, 60, 1003}})}},
      {"an actor linked as a player's summon",
       {ingest({{kP, kT, kGladiatorSkill, 500, 1000}, {kS, kU, kNeutral, 70, 1001}}),
        then([](DataStorage& s) { s.link_summon(kP, kS); }),
        ingest({{kS, kU, kNeutral, 80, 1002}, {kS, kP, kNeutral, 90, 1003}})}},
      {"an actor seen as no player confirmed as a summon",
       {ingest({{kP, kT, kGladiatorSkill, 500, 1000}, {kS, kT, kNeutral, 70, 1001}}),
        then([](DataStorage& s) { s.confirm_summon(kS, kP); }),
        ingest({{kS, kT, kClassless, 80, 1002}, {kS, kT, kClassless, 90, 1003}})}},
      {"an actor's id noted as a summon spawn",
       {ingest({{kS, kT, kNeutral, 70, 1000}}),
        then([](DataStorage& s) { s.add_summon_spawn_id(kS); }),
        ingest({{kS, kT, kClassless, 80, 1001}})}},
      {"a player's name taken by another player evicts it with its rows",
       {ingest({{kP, kT, kGladiatorSkill, 500, 1000}, {kQ, kT, kClericSkill, 400, 1001}}),
        then([](DataStorage& s) { s.set_nickname_from_packet(kP, "Alpha"); }),
        ingest({{kP, kT, kGladiatorSkill, 300, 1002}, {kQ, kT, kClericSkill, 200, 1003}}),
        then([](DataStorage& s) { s.set_nickname_from_packet(kQ, "Alpha"); }),
        ingest({{kP, kT, kGladiatorSkill, 100, 1004}, {kQ, kT, kClericSkill, 100, 1005}})}},
      {"a reliable name makes a target a player",
       {ingest({{kP, kX, kGladiatorSkill, 500, 1000}, {kP, kX, kGladiatorSkill, 400, 1001}}),
        then([](DataStorage& s) { s.set_authoritative_nickname(kX, "Bravo"); }),
        ingest({{kP, kX, kGladiatorSkill, 300, 1002}})}},
      {"players and targets edited in place",
       {ingest({{kP, kT, kGladiatorSkill, 500, 1000}, {kP, kU, kGladiatorSkill, 400, 1001}}),
        then([](DataStorage& s) {
          // Edits the state directly instead of through a named store operation. kP and kT go
          // while kU stays, so the next batch meets an erased actor on an erased target at 1002,
          // then the same actor on a target that is still there at 1003.
          testing::write_state(s, [](StoreState& state) {
            state.players.erase(kP);
            state.targets.erase(kT);
            state.targets_hit_by_players.erase(kT);
            state.classes.erase(kP);
          });
        }),
        ingest({{kP, kT, kGladiatorSkill, 300, 1002}, {kP, kU, kGladiatorSkill, 200, 1003}})}},
      {"operations on HP, heals and actor values change no look-up",
       {ingest({{kP, kT, kGladiatorSkill, 500, 1000}, {kQ, kT, kClericSkill, 400, 1001}}),
        then([](DataStorage& s) {
          // A control case: the results must also agree where the operations leave the remembered
          // look-ups valid.
          s.add_heal(kQ, kClericSkill, 250, false);
          s.set_max_hp(kT, 90000);
          s.update_hp(kT, 80000);
          s.note_actor_value(kP, 7);
        }),
        ingest({{kP, kT, kGladiatorSkill, 300, 1002}, {kQ, kT, kClericSkill, 200, 1003}})}},
      // Steps of the ingest itself, inside one run of events.
      {"a boss hit clears the trash segment",
       {then([](DataStorage& s) { s.add_boss_entity(kBoss); }),
        ingest({{kP, kT, kGladiatorSkill, 500, 1000}, {kP, kT, kGladiatorSkill, 400, 1001}}),
        ingest({{kP, kBoss, kGladiatorSkill, 900, 1002}, {kP, kT, kGladiatorSkill, 300, 1003}})}},
      {"a gap of more than 30 s resets the target's rows",
       {ingest({{kP, kT, kGladiatorSkill, 500, 1000}, {kQ, kT, kClericSkill, 400, 1001}}),
        ingest({{kP, kT, kGladiatorSkill, 300, 32002}, {kQ, kT, kClericSkill, 200, 32003}})}},
      {"a parked name given on the next hit evicts its holder",
       {ingest({{kP, kT, kGladiatorSkill, 500, 1000}, {kQ, kT, kClericSkill, 400, 1001}}),
        then([](DataStorage& s) {
          // The order matters: kP must already hold the name when it is parked for kQ. In the
          // batch that follows, kP hits at 1002 and is looked up again, kQ's hit at 1003 takes the
          // name, and kP's hit at 1004 must not use what was found at 1002.
          s.set_nickname_from_packet(kP, "Alpha");
          s.park_pending_nickname(kQ, "Alpha");
        }),
        ingest({{kP, kT, kGladiatorSkill, 300, 1002},
                {kQ, kT, kClericSkill, 200, 1003},
                {kP, kT, kGladiatorSkill, 100, 1004}})}},
      {"a target using a player skill becomes a player",
       {ingest({{kP, kX, kGladiatorSkill, 500, 1000}, {kP, kX, kGladiatorSkill, 400, 1001}}),
        ingest({{kX, kT, kGladiatorSkill, 300, 1002}, {kP, kX, kGladiatorSkill, 200, 1003}})}},
      {"the roster names a player on the 64th event",
       {then([](DataStorage& s) {
          // The roster is set before any hit, and the operation does not count as an event. The
          // next batch brings 63 hits, so the hit for 20 is the 64th and the hit for 30 follows it
          // in the same batch, after the player has been named.
          s.update_party(
              {member("Alpha", class_of(kGladiatorSkill)), member("Bravo", class_of(kClericSkill))},
              true);
        }),
        ingest(std::vector<Ev>(63, {kP, kT, kGladiatorSkill, 10, 1000})),
        ingest({{kP, kT, kGladiatorSkill, 20, 1001}, {kP, kT, kGladiatorSkill, 30, 1002}})}},
      {"DOTs on a dummy held until the actor's next direct hit",
       {then([](DataStorage& s) { s.add_dummy_entity(kDummy); }),
        ingest({dot({kP, kDummy, kGladiatorSkill, 50, 1000}),
                dot({kP, kDummy, kGladiatorSkill, 60, 1001})}),
        ingest({{kP, kDummy, kGladiatorSkill, 500, 1002},
                dot({kP, kDummy, kGladiatorSkill, 70, 1003}),
                {kP, kDummy, kGladiatorSkill, 400, 1004}})}},
  };
  for (const MemoCase& c : cases) {
    const Outcome fresh = run_fresh(c.steps);
    const Outcome warm = run_warm(c.steps);
    // EXPECT rather than ASSERT, so a mismatch still lets the logs and the remaining cases be
    // checked. The case name tells which one failed.
    EXPECT_EQ(warm.dump, fresh.dump) << c.name;
    EXPECT_EQ(warm.logs, fresh.logs) << c.name;
  }
}

// HP readings write through the slots the memo keeps for an entity: every operation that can
// remove the entity's HP entries must let the next reading find them anew.
TEST(IngestMemo, HpReadingsAfterTheEntriesWentLandInTheStore) {
  // Here the expected values are fixed numbers instead of a second run, so a case needs just a
  // name and a way to remove the entries.
  struct Case {
    const char* name;
    std::function<void(DataStorage&)> remove;
  };
  const Case cases[] = {
      {"the combat segment cleared", [](DataStorage& s) { s.clear_combat_segment(); }},
      {"all combat data reset", [](DataStorage& s) { s.reset_combat_data(); }},
      {"the entries erased in place",
       [](DataStorage& s) {
         testing::write_state(s, [](StoreState& st) {
           st.current_hp.erase(kT);
           st.max_hp.erase(kT);
         });
       }},
  };
  for (const Case& c : cases) {
    // A new store for each case, so one removal cannot affect the next.
    auto store = new_data_storage();
    // Readings arrive both singly and as a list before the removal, so kT has HP entries for the
    // memo to hold on to.
    store->update_hp(kT, 5000);
    store->update_hps(std::vector<HpUpdate>{{kT, 7000}, {kU, 100}});
    c.remove(*store);
    store->update_hp(kT, 300);
    // The getter looks in the store itself. A reading written through a slot kept from before the
    // removal would not show up here.
    EXPECT_EQ(store->get_current_hp(kT), 300) << c.name;
    // The maximum starts again from the first reading after the removal: 300, not the 5000 or 7000
    // seen earlier.
    EXPECT_EQ(store->get_max_hp(kT), 300) << c.name;
    std::vector<DamageIngest> no_events;
    std::vector<HealIngest> no_heals;
    // Two readings of one entity in the same batch: the later one sets the current HP to 250, and
    // as both are below 300 the maximum stays where it was. The event and heal lists are empty, so
    // the readings alone account for the result.
    std::vector<HpUpdate> readings = {{kT, 200}, {kT, 250}};
    store->ingest_damage_events(no_events, no_heals, readings);
    EXPECT_EQ(store->get_current_hp(kT), 250) << c.name;
    EXPECT_EQ(store->get_max_hp(kT), 300) << c.name;
  }
}

}  // namespace
}  // namespace korvane::store
