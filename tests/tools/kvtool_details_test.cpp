// kvtool details and kvtool context over the checked-in boss-fight log: the per-skill
// details (all actors, one actor, none) and the details context against checked-in goldens,
// and the commands' faults.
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

// Runs kvtool details and kvtool context on one checked-in log and compares what they print. Long
// outputs go through expect_golden, which reads the expected text from the file that golden_path
// names; short outputs and faults are written out as ToolCase tables and go through
// expect_kvtool_cases. The log and resource paths and the boss id come from the shared boss-fight
// support code, so the goldens depend on that log staying as it is.
fs::path golden_path(std::string_view name) {
  return fs::path(KV_TEST_DATA_DIR) / "details" / (std::string(name) + ".json");
}

// Standard output must equal the golden byte for byte and standard error must be empty. The fatal
// check ends this helper, not the calling test, so a loop over several goldens goes on to its next
// case after a failure.
void expect_golden(const std::vector<std::string>& args, std::string_view golden) {
  const ToolRun run = run_kvtool(args);
  // This has to be fatal and come before the update step: otherwise a failed run could overwrite a
  // golden with empty or partial output.
  ASSERT_EQ(run.exit_code, 0) << golden << ": " << run.err;
  EXPECT_EQ(run.err, "") << golden;
  // In update mode the file is written first and then read back, so the comparison below passes
  // with whatever the program printed. Such a run proves nothing about the output itself.
  if (std::getenv("KV_UPDATE_GOLDEN") != nullptr) write_file(golden_path(golden), run.out);
  EXPECT_EQ(run.out, read_file(golden_path(golden))) << golden;
}

TEST(KvtoolDetails, BossDetailsMatchTheirGoldens) {
  const std::string log = party_boss_log_path().string();
  const std::string resources = replay_resources_path().string();
  const std::string boss = std::to_string(kBossFightBoss);
  struct Case {
    std::vector<std::string> extra;
    const char* golden;
  };
  // Without --actors the details cover all actors. Two actors are passed as one argument, their
  // ids joined by a comma with no space.
  const std::vector<Case> cases = {
      {{}, "party_boss_details"},
      {{"--actors", std::to_string(kBossFightCarl)}, "party_boss_details_carl"},
      {{"--actors", std::to_string(kBossFightAlice) + "," + std::to_string(kBossFightBob)},
       "party_boss_details_alice_bob"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"details", "--resources", resources, "--target", boss};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    // The log goes last, after the case's own options.
    args.push_back(log);
    expect_golden(args, c.golden);
  }
}

TEST(KvtoolDetails, ContextMatchesItsGolden) {
  expect_golden(
      {"context", "--resources", replay_resources_path().string(), party_boss_log_path().string()},
      "party_boss_context");
}

TEST(KvtoolDetails, OutputsWithoutGoldens) {
  const std::string log = party_boss_log_path().string();
  const std::string resources = replay_resources_path().string();
  const std::string boss = std::to_string(kBossFightBoss);
  // Neither case is an error. A target the log does not hold gives a record of zeros and empty
  // lists with exit code 0. An empty actor list differs from a missing one: no actor's skills are
  // listed, yet the target's totals stay, here 199500 damage over 38500 ms.
  const ToolCase cases[] = {
      {"unknown target",
       {"details", "--target", "5", log},
       0,
       R"({"targetId":5,"maxHp":0,"totalTargetDamage":0,"battleTime":0,"startTime":0,)"
       R"("skills":[],"pingHistory":[],"healSkills":[]})"
       "\n"},
      {"empty actor list",
       {"details", "--resources", resources, "--target", boss, "--actors", "", log},
       0,
       R"({"targetId":70001,"maxHp":200000,"totalTargetDamage":199500,"battleTime":38500,)"
       R"("startTime":1748754001000,"skills":[],"pingHistory":[],"healSkills":[]})"
       "\n"},
  };
  expect_kvtool_cases(cases);
}

TEST(KvtoolDetails, Faults) {
  const std::string log = party_boss_log_path().string();
  // A path in the test data folder with no file behind it, for the faults that come from reading
  // rather than from the arguments.
  const std::string gone = (fs::path(KV_TEST_DATA_DIR) / "replay" / "gone.txt").string();
  // Bad arguments exit with 2, an unreadable log with 1. The target id must fit a signed 32-bit
  // number: the largest is 2147483647, so 2147483648 is refused just like a word. In an actor list
  // an empty item is refused in the middle and at the end, while the wholly empty list of the test
  // above is accepted. The messages are compared as prefixes, so more text may follow them.
  const ToolCase cases[] = {
      {"details without target", {"details", log}, 2, "", "kvtool details: --target missing\n"},
      {"target not a number",
       {"details", "--target", "boss", log},
       2,
       "",
       "kvtool details: bad target id 'boss'\n"},
      {"target past 32 bits",
       {"details", "--target", "2147483648", log},
       2,
       "",
       "kvtool details: bad target id '2147483648'\n"},
      {"actor list with an empty item",
       {"details", "--target", "1", "--actors", "1,,2", log},
       2,
       "",
       "kvtool details: bad actor list '1,,2'\n"},
      {"actor list with a trailing comma",
       {"details", "--target", "1", "--actors", "1,", log},
       2,
       "",
       "kvtool details: bad actor list '1,'\n"},
      {"details without log", {"details", "--target", "1"}, 2, "", "kvtool details: LOG missing\n"},
      {"details with an unknown option",
       {"details", "--target", "1", "--mode", "x", log},
       2,
       "",
       "kvtool details: unknown option '--mode'\n"},
      {"details of a missing log",
       {"details", "--target", "1", gone},
       1,
       "",
       "kvtool details: Failed to read file: No such file or directory\n"},
      {"context without log", {"context"}, 2, "", "kvtool context: LOG missing\n"},
      {"context with two logs",
       {"context", log, log},
       2,
       "",
       "kvtool context: more than one LOG\n"},
      {"context of a missing log",
       {"context", gone},
       1,
       "",
       "kvtool context: Failed to read file: No such file or directory\n"},
  };
  expect_kvtool_cases(cases);
}

}  // namespace
}  // namespace korvane::testing
