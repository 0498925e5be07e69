// kvtool fights over the checked-in party boss-fight log: the fight record against a
// checked-in golden, and the command's faults.
//
// KV_UPDATE_GOLDEN=1 rewrites the golden; review the diff.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "json/json_record.h"
#include "records/fight_record.h"
#include "support/party_boss_log.h"
#include "support/temp_dir.h"
#include "tools/kvtool_cases.h"

namespace korvane::testing {
namespace {

namespace fs = std::filesystem;

// Runs kvtool fights on the checked-in boss-fight log and compares the printed JSON with this
// golden file. The same output is then parsed back into fight records and checked against the
// constants that describe the log, so a golden rewritten with wrong values still fails. The other
// tests cover a run without name tables and the command's faults.
const fs::path kGolden = fs::path(KV_TEST_DATA_DIR) / "replay" / "party_boss_fights.json";

TEST(KvtoolFights, PartyBossFightMatchesItsGolden) {
  const ToolRun run = run_kvtool(
      {"fights", "--resources", replay_resources_path().string(), party_boss_log_path().string()});
  // Fatal, so that a failed run never reaches the update step and replaces the golden.
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  if (std::getenv("KV_UPDATE_GOLDEN") != nullptr) write_file(kGolden, run.out);
  EXPECT_EQ(run.out, read_file(kGolden));

  // The golden read back: one boss fight, named by its target and first hit.
  auto records = json::read_json_text<std::vector<records::FightRecord>>(run.out);
  // Fatal, as are the count checks: the lines below dereference the result and take its first
  // element.
  ASSERT_TRUE(records) << records.error();
  ASSERT_EQ(records->size(), 1U);
  const records::FightRecord& fight = records->front();
  EXPECT_EQ(fight.id,
            "auto_" + std::to_string(kBossFightBoss) + "_" + std::to_string(fight.start_time_ms));
  EXPECT_EQ(fight.boss_name, "Test Ogre");
  // The cast gives both sides the same signed type for the comparison.
  EXPECT_EQ(fight.mob_code, static_cast<std::int32_t>(kBossFightBossCode));
  EXPECT_FALSE(fight.is_train);
  // The fight ends 500 ms before the log's own end constant, so its duration does not run to that
  // end.
  EXPECT_EQ(fight.start_time_ms + fight.duration_ms, kBossFightEndMs - 500);
}

TEST(KvtoolFights, WithoutNameTablesTheBossIsNoCandidate) {
  const ToolRun run = run_kvtool({"fights", party_boss_log_path().string()});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  // Having no fight to report is a success: exit code 0 and an empty JSON list, not empty output.
  EXPECT_EQ(run.out, "[]\n");
}

TEST(KvtoolFights, Faults) {
  const std::string log = party_boss_log_path().string();
  // Expected after every argument fault, but not after the missing log, whose arguments are right
  // and which exits with 1.
  const std::string usage = "usage: kvtool fights [--resources DIR] LOG\n";
  const ToolCase cases[] = {
      {"no log", {"fights"}, 2, "", "kvtool fights: LOG missing\n" + usage},
      {"resources without value",
       {"fights", log, "--resources"},
       2,
       "",
       "kvtool fights: --resources needs a value\n" + usage},
      {"two logs", {"fights", log, log}, 2, "", "kvtool fights: more than one LOG\n" + usage},
      {"unknown option",
       {"fights", "--mode", "allTargets", log},
       2,
       "",
       "kvtool fights: unknown option '--mode'\n" + usage},
      {"missing log",
       {"fights", (fs::path(KV_TEST_DATA_DIR) / "replay" / "gone.txt").string()},
       1,
       "",
       "kvtool fights: Failed to read file: No such file or directory\n"},
  };
  expect_kvtool_cases(cases);
}

}  // namespace
}  // namespace korvane::testing
