// kvtool history, run as a program over a data folder: outputs, exit codes and messages.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "tools/kvtool_cases.h"

namespace korvane::testing {
namespace {

namespace fs = std::filesystem;

// Runs kvtool history list, load and delete on a data folder whose fights are JSON files in its
// history subfolder, one per fight id. The reading commands work directly on this checked-in
// fixture, which also holds a file that does not parse. The delete test works on a temporary copy,
// because it changes the folder. Outputs and messages are compared through ToolCase tables or
// direct checks.
fs::path fixture() {
  return fs::path(KV_TEST_DATA_DIR) / "history" / "two_fights";
}

// The fixture's indented file in compact form (its strings hold no line breaks or ": ").
std::string compacted(const fs::path& file) {
  // Drops each line break with the spaces that follow it, and one space after a colon. For
  // example, an opening brace, a line break, two spaces and "id": "fight_a" become
  // {"id":"fight_a". A line break at the end of the file goes too, so the caller adds back the one
  // that the program prints.
  std::string text = read_file(file);
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      while (i + 1 < text.size() && text[i + 1] == ' ') ++i;
      continue;
    }
    out += text[i];
    if (text[i] == ':' && i + 1 < text.size() && text[i + 1] == ' ') ++i;
  }
  return out;
}

// fight_b comes first: it started at 1748754300000, later than fight_a at 1748754187123.
constexpr const char* kList =
    R"([{"id":"fight_b","bossName":"Fixture Boss B","targetId":5001,"startTimeMs":1748754300000,)"
    R"("durationMs":45000,"totalDamage":900000,"jobs":["cleric","templar"],"jobIds":[12,12],)"
    R"("isTrain":false,"isLive":false,"appVersion":"0.1.0","mobCode":0,"dungeonId":0,)"
    R"("memberJobs":["cleric"]},)"
    R"({"id":"fight_a","bossName":"Fixture Boss A","targetId":5001,"startTimeMs":1748754187123,)"
    R"("durationMs":45000,"totalDamage":900000,"jobs":["templar"],"jobIds":[12],)"
    R"("isTrain":false,"isLive":false,"appVersion":"0.1.0","mobCode":0,"dungeonId":0,)"
    R"("memberJobs":["templar"]}])"
    "\n";

TEST(KvtoolHistory, ReadOnlyCommands) {
  const std::string dir = fixture().string();
  // The list case gives no start for standard error, so the broken file must be left out silently,
  // while loading that same file by its id is an error. An id such as ../x is refused with its own
  // message instead of being looked up as a path. Wrong subcommands or argument counts exit with
  // 2.
  const ToolCase cases[] = {
      {"list, unreadable file left out", {"history", "list", dir}, 0, kList},
      {"load",
       {"history", "load", dir, "fight_a"},
       0,
       compacted(fixture() / "history" / "fight_a.json") + "\n"},
      {"load unparsable",
       {"history", "load", dir, "broken"},
       1,
       "",
       "kvtool history: Parse error: "},
      {"load missing",
       {"history", "load", dir, "gone"},
       1,
       "",
       "kvtool history: Read error: No such file or directory (os error 2)\n"},
      {"load refused id",
       {"history", "load", dir, "../x"},
       1,
       "",
       "kvtool history: Read error: \"../x\" is not a valid fight id\n"},
      {"no subcommand", {"history"}, 2, "", "usage: kvtool history"},
      {"unknown subcommand", {"history", "show", dir}, 2, "", "usage: kvtool history"},
      {"load without id", {"history", "load", dir}, 2, "", "usage: kvtool history"},
      {"list with id", {"history", "list", dir, "fight_a"}, 2, "", "usage: kvtool history"},
  };
  expect_kvtool_cases(cases);
}

TEST(KvtoolHistory, ReadingAnEmptyDataFolderCreatesNothing) {
  TempDir dir;
  ToolRun listed = run_kvtool({"history", "list", dir.path().string()});
  EXPECT_EQ(listed.exit_code, 0) << listed.err;
  EXPECT_EQ(listed.out, "[]\n");
  ToolRun loaded = run_kvtool({"history", "load", dir.path().string(), "fight_a"});
  EXPECT_EQ(loaded.exit_code, 1);
  // Checked after both commands, so neither the list nor the failed load may create the history
  // folder.
  EXPECT_FALSE(fs::exists(dir / "history"));
}

TEST(KvtoolHistory, DeleteRemovesTheFightFromACopy) {
  TempDir dir;
  // The copy must be recursive, because the fights lie in a subfolder.
  fs::copy(fixture(), dir.path(), fs::copy_options::recursive);
  ToolRun deleted = run_kvtool({"history", "delete", dir.path().string(), "fight_b"});
  EXPECT_EQ(deleted.exit_code, 0) << deleted.err;
  EXPECT_EQ(deleted.out, "");
  EXPECT_FALSE(fs::exists(dir / "history" / "fight_b.json"));

  ToolRun listed = run_kvtool({"history", "list", dir.path().string()});
  // fight_b headed the list before, so fight_a in first place shows that the list follows the
  // deletion.
  EXPECT_TRUE(listed.out.starts_with(R"([{"id":"fight_a",)")) << listed.out;

  // Deleting is not repeatable: a fight that is already gone is an error with exit code 1.
  ToolRun again = run_kvtool({"history", "delete", dir.path().string(), "fight_b"});
  EXPECT_EQ(again.exit_code, 1);
  EXPECT_EQ(again.err, "kvtool history: Delete error: No such file or directory (os error 2)\n");
}

}  // namespace
}  // namespace korvane::testing
