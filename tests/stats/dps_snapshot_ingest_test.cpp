// Meter snapshots of stores filled through the store's own operations, the way the decoder
// fills them: a named party fighting a boss, and the revision-keyed cache.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/replay_clock.h"
#include "stats/dps_snapshot.h"
#include "stats/dps_world.h"
#include "support/store_scenario.h"
#include "support/temp_dir.h"

namespace korvane::stats {
namespace {

using testing::at;
using testing::call;
using testing::DpsWorld;
using testing::hit;
using testing::StoreStep;

constexpr std::int64_t kStart = 1'000'000;
constexpr std::int32_t kBoss = 9000;
constexpr std::uint32_t kSorcererSkill = 15010000;
constexpr std::uint32_t kSorcererSkill2 = 15020000;
constexpr std::uint32_t kGladiatorSkill = 11010000;

store::PartyRow member(std::string name, std::uint8_t slot, std::uint8_t class_index,
                       std::uint64_t combat_power) {
  store::PartyRow row;
  row.name = std::move(name);
  row.slot = slot;
  row.class_index = class_index;
  row.combat_power = combat_power;
  return row;
}

// Kim (the user, 100, with the summon 501) and Lee (200) fight the boss for 20 s; Park is in
// the party but deals nothing.
std::vector<StoreStep> boss_fight() {
  return {
      call([](store::DataStorage& s) {
        s.reclassify_as_mob(kBoss, 2000002);
        s.set_max_hp(kBoss, 50'000);
        s.update_party({member("Kim", 0, 4, 51'000), member("Lee", 1, 0, 48'500),
                        member("Park", 2, 5, 39'000)},
                       true);
        s.set_local_player(100, "Kim");
        s.set_authoritative_nickname(100, "Kim");
        s.set_authoritative_nickname(200, "Lee");
        s.confirm_summon(501, 100);
      }),
      hit(100, kBoss, kSorcererSkill, 3000).at(kStart),
      hit(200, kBoss, kGladiatorSkill, 2000).at(kStart + 500),
      hit(501, kBoss, kSorcererSkill2, 1000).at(kStart + 8000),
      hit(100, kBoss, kSorcererSkill2, 5000).at(kStart + 15'000),
      hit(200, kBoss, kGladiatorSkill, 4000).at(kStart + 20'000),
      call([](store::DataStorage& s) { s.update_hp(kBoss, 35'000); }),
  };
}

std::string read_golden(const std::string& name) {
  return testing::read_file(std::string(KV_TEST_DATA_DIR) + "/dps/" + name);
}

TEST(DpsSnapshotIngest, NamedPartyFightingABoss) {
  DpsWorld w;
  w.npc_json(R"({"2000002": {"name": "Test Overlord", "isBoss": true}})");
  testing::run_store_scenario_on(*w.store, boss_fight(), kStart);
  base::ReplayClockScope clock(kStart + 20'000);
  const records::DpsSnapshot snapshot = compute_dps_snapshot(w.calc);
  EXPECT_EQ(records::to_compact_json(snapshot) + "\n", read_golden("boss_fight_snapshot.json"));
}

TEST(DpsSnapshotIngest, KilledBossAndLaterHits) {
  DpsWorld w;
  w.npc_json(R"({"2000002": {"name": "Test Overlord", "isBoss": true}})");
  testing::run_store_scenario_on(*w.store, boss_fight(), kStart);
  base::ReplayClockScope clock(kStart + 20'000);
  ASSERT_EQ(compute_dps_snapshot(w.calc).target_total_damage, 15'000);
  // The kill alone does not raise the revision: the cached figures stand until the next hit.
  w.store->mark_killed(kBoss);
  EXPECT_EQ(compute_dps_snapshot(w.calc).target_total_damage, 15'000);

  testing::run_store_scenario_on(
      *w.store, {hit(200, kBoss, kGladiatorSkill, 500).at(kStart + 20'001)}, kStart + 20'001);
  const records::DpsSnapshot after = compute_dps_snapshot(w.calc);
  EXPECT_EQ(after.target_total_damage, 50'000);
  EXPECT_EQ(after.target_current_hp, 0);
  EXPECT_DOUBLE_EQ(after.map.at(200).amount, 6500);
}

TEST(DpsSnapshotIngest, CacheFollowsTheRevision) {
  DpsWorld w;
  testing::run_store_scenario_on(*w.store,
                                 {call([](store::DataStorage& s) {
                                    s.set_local_player(100, "Kim");
                                    s.set_authoritative_nickname(100, "Kim");
                                  }),
                                  hit(100, 300, kSorcererSkill, 1000).at(kStart)},
                                 kStart);
  select_target_mode(w.calc, "mostRecent");
  const records::DpsSnapshot first = compute_dps_snapshot(w.calc);
  ASSERT_EQ(first.map.at(100).amount, 1000);
  const std::int64_t revision = w.calc.last_revision;
  EXPECT_EQ(revision, static_cast<std::int64_t>(w.store->revision()));

  // Unchanged revision: the cached snapshot, even though the store's names moved on.
  w.store->set_authoritative_nickname(100, "Kimberly");
  EXPECT_EQ(compute_dps_snapshot(w.calc), first);

  // A new hit raises the revision and the next call recomputes.
  testing::run_store_scenario_on(*w.store, {hit(100, 300, kSorcererSkill, 500).at(kStart + 2000)},
                                 kStart + 2000);
  const records::DpsSnapshot second = compute_dps_snapshot(w.calc);
  EXPECT_EQ(w.calc.last_revision, revision + 1);
  EXPECT_DOUBLE_EQ(second.map.at(100).amount, 1500);
  EXPECT_EQ(second.map.at(100).nickname, "Kimberly");
  EXPECT_EQ(second.battle_time, 2000);
}

TEST(DpsSnapshotIngest, PartyEndDropsCacheAndSavedTargets) {
  DpsWorld w;
  testing::run_store_scenario_on(*w.store, boss_fight(), kStart);
  base::ReplayClockScope clock(kStart + 21'000);
  ASSERT_FALSE(compute_dps_snapshot(w.calc).map.empty());
  w.calc.saved_targets.insert(kBoss);
  // A roster of one member ends the party and clears the combat segment.
  w.store->update_party({member("Kim", 0, 4, 51'000)}, true);
  const records::DpsSnapshot after = compute_dps_snapshot(w.calc);
  EXPECT_TRUE(after.map.empty());
  EXPECT_TRUE(w.calc.saved_targets.empty());
  EXPECT_EQ(after.target_id, 0);
}

}  // namespace
}  // namespace korvane::stats
