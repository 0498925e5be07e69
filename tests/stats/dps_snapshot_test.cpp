/*
 * Checks how compute_dps_snapshot turns stored hits into a header and damage rows: it picks
 * targets by mode, folds summons and same-named entities together, derives time, rate and share,
 * fills in jobs, and decides when cached or kept rows are returned. Tests lay out a DpsWorld by
 * writing store state directly and mostly go through snapshot_in, which sets the mode before
 * computing. Those writes do not raise the store's revision, so a second compute in the same world
 * answers from the cache unless a changed mode or identity, or a reset, forces a new one.
 */
#include "stats/dps_snapshot.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/replay_clock.h"
#include "stats/dps_world.h"

namespace korvane::stats {
namespace {

using records::DpsSnapshot;
using records::MeterRow;
using testing::DpsWorld;

// Class indexes as the rows store them, with the job texts expected for them below. 0 is a real
// class, so a row without a class needs store::kClassNone.
constexpr std::uint8_t kGladiatorClass = 0;
constexpr std::uint8_t kSorcererClass = 4;
const std::string kGladiator = "검성";
const std::string kSorcerer = "마도성";

// Holds both forms of entry: a bare string gives only a name, an object can add isBoss or isDummy.
// bossTargets and trainTargets choose their targets by these flags.
constexpr std::string_view kNpcs = R"({
  "2000001": "Test Golem",
  "2000002": { "name": "Test Overlord", "isBoss": true },
  "2000003": { "name": "Test Warden", "isBoss": true },
  "2000007": { "name": "Test Target Post", "isDummy": true }
})";

// Safe to repeat with the same mode, which keeps the cache; a different mode makes the compute
// start afresh.
DpsSnapshot snapshot_in(DpsWorld& w, std::string_view mode) {
  select_target_mode(w.calc, mode);
  return compute_dps_snapshot(w.calc);
}

std::int32_t store_current_target(const DpsWorld& w) {
  return w.store->current_target_id();
}

TEST(DpsSnapshot, EmptySnapshot) {
  const DpsSnapshot empty = empty_dps_snapshot();
  EXPECT_TRUE(empty.map.empty());
  EXPECT_EQ(empty.target_mode, "bossTargets");
  // -1 means that the HP is not known, which leaves 0 free to mean a killed target.
  EXPECT_EQ(empty.target_current_hp, -1);
  EXPECT_EQ(empty.target_max_hp, 0);
  EXPECT_FALSE(empty.local_player_id);
  // The whole text is compared, so key order counts too, and an absent local player id must be
  // written as null.
  EXPECT_EQ(records::to_compact_json(empty),
            R"({"map":{},"targetName":"","targetMode":"bossTargets","targetId":0,"battleTime":0,)"
            R"("localPlayerId":null,"targetMaxHp":0,"targetTotalDamage":0,"targetCurrentHp":-1,)"
            R"("dungeonId":0})");
}

TEST(DpsSnapshot, BattleTimeAndDps) {
  struct Case {
    std::int64_t first_ms;
    std::int64_t last_ms;
    std::int64_t battle_time;
    double dps;
  };
  // 6 000 damage; under 1 001 ms the fight counts as one second.
  const Case cases[] = {
      {1000, 1500, 500, 6000},  {1000, 3000, 2000, 3000},
      {1000, 2000, 1000, 6000}, {1000, 2001, 1001, 6000.0 / 1001 * 1000},
      {1000, 1000, 0, 6000},    {5000, 1000, 0, 6000},  // last before first: no negative time
  };
  // The floor applies to the divisor only: 500 ms gives a rate of 6 000, not 12 000, while
  // battle_time still reports 500. At 2 000 ms the real time is used and the rate is 3 000.
  for (const Case& c : cases) {
    DpsWorld w;
    w.target(100, c.first_ms, c.last_ms, {{.actor = 10, .damage = 6000, .class_index = 0}})
        .name(10, "Kim");
    const DpsSnapshot s = snapshot_in(w, "mostDamage");
    EXPECT_EQ(s.battle_time, c.battle_time) << c.first_ms << ".." << c.last_ms;
    ASSERT_EQ(s.map.count(10), 1u);
    EXPECT_DOUBLE_EQ(s.map.at(10).dps, c.dps) << c.first_ms << ".." << c.last_ms;
    EXPECT_DOUBLE_EQ(s.map.at(10).amount, 6000);
    EXPECT_EQ(s.target_total_damage, 6000);
  }
}

TEST(DpsSnapshot, SeveralTargetsLastAsLongAsTheLongest) {
  DpsWorld w;
  // Target 100 lasts 10 000 ms and target 200 lasts 4 000 ms. The time is the longest single span,
  // not their sum and not the 503 000 ms between the first and the last hit, so 150 damage over 10
  // s gives a rate of 15.
  w.target(100, 1'000, 11'000, {{.actor = 10, .damage = 100, .class_index = 0}})
      .target(200, 500'000, 504'000, {{.actor = 10, .damage = 50, .class_index = 0}})
      .name(10, "Kim");
  const DpsSnapshot s = snapshot_in(w, "allTargets");
  EXPECT_EQ(s.target_name, "All Targets");
  EXPECT_EQ(s.target_id, 0);
  EXPECT_EQ(s.battle_time, 10'000);
  EXPECT_DOUBLE_EQ(s.map.at(10).amount, 150);
  EXPECT_DOUBLE_EQ(s.map.at(10).dps, 15);
  EXPECT_EQ(s.target_max_hp, 0);
  EXPECT_EQ(s.target_current_hp, -1);
}

TEST(DpsSnapshot, DamageShare) {
  struct Case {
    const char* name;
    std::vector<testing::RowSpec> rows;
    std::map<std::int32_t, double> shares;
  };
  const std::vector<Case> cases = {
      {"300 of 1 200 is 25 %",
       {{.actor = 1, .damage = 300, .class_index = 0},
        {.actor = 2, .damage = 900, .class_index = 1}},
       {{1, 25}, {2, 75}}},
      {"no damage at all divides by nothing",
       {{.actor = 1, .damage = 0, .class_index = 0}, {.actor = 2, .damage = 0, .class_index = 1}},
       {{1, 0}, {2, 0}}},
  };
  for (const Case& c : cases) {
    DpsWorld w;
    w.target(100, 0, 5000, c.rows).name(1, "Kim").name(2, "Lee");
    const DpsSnapshot s = snapshot_in(w, "mostDamage");
    std::map<std::int32_t, double> shares;
    for (const auto& [key, row] : s.map) shares[key] = row.damage_contribution;
    // Comparing doubles exactly works here because 25, 75 and 0 have no rounding error. A NaN from
    // 0 / 0 would fail, since it equals nothing.
    EXPECT_EQ(shares, c.shares) << c.name;
  }
}

TEST(DpsSnapshot, KilledBossShowsFullHpDealt) {
  DpsWorld w;
  w.npc_json(kNpcs)
      .target(100, 0, 60'000, {{.actor = 10, .damage = 4'900'000, .class_index = 0}})
      .name(10, "Kim")
      .mob(100, 2000002)
      .hp(100, 5'000'000, 100'000)
      .killed(100);
  const DpsSnapshot s = snapshot_in(w, "bossTargets");
  EXPECT_EQ(s.target_id, 100);
  EXPECT_EQ(s.target_name, "Test Overlord");
  EXPECT_EQ(s.target_max_hp, 5'000'000);
  // For a killed target the total is its max HP, not the 4 900 000 recorded, and the current HP is
  // 0 although 100 000 is stored. The rows keep their recorded amounts, so they need not add up to
  // the total.
  EXPECT_EQ(s.target_total_damage, 5'000'000);
  EXPECT_EQ(s.target_current_hp, 0);
  EXPECT_DOUBLE_EQ(s.map.at(10).amount, 4'900'000);
}

TEST(DpsSnapshot, LivingTargetShowsItsHp) {
  DpsWorld w;
  w.target(100, 0, 1000, {{.actor = 10, .damage = 900, .class_index = 0}})
      .name(10, "Kim")
      .hp(100, 5000, 4100);
  const DpsSnapshot s = snapshot_in(w, "mostDamage");
  EXPECT_EQ(s.target_max_hp, 5000);
  EXPECT_EQ(s.target_current_hp, 4100);
  EXPECT_EQ(s.target_total_damage, 900);
  EXPECT_EQ(s.target_name, "") << "no mob code";
}

// Targets: 100 a boss hit last at 5 000, 101 another boss hit last at 9 000, 200 a plain mob
// with the most damage, 300 a dummy hit most recently, 400 a mob only others hit.
struct ModeCase {
  const char* name;
  std::string mode;
  // Runs on a fresh world before the mode is selected.
  std::function<void(DpsWorld&)> setup;
  std::int32_t target_id;
  std::string target_name;
  // In ascending order, as they are compared with a walk over the snapshot's map.
  std::vector<std::int32_t> row_keys;
};

// Damage and recency are set against each other so that the modes have different winners: 400 has
// the most damage overall (9 000), 200 the most from Kim or Lee (5 000), 300 the latest hit (20
// 000). Leaving out the bosses sends bossTargets to its fallbacks. Changing a number here can
// change the expected target of several cases.
void lay_out_world(DpsWorld& w, bool with_bosses) {
  w.npc_json(kNpcs);
  if (with_bosses) {
    w.target(100, 0, 5'000, {{.actor = 10, .damage = 100, .class_index = 0}}).mob(100, 2000002);
    w.target(101, 0, 9'000, {{.actor = 11, .damage = 100, .class_index = 0}}).mob(101, 2000003);
  }
  w.target(200, 0, 8'000, {{.actor = 10, .damage = 5000, .class_index = 0}}).mob(200, 2000001);
  w.target(300, 0, 20'000, {{.actor = 11, .damage = 50, .class_index = 0}}).mob(300, 2000007);
  w.target(400, 0, 7'000, {{.actor = 77, .damage = 9000, .class_index = 0}}).mob(400, 2000001);
  w.name(10, "Kim").name(11, "Lee").name(77, "Stranger");
}

TEST(DpsSnapshot, TargetSelectionByMode) {
  const std::vector<ModeCase> cases = {
      {"mostDamage",
       "mostDamage",
       [](DpsWorld& w) { lay_out_world(w, true); },
       400,
       "Test Golem",
       {77}},
      {"mostRecent",
       "mostRecent",
       [](DpsWorld& w) { lay_out_world(w, true); },
       300,
       "Test Target Post",
       {11}},
      {"lastHitByMe while unidentified is mostRecent",
       "lastHitByMe",
       [](DpsWorld& w) { lay_out_world(w, true); },
       300,
       "Test Target Post",
       {11}},
      {"lastHitByMe: the target the user hit last",
       "lastHitByMe",
       [](DpsWorld& w) {
         // Kim hit 100 last at 5 000 and 200 at 8 000, so 200 wins; 300 was hit later, but by Lee.
         lay_out_world(w, true);
         w.identity(10);
       },
       200,
       "Test Golem",
       {10}},
      {"lastHitByMe: the user's summon counts as the user",
       "lastHitByMe",
       [](DpsWorld& w) {
         lay_out_world(w, true);
         // 501 resolves to its owner 10, so its hit at 30 000 beats Kim's own at 8 000, and the
         // row is filed under 10. Target 500 has no mob code and therefore no name.
         w.identity(10).own(501, 10);
         w.target(500, 0, 30'000, {{.actor = 501, .damage = 1, .class_index = 0}});
       },
       500,
       "",
       {10}},
      {"lastHitByMe: no own hit selects nothing",
       "lastHitByMe",
       [](DpsWorld& w) {
         lay_out_world(w, true);
         // An identified user without hits gets no target; the fallback to the most recent one is
         // for an unidentified user only.
         w.identity(999);
       },
       0,
       "",
       {}},
      {"bossTargets: the boss hit last",
       "bossTargets",
       [](DpsWorld& w) { lay_out_world(w, true); },
       101,
       "Test Warden",
       {11}},
      {"bossTargets without bosses inside a dungeon: nothing",
       "bossTargets",
       [](DpsWorld& w) {
         lay_out_world(w, false);
         // A dungeon id other than 0 switches the open-world fallback off, even though targets
         // with damage are there.
         w.dungeon(1);
       },
       0,
       "",
       {}},
      {"bossTargets in the open world, unidentified: most damage of anyone",
       "bossTargets",
       [](DpsWorld& w) { lay_out_world(w, false); },
       400,
       "Test Golem",
       {77}},
      {"bossTargets in the open world: most damage hit by the user's party",
       "bossTargets",
       [](DpsWorld& w) {
         lay_out_world(w, false);
         // Lee is the user and Kim counts through the roster, by name. That leaves 200 with 5 000
         // and 300 with 50 to choose from; 400 has more damage, but only a stranger hit it.
         w.identity(11).member("Kim", 0, 0, 0);
       },
       200,
       "Test Golem",
       {10}},
      {"bossTargets in the open world: the user alone",
       "bossTargets",
       [](DpsWorld& w) {
         lay_out_world(w, false);
         // Without the roster row Kim is no longer in the party, so 300 wins with just 50 damage,
         // being the only target Lee hit.
         w.identity(11);
       },
       300,
       "Test Target Post",
       {11}},
      {"bossTargets: dungeon id 0 is the open world",
       "bossTargets",
       [](DpsWorld& w) {
         lay_out_world(w, false);
         w.dungeon(0).identity(10);
       },
       200,
       "Test Golem",
       {10}},
      {"allTargets",
       "allTargets",
       [](DpsWorld& w) { lay_out_world(w, true); },
       0,
       "All Targets",
       {10, 11, 77}},
      {"trainTargets: training dummies only",
       "trainTargets",
       [](DpsWorld& w) { lay_out_world(w, true); },
       0,
       "Train",
       {11}},
      {"no targets at all", "mostDamage", [](DpsWorld&) {}, 0, "", {}},
  };
  for (const ModeCase& c : cases) {
    DpsWorld w;
    c.setup(w);
    const DpsSnapshot s = snapshot_in(w, c.mode);
    EXPECT_EQ(s.target_id, c.target_id) << c.name;
    EXPECT_EQ(s.target_name, c.target_name) << c.name;
    // The snapshot carries the mode's own name, so the expected text goes through the parser and
    // back.
    EXPECT_EQ(s.target_mode, std::string(target_mode_name(parse_target_mode(c.mode)))) << c.name;
    std::vector<std::int32_t> keys;
    for (const auto& entry : s.map) keys.push_back(entry.first);
    EXPECT_EQ(keys, c.row_keys) << c.name;
    // The selection is kept in three places that must agree: the snapshot, the calculator and the
    // store. When several targets or none are shown, it is 0 in all three.
    EXPECT_EQ(w.calc.current_target, c.target_id) << c.name;
    EXPECT_EQ(store_current_target(w), c.target_id) << c.name;
  }
}

TEST(DpsSnapshot, TrainTargetsHeader) {
  DpsWorld w;
  lay_out_world(w, false);
  // HP is set on the dummy so that the 0 and -1 below show the combined header ignoring it.
  w.hp(300, 1000, 900);
  const DpsSnapshot s = snapshot_in(w, "trainTargets");
  EXPECT_EQ(s.target_name, "Train");
  EXPECT_EQ(s.target_id, 0);
  EXPECT_EQ(s.target_max_hp, 0);
  EXPECT_EQ(s.target_current_hp, -1);
  // Only the dummy's 50 counts; the 5 000 and 9 000 dealt to the plain mobs stay out.
  EXPECT_EQ(s.target_total_damage, 50);
}

TEST(DpsSnapshot, RowsByNameWithSummonsFolded) {
  DpsWorld w;
  // 501 has no class and folds into its owner 10, making 140. Entity 12 bears the same name as 10,
  // so its 60 joins that row for a total of 200.
  w.target(100, 0, 10'000,
           {{.actor = 10, .damage = 100, .class_index = kGladiatorClass},
            {.actor = 501, .damage = 40},
            {.actor = 12, .damage = 60, .class_index = kGladiatorClass},
            {.actor = 20, .damage = 5, .class_index = kSorcererClass}})
      .name(10, "Kim")
      .name(12, "Kim")
      .name(20, "Lee")
      .own(501, 10)
      .identity(12);
  const DpsSnapshot s = snapshot_in(w, "mostDamage");
  ASSERT_EQ(s.map.size(), 2u);
  // The user's entity files the shared row.
  ASSERT_EQ(s.map.count(12), 1u);
  EXPECT_DOUBLE_EQ(s.map.at(12).amount, 200);
  EXPECT_EQ(s.map.at(12).nickname, "Kim");
  EXPECT_EQ(s.map.at(12).job, kGladiator);
  EXPECT_EQ(s.local_player_id, 12);
  EXPECT_EQ(s.map.at(20).job, kSorcerer);
}

TEST(DpsSnapshot, RowsWithoutJob) {
  struct Case {
    const char* name;
    std::function<void(DpsWorld&)> setup;
    std::map<std::int32_t, std::string> jobs;
  };
  const std::vector<Case> cases = {
      {"a row without job disappears",
       [](DpsWorld& w) { w.name(10, "Kim").name(20, "Lee"); },
       {{20, kSorcerer}}},
      {"the user's own row stays as Unknown",
       [](DpsWorld& w) { w.name(10, "Kim").name(20, "Lee").identity(10); },
       {{10, "Unknown"}, {20, kSorcerer}}},
      {"the user's own row takes the remembered job",
       [](DpsWorld& w) {
         w.name(10, "Kim").name(20, "Lee").identity(10);
         // Remembered jobs are keyed by the lower-case name, so the nickname "Kim" finds this
         // entry.
         w.calc.remembered_jobs["kim"] = "호법성";
       },
       {{10, "호법성"}, {20, kSorcerer}}},
      {"another player's row takes the remembered job from the start",
       [](DpsWorld& w) {
         w.name(10, "Kim").name(20, "Lee");
         w.calc.remembered_jobs["kim"] = "호법성";
       },
       {{10, "호법성"}, {20, kSorcerer}}},
  };
  for (const Case& c : cases) {
    DpsWorld w;
    // Actor 10 has no class, so whether its row stays depends on what setup adds: an identity or a
    // remembered job. Actor 20 has a class and serves as the control.
    w.target(
        100, 0, 1000,
        {{.actor = 10, .damage = 100}, {.actor = 20, .damage = 50, .class_index = kSorcererClass}});
    c.setup(w);
    const DpsSnapshot s = snapshot_in(w, "mostDamage");
    std::map<std::int32_t, std::string> jobs;
    for (const auto& [key, row] : s.map) jobs[key] = row.job;
    EXPECT_EQ(jobs, c.jobs) << c.name;
    // A removed row's damage still counts in the total.
    EXPECT_EQ(s.target_total_damage, 150) << c.name;
  }
}

TEST(DpsSnapshot, RemembersClassesOfNamedPlayers) {
  DpsWorld w;
  w.target(100, 0, 1000,
           {{.actor = 10, .damage = 100, .class_index = kSorcererClass},
            {.actor = 30, .damage = 10, .class_index = kGladiatorClass}})
      .name(10, "  Éva ");
  // The name is trimmed and lower-cased, beyond ASCII too, before it becomes a key: this one and
  // "ÉVA" below both give "éva". The compute is run for what it writes to remembered_jobs, so its
  // result is dropped.
  snapshot_in(w, "mostDamage");
  // "30" is an id fallback name and is never remembered.
  EXPECT_EQ(w.calc.remembered_jobs,
            (std::unordered_map<std::string, std::string>{{"éva", kSorcerer}}));

  // After a reset the name keeps its job; a remembered job wins over what the skills say.
  reset_calculator(w.calc);
  // A new entity id under the old name shows that the memory goes by name and not by id.
  w.target(200, 0, 1000, {{.actor = 11, .damage = 100, .class_index = kGladiatorClass}})
      .name(11, "ÉVA");
  // No mode is selected here, as the reset keeps mostDamage.
  const DpsSnapshot s = compute_dps_snapshot(w.calc);
  EXPECT_EQ(s.map.at(11).job, kSorcerer);
  EXPECT_EQ(w.calc.remembered_jobs.at("éva"), kSorcerer);
}

TEST(DpsSnapshot, CombatPowerFromThePartyRow) {
  DpsWorld w;
  // The roster is keyed by exact name, so "Kim" and "kim" are two rows. The power must come from
  // the one spelled like the nickname, not from its lower-case twin with 999.
  w.target(100, 0, 1000, {{.actor = 10, .damage = 100, .class_index = 0}})
      .name(10, "Kim")
      .member("Kim", 0, 0, 123'456, 0)
      .member("kim", 1, 0, 999, 0);
  const DpsSnapshot s = snapshot_in(w, "mostDamage");
  EXPECT_EQ(s.map.at(10).combat_power, 123'456);
}

TEST(DpsSnapshot, UnownedSummonMergesIntoItsOwner) {
  DpsWorld w;
  // 777 has neither a name nor an owner link, only the same class as the one named player here.
  // Its damage goes to that player: 100 + 60 = 160, over 2 s a rate of 80.
  w.target(100, 0, 2000,
           {{.actor = 10, .damage = 100, .class_index = kGladiatorClass},
            {.actor = 777, .damage = 60, .class_index = kGladiatorClass}})
      .name(10, "Kim");
  const DpsSnapshot s = snapshot_in(w, "mostDamage");
  ASSERT_EQ(s.map.size(), 1u);
  EXPECT_DOUBLE_EQ(s.map.at(10).amount, 160);
  EXPECT_DOUBLE_EQ(s.map.at(10).dps, 80);
  EXPECT_DOUBLE_EQ(s.map.at(10).damage_contribution, 100);
}

TEST(DpsSnapshot, ActorsWithoutRootAreLeftOut) {
  DpsWorld w;
  w.target(100, 0, 1000,
           {{.actor = 10, .damage = 100, .class_index = 0},
            {.actor = -4, .damage = 50, .class_index = 0},
            {.actor = 0, .damage = 20, .class_index = 0},
            {.actor = 5, .damage = 30, .class_index = 0}})
      .name(10, "Kim")
      .name(5, "Lee")
      .own(5, 0);
  // Owner 0 is no link, so 5 is its own root; ids <= 0 count nowhere.
  const DpsSnapshot s = snapshot_in(w, "mostDamage");
  std::vector<std::int32_t> keys;
  for (const auto& entry : s.map) keys.push_back(entry.first);
  EXPECT_EQ(keys, (std::vector<std::int32_t>{5, 10}));
  // The stored entry's total is 200, as target() adds up all its rows. The snapshot leaves out the
  // 50 and 20 of ids -4 and 0 and reports 100 + 30 = 130, which is also what the shares divide by.
  // Compare a row removed for lack of a job, whose damage stays in the total.
  EXPECT_EQ(s.target_total_damage, 130);
  EXPECT_DOUBLE_EQ(s.map.at(10).damage_contribution, 100.0 / 130 * 100);
}

TEST(DpsSnapshot, CacheServesUnchangedStores) {
  DpsWorld w;
  w.target(100, 0, 1000, {{.actor = 10, .damage = 100, .class_index = 0}}).name(10, "Kim");
  const DpsSnapshot first = snapshot_in(w, "mostDamage");
  ASSERT_EQ(first.map.at(10).nickname, "Kim");

  // A change the revision does not count: the cache answers.
  w.name(10, "Renamed");
  EXPECT_EQ(compute_dps_snapshot(w.calc), first);

  // The same mode again keeps the cache.
  EXPECT_EQ(snapshot_in(w, "mostDamage"), first);

  // A mode change recomputes.
  EXPECT_EQ(snapshot_in(w, "allTargets").map.at(10).nickname, "Renamed");

  // So does an identity change.
  w.name(10, "Again");
  w.identity(10);
  const DpsSnapshot identified = compute_dps_snapshot(w.calc);
  EXPECT_EQ(identified.map.at(10).nickname, "Again");
  EXPECT_EQ(identified.local_player_id, 10);
  w.name(10, "Third");
  // The identity is the same as at the last compute, so "Third" stays unseen until the identity
  // changes to 11.
  EXPECT_EQ(compute_dps_snapshot(w.calc), identified);
  w.identity(11);
  EXPECT_EQ(compute_dps_snapshot(w.calc).map.at(10).nickname, "Third");
}

TEST(DpsSnapshot, SegmentResetDropsCacheAndSavedTargets) {
  // Declared before the world, so the clock is in force while the store is built and used, and is
  // destroyed after it.
  base::ReplayClockScope clock(1'000'000);
  DpsWorld w;
  w.target(100, 0, 1000, {{.actor = 10, .damage = 100, .class_index = 0}}).name(10, "Kim");
  ASSERT_EQ(snapshot_in(w, "mostDamage").map.size(), 1u);
  w.calc.saved_targets.insert(100);

  // A zone change raises the store's segment_reset flag. The next compute takes the flag, drops
  // the cached snapshot and the saved targets, and so leaves no rows that could be kept for an
  // empty fight.
  ASSERT_TRUE(w.store->check_zone_change());
  const DpsSnapshot after = compute_dps_snapshot(w.calc);
  EXPECT_TRUE(after.map.empty()) << "the old rows went with the cache";
  EXPECT_EQ(after.target_id, 0);
  EXPECT_TRUE(w.calc.saved_targets.empty());
  EXPECT_FALSE(w.store->segment_reset()) << "the flag is taken once";
}

TEST(DpsSnapshot, KeptRowsBetweenFights) {
  DpsWorld w;
  w.npc_json(kNpcs);
  w.target(100, 0, 3000, {{.actor = 10, .damage = 900, .class_index = 0}})
      .name(10, "Kim")
      .mob(100, 2000001)
      .identity(10);
  const DpsSnapshot fight = snapshot_in(w, "mostRecent");
  ASSERT_EQ(fight.target_id, 100);

  // A new target without damage: the header moves on, the rows stay.
  w.target(200, 0, 9000, {}).mob(200, 2000002).hp(200, 800, 700);
  w.identity(11);  // forces the recomputation
  const DpsSnapshot kept = compute_dps_snapshot(w.calc);
  EXPECT_EQ(kept.target_id, 200);
  EXPECT_EQ(kept.target_name, "Test Overlord");
  EXPECT_EQ(kept.target_max_hp, 800);
  EXPECT_EQ(kept.target_current_hp, 700);
  // The total belongs to the new header, so it no longer matches the 900 damage in the kept rows.
  EXPECT_EQ(kept.target_total_damage, 0);
  EXPECT_EQ(kept.map, fight.map);
  EXPECT_EQ(kept.battle_time, fight.battle_time);
  EXPECT_EQ(kept.local_player_id, 10) << "kept from the last fight";
  ASSERT_TRUE(w.calc.cached_snapshot);
  // The new header is stored in the cache as well, not only in the returned snapshot.
  EXPECT_EQ(w.calc.cached_snapshot->target_id, 200);
}

TEST(DpsSnapshot, KeptRowsAreFinishedOnlyInTheCopy) {
  base::ReplayClockScope clock(2'000'000);
  DpsWorld w;
  w.target(100, 0, 3000, {{.actor = 10, .damage = 900, .class_index = 0}}).name(10, "Kim");
  ASSERT_EQ(snapshot_in(w, "mostRecent").map.size(), 1u);
  w.target(200, 0, 9000, {});
  // The roster's update time equals the pinned clock, so it is current when the snapshot is
  // computed.
  w.member("Lee", 2, 1, 50, 2'000'000);
  // Going from no identity to 5 forces the recomputation; without it the cached snapshot would
  // come back unchanged.
  w.identity(5);
  const DpsSnapshot kept = compute_dps_snapshot(w.calc);
  EXPECT_EQ(kept.map.size(), 2u) << "the party member joins the returned rows";
  // If the joined member were cached, later kept snapshots would start from a row that no fight
  // produced.
  EXPECT_EQ(w.calc.cached_snapshot->map.size(), 1u) << "but not the cached ones";
}

}  // namespace
}  // namespace korvane::stats
