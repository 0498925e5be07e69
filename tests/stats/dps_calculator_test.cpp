/*
 * Checks the calculator's state around a compute: what a new one holds, when choosing a mode drops
 * the revision, what a reset clears or keeps, and how current targets become saved. Each test
 * builds its own DpsWorld, sets fields or store rows, calls the free functions and reads the
 * fields back. A last_revision of -1 is seen before any compute, after a mode change and after a
 * reset.
 */
#include "stats/dps_calculator.h"

#include <gtest/gtest.h>

#include "stats/dps_snapshot.h"
#include "stats/dps_world.h"

namespace korvane::stats {
namespace {

using testing::DpsWorld;

TEST(DpsCalculator, StartsEmptyWithBossTargets) {
  DpsWorld w;
  EXPECT_EQ(w.calc.target_mode, TargetMode::BossTargets);
  EXPECT_EQ(w.calc.last_revision, -1);
  EXPECT_EQ(w.calc.current_target, 0);
  EXPECT_FALSE(w.calc.cached_snapshot);
  EXPECT_FALSE(w.calc.last_identity);
  EXPECT_TRUE(w.calc.saved_targets.empty());
  EXPECT_TRUE(w.calc.remembered_jobs.empty());
  EXPECT_EQ(w.calc.store, w.store);
}

TEST(DpsCalculator, SelectingTheSameModeKeepsTheRevision) {
  struct Case {
    const char* name;
    const char* first;
    const char* second;
    bool forgets_on_second;
  };
  const Case cases[] = {
      {"same mode twice", "mostRecent", "mostRecent", false},
      {"mode change", "mostRecent", "bossTargets", true},
      {"unknown text is lastHitByMe", "lastHitByMe", "whatever", false},
  };
  for (const Case& c : cases) {
    DpsWorld w;
    select_target_mode(w.calc, c.first);
    // A marker value: 7 surviving the second selection shows that the revision was left alone.
    w.calc.last_revision = 7;
    select_target_mode(w.calc, c.second);
    EXPECT_EQ(w.calc.last_revision, c.forgets_on_second ? -1 : 7) << c.name;
    EXPECT_EQ(w.calc.target_mode, parse_target_mode(c.second)) << c.name;
  }
}

TEST(DpsCalculator, ResetForgetsDerivedStateAndKeepsJobsIdentityAndMode) {
  DpsWorld w;
  w.target(100, 1000, 2000, {{.actor = 10, .damage = 500, .class_index = 4}})
      .name(10, "Kim")
      .identity(10);
  select_target_mode(w.calc, "mostDamage");
  compute_dps_snapshot(w.calc);
  ASSERT_EQ(w.calc.current_target, 100);
  ASSERT_EQ(w.store->current_target_id(), 100);
  // Inserted by hand, so that finding the set empty after the reset means something.
  w.calc.saved_targets.insert(100);

  reset_calculator(w.calc);

  EXPECT_EQ(w.calc.current_target, 0);
  EXPECT_FALSE(w.calc.cached_snapshot);
  EXPECT_TRUE(w.calc.saved_targets.empty());
  EXPECT_EQ(w.calc.last_revision, -1);
  EXPECT_TRUE(w.store->snapshot_targets().empty());
  EXPECT_EQ(w.store->current_target_id(), 0);
  // The key is the nickname in lower case; class index 4 gave the job.
  EXPECT_EQ(w.calc.remembered_jobs.at("kim"), "마도성");
  EXPECT_EQ(w.calc.last_identity, 10);
  EXPECT_EQ(w.calc.target_mode, TargetMode::MostDamage);

  // Nothing to show after the reset: no target, no rows.
  const auto snapshot = compute_dps_snapshot(w.calc);
  EXPECT_EQ(snapshot.target_id, 0);
  EXPECT_TRUE(snapshot.map.empty());
}

TEST(DpsCalculator, MarkAllTargetsSavedTakesEveryCurrentTarget) {
  DpsWorld w;
  w.target(100, 0, 10, {{.actor = 1, .damage = 1}}).target(200, 0, 10, {{.actor = 1, .damage = 1}});
  // 7 is no current target. It must survive, since marking adds to the set and does not replace
  // it.
  w.calc.saved_targets.insert(7);
  mark_all_targets_saved(w.calc);
  EXPECT_EQ(w.calc.saved_targets, (std::unordered_set<std::int32_t>{7, 100, 200}));
}

}  // namespace
}  // namespace korvane::stats
