// Party roster scenarios: complete and partial rosters, the end of a party, freshness and
// the class-by-class naming of unnamed players.
#include <gtest/gtest.h>

#include "support/store_dump.h"
#include "support/store_scenario.h"
#include "support/store_state_access.h"

namespace korvane::store {
namespace {

using testing::at;
using testing::call;
using testing::hit;
using testing::run_store_scenario_on;
using testing::StoreStep;

// Drives a data store through lists of steps, where a step moves the replay clock, feeds a hit or
// calls a store method, and then compares the store's text dump, a state field, nicknames or log
// lines with fixed expectations. The builders below turn rows, names and skill counts into such
// steps, so a case reads as a timeline. Order matters: players must have fought before the roster
// step that names them, because their class comes from the skills they used.
constexpr std::uint8_t kGladiator = 0;
constexpr std::uint8_t kRanger = 2;
constexpr std::uint8_t kCleric = 5;

// Only name, class and server vary, so rows differ in a dump just where a case wants them to. The
// braces follow the field order of PartyRow; the dumps show the fixed values as cp=1000, dbid=77,
// level=50, gear=900 and slot=1.
PartyRow member(std::string name, std::uint8_t class_index, std::uint16_t server = 1001) {
  return PartyRow{std::move(name), 1000, 77, 50, 900, server, 1, class_index};
}

// The rows are captured by copy because the step runs after this call has returned, and the same
// step may be copied into several cases.
StoreStep roster(std::vector<PartyRow> rows, bool complete) {
  return call([rows, complete](DataStorage& s) { s.update_party(rows, complete); });
}

// The name is handed over with its blanks; the cases with " Beta " and " " depend on that.
StoreStep local_name(std::string name) {
  return call([name](DataStorage& s) { s.set_local_name(name); });
}

// A player entity whose class block is `block` (11 gladiator, 14 ranger, 17 cleric) that
// used `skills` distinct skills on target 900.
StoreStep fighter(std::int32_t entity, std::uint32_t block, std::uint32_t skills) {
  // Skill ids differ in the ten-thousands: block 11 with k = 3 gives 11030000. Each one therefore
  // counts as another skill of the same class, and the number of skills is what the naming cases
  // weigh.
  return [=](testing::ScenarioContext& context) {
    for (std::uint32_t k = 1; k <= skills; ++k) {
      // The hit is run at once on the same context, so one entry in a step list expands to several
      // hits, all at time 1000.
      StoreStep step = hit(entity, 900, block * 1000000 + k * 10000, 1).at(1000);
      step(context);
    }
  };
}

TEST(PartyRosterScenarios, EmptyRosterIsIgnored) {
  auto store = new_data_storage();
  // The stale mark is set first to give the empty roster something to clear. The mark is still in
  // the dump and no update time appears, so an empty list changes nothing even when it is flagged
  // complete.
  run_store_scenario_on(*store,
                        {call([](DataStorage& s) { s.mark_roster_stale(); }), roster({}, true)});
  EXPECT_EQ(testing::dump_store(*store), "revision 0\nroster_stale\n");
}

TEST(PartyRosterScenarios, CompletePartialAndPartyEnd) {
  // Common start: entity 1 hits target 300 for 5 at time 4000, then a complete roster of three
  // arrives at 5000 in dungeon 42.
  const std::vector<StoreStep> three = {
      at(5000), hit(1, 300, 11010000, 5).at(4000), call([](DataStorage& s) {
        s.set_dungeon_id(42);
        // Named, so the roster resolution leaves the fighter alone.
        s.set_authoritative_nickname(1, "Omega");
      }),
      roster({member("Alpha", kGladiator), member("Beta", kCleric), member("Gamma", kRanger)},
             true)};
  // Copies the common start before appending, so no case sees the steps of another.
  auto then = [&](std::vector<StoreStep> more) {
    std::vector<StoreStep> steps = three;
    steps.insert(steps.end(), more.begin(), more.end());
    return steps;
  };
  // These lines appear in each dump that begins with the common start, also after the party has
  // ended: that drops targets, party rows and the dungeon but keeps players, classes and
  // nicknames. The closing newline lets the next lines be appended directly.
  const std::string player_rows = R"(players 1
classes 1=0
nickname 1 'Omega' authoritative
)";
  // The common start logs this line once, so each case built with then() has to expect it first.
  const std::string kOmega = "TRACE Nickname: setting 'Omega' for 1 (forced)";
  // Each entry holds a name, steps, the expected dump and the expected logs. A party of three ends
  // on a complete list of one, or on one that lacks the local name, even if it grows from 3 to 4.
  // A local name of one blank counts as none, so going from 3 to 2 only replaces the rows. A
  // partial list updates Alpha's server from 1001 to 1002 and keeps Beta and Gamma. The update
  // time follows the clock: 6000 after at(6000), otherwise still 5000.
  testing::expect_store_scenarios({
      {"a complete roster of one after three ends the party",
       then({at(6000), roster({member("Alpha", kGladiator, 1002)}, true)}),
       "revision 1\nsegment_reset\n" + player_rows + R"(party_updated_ms 6000
events_since_roster 1
)",
       {kOmega, "INFO Party ended (3 -> 1 members) — clearing party rows"}},
      {"the same list marked partial only refreshes that member",
       then({at(6000), roster({member("Alpha", kGladiator, 1002)}, false)}),
       R"(revision 1
target 300 total=5 first=4000 last=4000 seq=1
  actor 1 damage=5 last=4000 class=0
    skill 11010000 direct hits=1 damage=5 min=5 max=5 times=4000
)" + player_rows +
           R"(hit_by_players 300
party 'Alpha' class=0 level=50 server=1002 cp=1000 dbid=77 gear=900 slot=1
party 'Beta' class=5 level=50 server=1001 cp=1000 dbid=77 gear=900 slot=1
party 'Gamma' class=2 level=50 server=1001 cp=1000 dbid=77 gear=900 slot=1
party_updated_ms 6000
dungeon 42
events_since_roster 1
)",
       {kOmega}},
      {"a complete roster replaces the stored rows",
       then({roster({member("Delta", kGladiator), member("Alpha", kCleric)}, true)}),
       R"(revision 1
target 300 total=5 first=4000 last=4000 seq=1
  actor 1 damage=5 last=4000 class=0
    skill 11010000 direct hits=1 damage=5 min=5 max=5 times=4000
)" + player_rows +
           R"(hit_by_players 300
party 'Alpha' class=5 level=50 server=1001 cp=1000 dbid=77 gear=900 slot=1
party 'Delta' class=0 level=50 server=1001 cp=1000 dbid=77 gear=900 slot=1
party_updated_ms 5000
dungeon 42
events_since_roster 1
)",
       {kOmega}},
      {"a complete roster without the user's known name ends the party",
       then({local_name(" Beta "), roster({member("Alpha", kGladiator), member("Gamma", kRanger),
                                           member("Eps", kCleric), member("Zeta", kCleric)},
                                          true)}),
       "revision 1\nsegment_reset\n" + player_rows + R"(local_name ' Beta '
party_updated_ms 5000
events_since_roster 1
)",
       {kOmega, "INFO Party ended (3 -> 4 members) — clearing party rows"}},
      {"an empty local name is not a known name",
       then(
           {local_name(" "), roster({member("Alpha", kGladiator), member("Zeta", kCleric)}, true)}),
       R"(revision 1
target 300 total=5 first=4000 last=4000 seq=1
  actor 1 damage=5 last=4000 class=0
    skill 11010000 direct hits=1 damage=5 min=5 max=5 times=4000
)" + player_rows +
           R"(hit_by_players 300
local_name ' '
party 'Alpha' class=0 level=50 server=1001 cp=1000 dbid=77 gear=900 slot=1
party 'Zeta' class=5 level=50 server=1001 cp=1000 dbid=77 gear=900 slot=1
party_updated_ms 5000
dungeon 42
events_since_roster 1
)",
       {kOmega}},
      {"a stored roster of one never ends",
       {roster({member("Solo", kGladiator)}, true), roster({member("Other", kCleric)}, true)},
       R"(revision 0
party 'Other' class=5 level=50 server=1001 cp=1000 dbid=77 gear=900 slot=1
party_updated_ms 1000000
)",
       {}},
  });
}

TEST(PartyRosterScenarios, Freshness) {
  // `now` is the clock when the question is asked, `stale` whether the mark is set just before it,
  // and `recent` the expected answer.
  struct Case {
    const char* name;
    std::int64_t now;
    bool stale;
    bool recent;
  };
  // The roster arrives at 10'000 and the limit of 600'000 ms is exclusive: 609'999 - 10'000 =
  // 599'999 is recent, 610'000 - 10'000 = 600'000 is not. In the last row the age is 0, so the
  // mark alone decides.
  const Case cases[] = {
      {"just updated", 10'000, false, true},
      {"599 999 ms later", 609'999, false, true},
      {"600 000 ms later", 610'000, false, false},
      {"marked stale by the manual reset", 10'000, true, false},
  };
  // A new store per case keeps a stale mark from reaching the next one.
  for (const Case& c : cases) {
    auto store = new_data_storage();
    run_store_scenario_on(*store, {at(10'000), roster({member("Alpha", kGladiator)}, true),
                                   at(c.now), call([&](DataStorage& s) {
                                     if (c.stale) s.mark_roster_stale();
                                     // Asked inside a step because the replay clock holds only
                                     // while the scenario runs.
                                     EXPECT_EQ(s.party_roster_is_recent(), c.recent) << c.name;
                                   })});
  }
  auto store = new_data_storage();
  // The second roster is partial, which shows that a partial list clears the stale mark as well.
  run_store_scenario_on(*store,
                        {at(10'000), roster({member("Alpha", kGladiator)}, true),
                         call([](DataStorage& s) { s.mark_roster_stale(); }),
                         roster({member("Alpha", kGladiator)}, false), call([](DataStorage& s) {
                           EXPECT_TRUE(s.party_roster_is_recent()) << "a new roster is fresh";
                         })});
  EXPECT_FALSE(store->party_roster_is_recent()) << "no replay clock: far later than 10 000 ms";
}

TEST(PartyRosterScenarios, DungeonId) {
  auto store = new_data_storage();
  // 42 goes first so that 0 and -5 have a value to overwrite; neither does.
  for (std::int32_t id : {42, 0, -5}) store->set_dungeon_id(id);
  EXPECT_EQ(testing::read_state(*store, [](const detail::StoreState& s) { return s.dungeon_id; }),
            42);
}

TEST(PartyRosterScenarios, ClassByClassResolution) {
  const std::vector<PartyRow> three = {member("Alpha", kGladiator), member("Beta", kCleric),
                                       member("Gamma", kRanger)};
  // Gives Gamma's name to entity 30, which leaves Alpha and Beta as the open members of the three.
  const StoreStep gamma_named =
      call([](DataStorage& s) { s.set_authoritative_nickname(30, "Gamma"); });
  // In `names`, nullopt means that the entity must still be unnamed after the roster. `logs` lists
  // the roster lines alone.
  struct Case {
    const char* name;
    std::vector<StoreStep> steps;
    std::vector<std::pair<std::int32_t, std::optional<std::string>>> names;
    std::vector<std::string> logs;
  };
  // A class is resolved when it has one open member and one clear candidate. Against a rival with
  // 4 skills, 12 is three times as many and wins; against 5 it is 2.4 times and that class stays
  // open, while the cleric is still named. With Gamma named, three unnamed players face two open
  // members and nobody is named, not even in classes with a single candidate. The two rival cases
  // leave Gamma open for that reason: three players, three members.
  const Case cases[] = {
      {"one unnamed player per class gets the member's name",
       {gamma_named, fighter(10, 11, 12), fighter(11, 17, 5), roster(three, true)},
       {{10, "Alpha"}, {11, "Beta"}},
       {"INFO Roster: Alpha is entity 10, the one unnamed player of their class",
        "INFO Roster: Beta is entity 11, the one unnamed player of their class"}},
      {"two gladiator members: no gladiator is named",
       {fighter(10, 11, 12),
        roster({member("Alpha", kGladiator), member("Alpha2", kGladiator)}, true)},
       {{10, std::nullopt}},
       {}},
      {"12 against 4 skills is dominant",
       {fighter(10, 11, 12), fighter(12, 11, 4), fighter(11, 17, 5), roster(three, true)},
       {{10, "Alpha"}, {12, std::nullopt}, {11, "Beta"}},
       {"INFO Roster: Alpha is entity 10, the one unnamed player of their class",
        "INFO Roster: Beta is entity 11, the one unnamed player of their class"}},
      {"12 against 5 skills is not",
       {fighter(10, 11, 12), fighter(12, 11, 5), fighter(11, 17, 5), roster(three, true)},
       {{10, std::nullopt}, {12, std::nullopt}, {11, "Beta"}},
       {"INFO Roster: Beta is entity 11, the one unnamed player of their class"}},
      {"more unnamed players than open members: nothing",
       {gamma_named, fighter(10, 11, 12), fighter(11, 17, 5), fighter(12, 14, 3),
        roster(three, true)},
       {{10, std::nullopt}, {11, std::nullopt}, {12, std::nullopt}},
       {}},
      {"a summon with an owner is never a candidate",
       {gamma_named, fighter(10, 11, 12), fighter(11, 17, 5), call([](DataStorage& s) {
          // Writes the owner straight into the state. Entity 11 already has cleric skills by then,
          // so the owner entry is what rules it out.
          testing::write_state(s, [](detail::StoreState& st) { st.summon_owners[11] = 10; });
        }),
        roster(three, true)},
       {{10, "Alpha"}, {11, std::nullopt}},
       {"INFO Roster: Alpha is entity 10, the one unnamed player of their class"}},
      {"an entity without an inferred class is never a candidate",
       {gamma_named, fighter(10, 11, 12), hit(13, 900, 3500000, 1).at(1000),
        roster({member("Alpha", kGladiator), member("Beta", kCleric)}, true)},
       {{10, "Alpha"}, {13, std::nullopt}},
       {"INFO Roster: Alpha is entity 10, the one unnamed player of their class"}},
      {"members of unknown class are never open",
       {fighter(10, 11, 12), roster({member("Alpha", 9), member("Beta", kCleric)}, true)},
       {{10, std::nullopt}},
       {}},
      {"a roster of one resolves nothing",
       {fighter(10, 11, 12), roster({member("Alpha", kGladiator)}, true)},
       {{10, std::nullopt}},
       {}},
      {"a member named with blanks around counts as named",
       {call([](DataStorage& s) { s.set_authoritative_nickname(30, " Alpha "); }),
        fighter(10, 11, 12), roster({member("Alpha", kGladiator), member("Beta", kCleric)}, true)},
       {{10, std::nullopt}},
       {}},
  };
  for (const Case& c : cases) {
    auto store = new_data_storage();
    const auto result = run_store_scenario_on(*store, c.steps);
    for (const auto& [entity, name] : c.names) {
      EXPECT_EQ(store->get_nickname(entity), name) << c.name << ": entity " << entity;
    }
    // Other log lines, such as those for setting a nickname, are left out so that the cases need
    // not list them.
    std::vector<std::string> roster_logs;
    for (const auto& line : result.logs) {
      if (line.rfind("INFO Roster:", 0) == 0) roster_logs.push_back(line);
    }
    // Comparing whole vectors also checks the order, and an empty expectation proves that no
    // roster line was logged.
    EXPECT_EQ(roster_logs, c.logs) << c.name;
  }
}

}  // namespace
}  // namespace korvane::store
