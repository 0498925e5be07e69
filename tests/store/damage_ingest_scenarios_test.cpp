// Damage ingestion scenarios: store calls and damage events in, the store dump and the
// store's log lines out.
#include <gtest/gtest.h>

#include "support/store_dump.h"
#include "support/store_scenario.h"
#include "support/store_state_access.h"

namespace korvane::store {
namespace {

using testing::at;
using testing::call;
using testing::hit;
using testing::hits;
using testing::StoreStep;

// Skill codes decide the class in the dumps: this one gives class 0 and kClericSkill gives class
// 5. A hit with either also puts its actor on the players line, unless the id was seen in summon
// spawns.
constexpr std::uint32_t kGladiatorSkill = 11010000;
constexpr std::uint32_t kClericSkill = 17010000;
// Used below by entities that mob() has marked. Where such a hit is stored as a normal row, as for
// summon 350, the row shows class 9.
constexpr std::uint32_t kMonsterSkill = 1500000;

// Marks an entity as a monster with one fixed code. On an entity that was no player before, this
// adds no log line, so the scenarios that use it can still expect an empty log list.
StoreStep mob(std::int32_t entity) {
  // The id is captured by value because the step runs later, when this function has long returned.
  return call([entity](DataStorage& s) { s.reclassify_as_mob(entity, 2000001); });
}

// Who hits whom decides where the amount goes. A known monster that is no summon adds to the
// received figures of the player's row instead of making a row of its own, and neither the
// revision nor events_since_roster counts that hit: in the first scenario both stay at 1 after two
// hits.
TEST(DamageIngestScenarios, PlayersAndMonsters) {
  // Each entry holds a name, the steps, the expected dump and the expected log lines. When rows
  // are taken away, the revision still counts their hits. In the sixth scenario 100 hits 101 for
  // 40 before 101 is a player; the cleric hit of 101 then makes it one, target 101 disappears, and
  // the revision still reads 3. In the last scenario the total of target 300 falls from 110 to 50,
  // while last=1001 and seq=2 keep the marks of the removed hit.
  testing::expect_store_scenarios({
      {"monster skill on a player is damage received on the first row of the player",
       {mob(300), hit(100, 300, kGladiatorSkill, 500).at(1000),
        hit(300, 100, kMonsterSkill, 700).at(1100)},
       R"(revision 1
target 300 total=500 first=1000 last=1000 seq=1
  actor 100 damage=500 last=1000 class=0 received=700/1
    skill 11010000 direct hits=1 damage=500 min=500 max=500 times=1000
players 100
classes 100=0
mob 300 code=2000001
hit_by_players 300
events_since_roster 1
)",
       {}},
      {"monster skill on an unknown entity records nothing",
       {mob(300), hit(300, 100, kMonsterSkill, 700).at(1100)},
       R"(revision 0
mob 300 code=2000001
)",
       {}},
      {"a monster that is a summon goes the normal way",
       {mob(350), call([](DataStorage& s) { s.link_summon(600, 350); }),
        hit(100, 300, kGladiatorSkill, 500).at(1000), hit(350, 100, kMonsterSkill, 700).at(1100)},
       R"(revision 2
target 100 total=700 first=1100 last=1100 seq=2
  actor 350 damage=700 last=1100 class=9
    skill 1500000 direct hits=1 damage=700 min=700 max=700 times=1100
target 300 total=500 first=1000 last=1000 seq=1
  actor 100 damage=500 last=1000 class=0
    skill 11010000 direct hits=1 damage=500 min=500 max=500 times=1000
players 100
classes 100=0
summon 350 owner=600
mob 350 code=2000001
hit_by_players 300
events_since_roster 2
)",
       {"DEBUG Summon linked: 350 owned by 600"}},
      {"a confirmed summon's player skill does not make it a player",
       {call([](DataStorage& s) { s.confirm_summon(200, 100); }),
        hit(100, 300, kGladiatorSkill, 10).at(1000), hit(200, 300, 3500000, 20).at(1001)},
       R"(revision 2
target 300 total=30 first=1000 last=1001 seq=2
  actor 100 damage=10 last=1000 class=0
    skill 11010000 direct hits=1 damage=10 min=10 max=10 times=1000
  actor 200 damage=20 last=1001 class=9
    skill 3500000 direct hits=1 damage=20 min=20 max=20 times=1001
players 100
classes 100=0
summon 200 owner=100
confirmed_summons 200
hit_by_players 300
events_since_roster 2
)",
       {"TRACE Summon confirmed (5F 00): 200 owned by 100"}},
      {"a player hit on an entity seen in summon spawns does not make the actor a player",
       {call([](DataStorage& s) { s.add_summon_spawn_id(200); }),
        hit(200, 300, kGladiatorSkill, 20).at(1001)},
       R"(revision 1
target 300 total=20 first=1001 last=1001 seq=1
  actor 200 damage=20 last=1001 class=0
    skill 11010000 direct hits=1 damage=20 min=20 max=20 times=1001
classes 200=0
summon_spawn_ids 200
events_since_roster 1
)",
       {}},
      {"a new player takes its rows off other players",
       {hit(100, 101, kGladiatorSkill, 40).at(1000), hit(100, 300, kGladiatorSkill, 50).at(1001),
        hit(101, 300, kClericSkill, 60).at(1002)},
       R"(revision 3
target 300 total=110 first=1001 last=1002 seq=3
  actor 100 damage=50 last=1001 class=0
    skill 11010000 direct hits=1 damage=50 min=50 max=50 times=1001
  actor 101 damage=60 last=1002 class=5
    skill 17010000 direct hits=1 damage=60 min=60 max=60 times=1002
players 100 101
classes 100=0 101=5
hit_by_players 101 300
events_since_roster 3
)",
       {}},
      {"npc spawn of a player removes its rows",
       {hit(100, 300, kGladiatorSkill, 50).at(1000), hit(101, 300, kClericSkill, 60).at(1001),
        call([](DataStorage& s) { s.reclassify_as_mob(101, 2000002); })},
       R"(revision 2
target 300 total=50 first=1000 last=1001 seq=2
  actor 100 damage=50 last=1000 class=0
    skill 11010000 direct hits=1 damage=50 min=50 max=50 times=1000
players 100
classes 100=0 101=5
mob 101 code=2000002
hit_by_players 300
events_since_roster 2
)",
       {"TRACE NPC unclassification: entity 101 reclassified as mob (code 2000002)"}},
  });
}

// A hit from one player on another is booked as healing. Both ids must be known as players first,
// hence the two opening hits on other entities. A booked heal leaves the revision and
// events_since_roster as they were.
TEST(DamageIngestScenarios, HealsBetweenPlayers) {
  // Makes 100 and 101 players with one row each, on different targets, so a heal that landed on
  // the wrong row would show in the dump.
  const std::vector<StoreStep> two_players = {hit(100, 300, kGladiatorSkill, 50).at(1000),
                                              hit(101, 301, kClericSkill, 60).at(1001)};
  // Appends to a copy, so each scenario starts from the same two hits and none sees the steps of
  // another.
  auto with = [&](std::vector<StoreStep> more) {
    std::vector<StoreStep> steps = two_players;
    steps.insert(steps.end(), more.begin(), more.end());
    return steps;
  };
  // Stops after the actor line, before its skill row. It fits the first scenario alone: in the
  // second one the same actor line also carries party_heal=500.
  const std::string prefix = R"(revision 2
target 300 total=50 first=1000 last=1000 seq=1
  actor 100 damage=50 last=1000 class=0
)";
  // A heal is the hit's own amount plus its multi-hit amount: 300 + 200 gives 500 with count=1. It
  // goes to the heal totals and to party_heal on the healer's row, if it has one. In the third
  // scenario the reset drops rows and players but not the two counters: three hits before it and
  // one after it give revision 4. The last heal then finds no row of 102 and lands in the totals
  // alone.
  testing::expect_store_scenarios({
      {"amount 0 changes nothing",
       with({hit(100, 101, kClericSkill, 0).at(1002)}),
       prefix + R"(    skill 11010000 direct hits=1 damage=50 min=50 max=50 times=1000
target 301 total=60 first=1001 last=1001 seq=2
  actor 101 damage=60 last=1001 class=5
    skill 17010000 direct hits=1 damage=60 min=60 max=60 times=1001
players 100 101
classes 100=0 101=5
hit_by_players 300 301
events_since_roster 2
)",
       {}},
      {"amount 500 is a party heal of the actor and a heal total, not damage",
       with({hit(100, 101, kClericSkill, 300).multi(1, 200).at(1002)}),
       R"(revision 2
target 300 total=50 first=1000 last=1000 seq=1
  actor 100 damage=50 last=1000 class=0 party_heal=500
    skill 11010000 direct hits=1 damage=50 min=50 max=50 times=1000
target 301 total=60 first=1001 last=1001 seq=2
  actor 101 damage=60 last=1001 class=5
    skill 17010000 direct hits=1 damage=60 min=60 max=60 times=1001
players 100 101
classes 100=0 101=5
heal 100 skill=17010000 sum=500 count=1
hit_by_players 300 301
events_since_roster 2
)",
       {}},
      {"a heal by a player without rows only adds to the heal totals",
       with({hit(102, 300, kGladiatorSkill, 5).at(1002),
             call([](DataStorage& s) { s.reset_combat_data(); }),
             hit(100, 102, 3100000, 5).at(1003), hit(102, 100, 3100000, 70).at(1004)}),
       // 100's hit on 102 counted while 102 was no player; 102's own player skill then
       // took that row off it, target and all.
       R"(revision 4
players 100 102
heal 102 skill=3100000 sum=70 count=1
hit_by_players 102
events_since_roster 4
)",
       {}},
      {"add_heal of a low id waits for the id to be remembered",
       {call([](DataStorage& s) {
         // Refused, since 42 is below 100 and not remembered yet. The amount is dropped rather
         // than kept for later: the final sum is 111, not 211.
         s.add_heal(42, 7, 100, false);
         // Regeneration has a total of its own under the same entity and skill, so this 30 is not
         // mixed with the 5 added at the end.
         s.add_heal(100, 7, 30, true);
         // An amount of 0 is refused and does not raise the count: the regeneration line still
         // says count=1.
         s.add_heal(100, 7, 0, true);
         // Entity ids of 0 and below are refused, whatever the amount.
         s.add_heal(0, 7, 30, true);
         s.add_heal(-3, 7, 30, true);
         s.remember_low_entity_id(42);
         // From here on 42 is accepted: 100 + 11 gives sum=111 with count=2.
         s.add_heal(42, 7, 100, false);
         s.add_heal(42, 7, 11, false);
         // Id 100 is not a low id, so it needs no remembering first.
         s.add_heal(100, 7, 5, false);
       })},
       R"(revision 0
heal 42 skill=7 sum=111 count=2
heal 100 skill=7 sum=5 count=1
heal 100 skill=7 regen sum=30 count=1
low_ids 42
)",
       {}},
  });
}

// The first hit on a boss drops the targets gathered before it and sets boss_segment_active. While
// that flag is set, a hit on another boss drops nothing; clearing the segment unsets it.
TEST(DamageIngestScenarios, BossAutoResetOncePerSegment) {
  // Shared by the first two scenarios, so the boss hit must carry seq=3 in both: in the first it
  // is the third hit, in the second the step sets the number by hand.
  const std::string boss_rows = R"(target 301 total=20 first=1002 last=1002 seq=3
  actor 100 damage=20 last=1002 class=0
    skill 11010000 direct hits=1 damage=20 min=20 max=20 times=1002
)";
  // This reset is narrower than clear_combat_segment: the HP of 300 and the hit_by_players ids
  // survive it, though the rows of 300 and 302 go. The revision keeps counting the dropped hits,
  // so four hits give 4 with two targets left. In the third scenario the explicit clear unsets the
  // flag, and the log line therefore comes twice.
  testing::expect_store_scenarios({
      {"first boss hit clears the trash; a second boss does not",
       {call([](DataStorage& s) {
          s.add_boss_entity(301);
          // A second boss, so that the hit at 1003 would clear the rows of 301 if the flag did not
          // hold it back.
          s.add_boss_entity(303);
          // A first reading sets the maximum as well, which is why the dump shows max=900 and
          // current=900.
          s.update_hp(300, 900);
          s.mark_killed(300);
        }),
        hit(100, 300, kGladiatorSkill, 10).at(1000), hit(100, 302, kGladiatorSkill, 10).at(1001),
        hit(100, 301, kGladiatorSkill, 20).at(1002), hit(100, 303, kGladiatorSkill, 30).at(1003)},
       "revision 4\n" + boss_rows + R"(target 303 total=30 first=1003 last=1003 seq=4
  actor 100 damage=30 last=1003 class=0
    skill 11010000 direct hits=1 damage=30 min=30 max=30 times=1003
players 100
classes 100=0
hp 300 max=900 current=900
bosses 301 303
hit_by_players 300 301 302 303
events_since_roster 4
boss_segment_active
)",
       {"INFO Boss encounter auto-reset: boss entity 301 hit, clearing trash segment"}},
      {"a boss as the first target resets nothing",
       {call([](DataStorage& s) { s.add_boss_entity(301); }),
        hit(100, 301, kGladiatorSkill, 20).at(1002).seq(3)},
       "revision 1\n" + boss_rows + R"(players 100
classes 100=0
bosses 301
hit_by_players 301
events_since_roster 1
boss_segment_active
)",
       {}},
      {"after a segment reset the next boss hit resets again",
       {call([](DataStorage& s) { s.add_boss_entity(301); }),
        hit(100, 300, kGladiatorSkill, 10).at(1000), hit(100, 301, kGladiatorSkill, 20).at(1001),
        call([](DataStorage& s) { s.clear_combat_segment(); }),
        hit(100, 300, kGladiatorSkill, 10).at(1001), hit(100, 301, kGladiatorSkill, 20).at(1002)},
       "revision 4\n" + std::string(R"(target 301 total=20 first=1002 last=1002 seq=4
  actor 100 damage=20 last=1002 class=0
    skill 11010000 direct hits=1 damage=20 min=20 max=20 times=1002
players 100
classes 100=0
bosses 301
hit_by_players 300 301
events_since_roster 4
boss_segment_active
)"),
       {"INFO Boss encounter auto-reset: boss entity 301 hit, clearing trash segment",
        "INFO Boss encounter auto-reset: boss entity 301 hit, clearing trash segment"}},
  });
}

// Damage over time on a training dummy is held back, per target and actor, until that actor lands
// a direct hit on it. Until then it makes no rows, though its actors already count as players.
TEST(DamageIngestScenarios, TrainingDummyHoldsDamageOverTime) {
  // Goes first in the step list, because 302 has to be a dummy by the time the ticks arrive.
  const StoreStep dummy = call([](DataStorage& s) { s.add_dummy_entity(302); });
  // The tick of 101 sits between those of 100, so the held lists must be split by actor while
  // keeping the arrival numbers: 1, 2 and 4 for 100, and 3 for 101.
  const std::vector<StoreStep> three_dots = {dummy,
                                             hit(100, 302, kGladiatorSkill, 10).dot().at(1000),
                                             hit(100, 302, kGladiatorSkill, 11).dot().at(1001),
                                             hit(101, 302, kGladiatorSkill, 50).dot().at(1001),
                                             hit(100, 302, kGladiatorSkill, 12).dot().at(1002)};
  // Works on a copy of the held ticks, so both scenarios begin with the same four.
  auto then = [&](std::vector<StoreStep> more) {
    std::vector<StoreStep> steps = three_dots;
    steps.insert(steps.end(), more.begin(), more.end());
    return steps;
  };
  // The direct hit of 100 releases 10 + 11 + 12 = 33 into a separate dot row, and with its own 100
  // the total is 133. The released ticks keep their times, so first=1000 although the direct hit
  // came at 1005. They do not count as events of their own: revision and events_since_roster are
  // both 1. The tick of 101 stays held, because 101 has not hit directly.
  testing::expect_store_scenarios({
      {"held damage over time counts for nothing yet",
       then({}),
       R"(revision 0
held_dot target=302 actor=100 1@1000:10 2@1001:11 4@1002:12
held_dot target=302 actor=101 3@1001:50
players 100 101
classes 100=0 101=0
dummies 302
hit_by_players 302
)",
       {}},
      {"the actor's next direct hit counts the held events with their own times",
       then({hit(100, 302, kGladiatorSkill, 100).at(1005)}),
       R"(revision 1
target 302 total=133 first=1000 last=1005 seq=5
  actor 100 damage=133 last=1005 class=0
    skill 11010000 direct hits=1 damage=100 min=100 max=100 times=1005
    skill 11010000 dot hits=3 damage=33 min=10 max=12 times=1000,1001,1002
held_dot target=302 actor=101 3@1001:50
players 100 101
classes 100=0 101=0
dummies 302
hit_by_players 302
events_since_roster 1
)",
       {}},
  });
}

// The idle gap is measured on the times of the hits, from the target's last hit to the new one.
// More than 30000 ms starts the target afresh.
TEST(DamageIngestScenarios, IdleRestartAfterMoreThan30Seconds) {
  // Expected when the gap is exactly 31000 - 1000 = 30000 ms, the longest that still continues the
  // segment: 500 and 200 share one row.
  const std::string second_hit = R"(revision 2
target 300 total=700 first=1000 last=31000 seq=2
  actor 100 damage=700 last=31000 class=0
    skill 11010000 direct hits=2 damage=700 min=200 max=500 times=1000,31000
players 100
classes 100=0
hit_by_players 300
events_since_roster 2
)";
  // One millisecond more drops the whole target, including the row of 101, who did not take part
  // in the new hit; both ids remain players. A hit with an earlier time never looks idle: it moves
  // first back to 4000, leaves last at 5000, and its time is appended in arrival order, giving
  // times=5000,4000.
  testing::expect_store_scenarios({
      {"30 000 ms apart: the same segment",
       {hit(100, 300, kGladiatorSkill, 500).at(1000),
        hit(100, 300, kGladiatorSkill, 200).at(31000)},
       second_hit,
       {}},
      {"30 001 ms apart: the target starts again from this hit",
       {hit(100, 300, kGladiatorSkill, 500).at(1000), hit(101, 300, kGladiatorSkill, 1).at(1000),
        hit(100, 300, kGladiatorSkill, 200).at(31001)},
       R"(revision 3
target 300 total=200 first=31001 last=31001 seq=3
  actor 100 damage=200 last=31001 class=0
    skill 11010000 direct hits=1 damage=200 min=200 max=200 times=31001
players 100 101
classes 100=0 101=0
hit_by_players 300
events_since_roster 3
)",
       {"INFO Idle reset: target 300 — gap 30001ms"}},
      {"an earlier hit widens the segment backwards",
       {hit(100, 300, kGladiatorSkill, 500).at(5000), hit(100, 300, kGladiatorSkill, 1).at(4000)},
       R"(revision 2
target 300 total=501 first=4000 last=5000 seq=2
  actor 100 damage=501 last=5000 class=0
    skill 11010000 direct hits=2 damage=501 min=1 max=500 times=5000,4000
players 100
classes 100=0
hit_by_players 300
events_since_roster 2
)",
       {}},
  });
}

// Follows a single skill row through its counters, its limits and the class it reports.
TEST(DamageIngestScenarios, SkillRowCounters) {
  // In the first scenario the multi-hit amount joins the damage, 1000 + 400 + 300 + 700 = 2400,
  // but not the maximum, which stays 1000; regen=50 stays out of the damage, and multi(0, 0) does
  // not raise multi_count. Specialisations are positions from 0, so 1 and 4 print as 01001. In the
  // second, the codes give eight different counts from 1 to 8, so two swapped counters would show.
  // Repeats within one hit count once: code 1 comes twice in the second hit, yet crit is 2 after
  // two hits.
  testing::expect_store_scenarios({
      {"hit types, multi-hits, regeneration and specialisations",
       {hit(100, 300, kGladiatorSkill, 1000).flags({2, 8, 1}).multi(2, 400).at(1000),
        hit(100, 300, kGladiatorSkill, 300)
            .flags({0, 0, 5, 3, 4, 9})
            .regen(50)
            .spec(1)
            .spec(4)
            .at(1001),
        hit(100, 300, kGladiatorSkill, 700).multi(0, 0).at(1002)},
       R"(revision 3
target 300 total=2400 first=1000 last=1002 seq=3
  actor 100 damage=2400 last=1002 class=0 regen=50
    skill 11010000 direct hits=3 damage=2400 min=300 max=1000 crit=1 back=1 frontal=1 parry=1 perfect=1 double=1 smite=1 powershard=1 multi_count=1 multi_damage=400 multi_hits=2 regen=50 specs=01001 times=1000,1001,1002
players 100
classes 100=0
hit_by_players 300
events_since_roster 3
)",
       {}},
      {"each hit-type code feeds its own counter, once per hit; other codes feed none",
       {hit(100, 300, kGladiatorSkill, 10).flags({0, 1, 2, 3, 4, 5, 8, 9, 6, 7}).at(1000),
        hit(100, 300, kGladiatorSkill, 10).flags({1, 1, 2, 3, 4, 5, 8, 9, 10}).at(1001),
        hit(100, 300, kGladiatorSkill, 10).flags({2, 3, 4, 5, 8, 9, 15, 31}).at(1002),
        hit(100, 300, kGladiatorSkill, 10).flags({3, 4, 5, 8, 9, 32, 200}).at(1003),
        hit(100, 300, kGladiatorSkill, 10).flags({4, 5, 8, 9, 4}).at(1004),
        hit(100, 300, kGladiatorSkill, 10).flags({5, 8, 9}).at(1005),
        hit(100, 300, kGladiatorSkill, 10).flags({8, 9}).at(1006),
        hit(100, 300, kGladiatorSkill, 10).flags({9}).at(1007)},
       R"(revision 8
target 300 total=80 first=1000 last=1007 seq=8
  actor 100 damage=80 last=1007 class=0
    skill 11010000 direct hits=8 damage=80 min=10 max=10 crit=2 back=1 frontal=6 parry=3 perfect=4 double=5 smite=8 powershard=7 times=1000,1001,1002,1003,1004,1005,1006,1007
players 100
classes 100=0
hit_by_players 300
events_since_roster 8
)",
       {}},
      {"32-bit skill sums saturate while 64-bit totals do not",
       {hit(100, 300, kGladiatorSkill, 2000000000).at(1000),
        hit(100, 300, kGladiatorSkill, 2000000000).at(1001)},
       R"(revision 2
target 300 total=4000000000 first=1000 last=1001 seq=2
  actor 100 damage=4000000000 last=1001 class=0
    skill 11010000 direct hits=2 damage=2147483647 min=2000000000 max=2000000000 times=1000,1001
players 100
classes 100=0
hit_by_players 300
events_since_roster 2
)",
       {}},
      {"the first inferred class stays; rows take their own",
       {hit(100, 300, 3000000, 5).at(1000), hit(100, 300, kClericSkill, 5).at(1001),
        hit(100, 301, kGladiatorSkill, 5).at(1002)},
       R"(revision 3
target 300 total=10 first=1000 last=1001 seq=2
  actor 100 damage=10 last=1001 class=5
    skill 3000000 direct hits=1 damage=5 min=5 max=5 times=1000
    skill 17010000 direct hits=1 damage=5 min=5 max=5 times=1001
target 301 total=5 first=1002 last=1002 seq=3
  actor 100 damage=5 last=1002 class=0
    skill 11010000 direct hits=1 damage=5 min=5 max=5 times=1002
players 100
classes 100=5
hit_by_players 300 301
events_since_roster 3
)",
       {}},
      {"noted actor values keep at most 16 per entity",
       {call([](DataStorage& s) {
         // Twenty different values are offered. The first sixteen, 1000 to 1015, stay and the
         // later four are refused; older ones are not pushed out.
         for (std::int32_t v = 1000; v < 1020; ++v) s.note_actor_value(5, v);
         // Already noted, so it changes nothing even with the set full.
         s.note_actor_value(5, 1000);
         // Entity 0 gets no entry, and neither does a value of 0 in the next call.
         s.note_actor_value(0, 1500);
         s.note_actor_value(6, 0);
       })},
       R"(revision 0
actor_values 5 1000 1001 1002 1003 1004 1005 1006 1007 1008 1009 1010 1011 1012 1013 1014 1015
)",
       {}},
  });
}

// Names from the party list are matched to entities on each 64th counted event, after which the
// counter starts again from 0.
TEST(DamageIngestScenarios, RosterResolutionEvery64Events) {
  // Two rows that differ beyond their names, so there is a real choice: the hits of 100 give it
  // class 0, and the expected match is Alpha.
  const StoreStep roster = call([](DataStorage& s) {
    s.update_party(
        {PartyRow{"Alpha", 0, 0, 50, 0, 1001, 1, 0}, PartyRow{"Beta", 0, 0, 50, 0, 1001, 2, 5}},
        true);
  });
  // One damage-over-time event on a dummy. It is held, so it must not move the event counter.
  const StoreStep dummy_dot = call([](DataStorage& s) {
    s.add_dummy_entity(302);
    DamageEvent dot;
    dot.actor_id = 100;
    dot.target_id = 302;
    dot.skill_code = kGladiatorSkill;
    dot.is_dot = true;
    s.ingest_damage_event(dot);
  });
  // Runs the steps on a new store and returns the name of 100 with the counter. The roster goes in
  // before the hits, as it must be there when the 64th event arrives.
  auto names_after = [&](std::size_t n, bool with_ignored) {
    std::vector<StoreStep> steps = {roster, at(5000)};
    if (with_ignored) {
      // Two events that must not count, put before the hits. If either did, the 63 hits after them
      // would reach 64: the name would be set and the counter would be 0.
      steps.push_back(dummy_dot);
      steps.push_back(mob(300));
      steps.push_back(hit(300, 100, kMonsterSkill, 5).at(1000));
    }
    steps.push_back(hits(n, 100, 301, kGladiatorSkill, 1, 1000));
    // The store is created here, not by the scenario helper, because the name and the counter are
    // read from it after the steps.
    auto store = new_data_storage();
    testing::run_store_scenario_on(*store, steps);
    return std::make_pair(store->get_nickname(100),
                          testing::read_state(*store, [](const detail::StoreState& s) {
                            return s.events_since_roster;
                          }));
  };
  struct Case {
    const char* name;
    std::size_t hits;
    bool with_ignored;
    std::optional<std::string> nickname;
    std::uint32_t counter;
  };
  // The cases sit on both sides of the limit. At 64 the name appears and the counter is back at 0;
  // at 65 it reads 1, so the counting began again at once.
  const Case cases[] = {
      {"63 events", 63, false, std::nullopt, 63},
      {"64 events", 64, false, "Alpha", 0},
      {"65 events", 65, false, "Alpha", 1},
      {"held DOT and damage taken do not count", 63, true, std::nullopt, 63},
  };
  for (const Case& c : cases) {
    auto [nickname, counter] = names_after(c.hits, c.with_ignored);
    EXPECT_EQ(nickname, c.nickname) << c.name;
    EXPECT_EQ(counter, c.counter) << c.name;
  }
}

// A zone change is accepted once at least 1500 ms have passed since the last event: a check at
// 11499 does nothing, one at 11500 resets.
TEST(DamageIngestScenarios, ZoneChangeCountsFromTheLastEvent) {
  struct Case {
    std::int64_t after_last_event;
    bool resets;
  };
  for (const Case& c : {Case{1499, false}, Case{1500, true}}) {
    auto store = new_data_storage();
    // The hit has no time of its own and takes the clock, 10000. The clock is then moved on before
    // the check runs inside the same scenario.
    const auto result = testing::run_store_scenario_on(
        *store, {at(10'000), hit(100, 300, kGladiatorSkill, 5), at(10'000 + c.after_last_event),
                 call([&](DataStorage& s) { EXPECT_EQ(s.check_zone_change(), c.resets); })});
    // The reset leaves the time of the last event alone.
    EXPECT_EQ(store->last_event_ms(), 10'000);
    // The target is there exactly when no reset happened, and the pending reset flag is the
    // opposite.
    EXPECT_EQ(store->is_target(300), !c.resets) << c.after_last_event;
    EXPECT_EQ(store->segment_reset(), c.resets) << c.after_last_event;
  }
}

TEST(DamageIngestScenarios, PendingNameAppliedOnFirstDamage) {
  // Damage applies a parked name only to an entity without a name. In the second scenario 'Known'
  // is already set, so the hit neither replaces it nor removes the parked entry.
  testing::expect_store_scenarios({
      {"a parked name waits for the entity's first accumulated hit",
       {call([](DataStorage& s) { s.park_pending_nickname(100, "Waiting"); }),
        hit(100, 300, kGladiatorSkill, 5).at(1000)},
       R"(revision 1
target 300 total=5 first=1000 last=1000 seq=1
  actor 100 damage=5 last=1000 class=0
    skill 11010000 direct hits=1 damage=5 min=5 max=5 times=1000
players 100
classes 100=0
nickname 100 'Waiting'
hit_by_players 300
events_since_roster 1
)",
       {"TRACE Nickname: setting 'Waiting' for 100"}},
      {"a parked name of an entity that got a name meanwhile stays parked",
       {call([](DataStorage& s) {
          s.park_pending_nickname(100, "Waiting");
          s.set_authoritative_nickname(100, "Known");
          // Changes nothing: the dump still shows 'Waiting' as the parked name. Having a name
          // already does not clear the entry parked before it.
          s.park_pending_nickname(100, "Ignored");
        }),
        hit(100, 300, kGladiatorSkill, 5).at(1000)},
       R"(revision 1
target 300 total=5 first=1000 last=1000 seq=1
  actor 100 damage=5 last=1000 class=0
    skill 11010000 direct hits=1 damage=5 min=5 max=5 times=1000
players 100
classes 100=0
nickname 100 'Known' authoritative
pending 100 'Waiting'
hit_by_players 300
events_since_roster 1
)",
       {"TRACE Nickname: setting 'Known' for 100 (forced)"}},
  });
}

}  // namespace
}  // namespace korvane::store
