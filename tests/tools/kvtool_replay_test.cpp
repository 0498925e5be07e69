// kvtool replay, run as a program on the checked-in packet log: counts, exit codes, messages.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tools/kvtool_cases.h"

namespace korvane::testing {
namespace {

namespace fs = std::filesystem;

// Success prints one line of JSON with exit code 0, an unreadable log gives 1, and a mistake in
// the arguments gives 2 with a message that names it.
TEST(KvtoolReplay, Outputs) {
  const fs::path data = fs::path(KV_TEST_DATA_DIR) / "replay";
  const std::string log = (data / "fight.txt").string();
  const std::string resources = (data / "resources").string();
  // The same eight packets give 5 damage events with the resource folder and 4 without it, because
  // the DOT event is only counted when the resources are there. The second case gives the same
  // counts with the options after the log, so their place doesn't matter. "--resources" as the
  // last word has no value to take.
  const ToolCase cases[] = {
      {"with resources",
       {"replay", "--resources", resources, log},
       0,
       "{\"packets\":8,\"damageEvents\":5}\n"},
      {"options after the log",
       {"replay", log, "--language", "de", "--resources", resources},
       0,
       "{\"packets\":8,\"damageEvents\":5}\n"},
      {"without resources no DOT events",
       {"replay", log},
       0,
       "{\"packets\":8,\"damageEvents\":4}\n"},
      {"missing log",
       {"replay", (data / "gone.txt").string()},
       1,
       "",
       "kvtool replay: Failed to read file: No such file or directory\n"},
      {"no log", {"replay", "--resources", resources}, 2, "", "kvtool replay: LOG missing\n"},
      {"option without value",
       {"replay", log, "--resources"},
       2,
       "",
       "kvtool replay: --resources needs a value\n"},
      {"unknown option",
       {"replay", "--fast", log},
       2,
       "",
       "kvtool replay: unknown option '--fast'\n"},
      {"two logs", {"replay", log, log}, 2, "", "kvtool replay: more than one LOG\n"},
  };
  expect_kvtool_cases(cases);
}

}  // namespace
}  // namespace korvane::testing
