// kvtool snapshot over the checked-in boss-fight log: the meter's snapshot per target mode
// against checked-in goldens, and the command's faults.
//
// KV_UPDATE_GOLDEN=1 rewrites the goldens; review the diff.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/party_boss_log.h"
#include "support/temp_dir.h"
#include "tools/kvtool_cases.h"

namespace korvane::testing {
namespace {

namespace fs = std::filesystem;

// The mode name goes into the file name unchanged: "mostDamage" reads
// replay/party_boss_snapshot_mostDamage.json. A mode that is renamed needs its golden renamed too.
fs::path golden_path(std::string_view mode) {
  return fs::path(KV_TEST_DATA_DIR) / "replay" /
         ("party_boss_snapshot_" + std::string(mode) + ".json");
}

TEST(KvtoolSnapshot, EveryModeMatchesItsGolden) {
  const bool update = std::getenv("KV_UPDATE_GOLDEN") != nullptr;
  const std::string log = party_boss_log_path().string();
  const std::string resources = replay_resources_path().string();
  for (const char* mode :
       {"bossTargets", "mostDamage", "mostRecent", "lastHitByMe", "allTargets", "trainTargets"}) {
    ToolRun run = run_kvtool({"snapshot", "--resources", resources, "--mode", mode, log});
    // An assertion, so a run that failed leaves the test here and its output never replaces a
    // golden.
    ASSERT_EQ(run.exit_code, 0) << mode << ": " << run.err;
    EXPECT_EQ(run.err, "") << mode;
    // Written before it is read back, so in an update run the comparison below compares the output
    // with itself. Only the exit code, the error text and the mode name can still fail then.
    if (update) write_file(golden_path(mode), run.out);
    EXPECT_EQ(run.out, read_file(golden_path(mode))) << mode;
    // Independent of the golden: it catches goldens recorded from runs that ignored --mode.
    EXPECT_NE(run.out.find(std::string("\"targetMode\":\"") + mode + "\""), std::string::npos)
        << mode;
  }
}

TEST(KvtoolSnapshot, DefaultModeIsBossTargets) {
  // Shares the golden of the explicit mode, so the default cannot drift from it.
  const ToolRun run = run_kvtool({"snapshot", "--resources", replay_resources_path().string(),
                                  party_boss_log_path().string()});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, read_file(golden_path("bossTargets")));
}

TEST(KvtoolSnapshot, Faults) {
  const std::string log = party_boss_log_path().string();
  // Faults in the arguments end with 2, a log that cannot be read with 1. A repeated --mode is a
  // fault even when both values agree.
  const ToolCase cases[] = {
      {"unknown mode",
       {"snapshot", "--mode", "bosses", log},
       2,
       "",
       "kvtool snapshot: unknown mode 'bosses'\n"},
      {"mode without value",
       {"snapshot", log, "--mode"},
       2,
       "",
       "kvtool snapshot: --mode needs a value\n"},
      {"mode twice",
       {"snapshot", "--mode", "allTargets", "--mode", "allTargets", log},
       2,
       "",
       "kvtool snapshot: --mode given twice\n"},
      {"no log", {"snapshot"}, 2, "", "kvtool snapshot: LOG missing\n"},
      {"missing log",
       {"snapshot", (fs::path(KV_TEST_DATA_DIR) / "replay" / "gone.txt").string()},
       1,
       "",
       "kvtool snapshot: Failed to read file: No such file or directory\n"},
  };
  expect_kvtool_cases(cases);
}

}  // namespace
}  // namespace korvane::testing
