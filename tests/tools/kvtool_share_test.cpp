// kvtool slice and kvtool preview, run as programs over a data folder with a packet log.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <variant>

#include "decode/record_builders.h"
#include "records/fight_record.h"
#include "share/packet_log_lines.h"
#include "share/share_preview.h"
#include "share/share_reports.h"
#include "share/slice_rebuild.h"
#include "support/packet_log_text.h"
#include "support/temp_dir.h"
#include "tools/kvtool_cases.h"

namespace korvane::testing {
namespace {

namespace fs = std::filesystem;

// In milliseconds; the id in fight() ends with the same number.
constexpr std::int64_t kStart = 1'748'754'000'000;

// Builds the same record on each call, so the history file, the expected results and the command
// lines agree on its id and times.
records::FightRecord fight() {
  records::FightRecord record;
  record.id = "auto_70001_1748754000000";
  record.start_time_ms = kStart;
  record.duration_ms = 30'000;
  return record;
}

// A data folder with the fight's history file and one packet log of it.
void fill(const TempDir& data) {
  fs::create_directory(data / "history");
  write_file(data / "history" / (fight().id + ".json"), records::to_pretty_json(fight()));
  // The roster comes one second before the fight starts, the hit at its start and the spawn one
  // second in. The slice is expected to hold all three packets, so the earlier roster has to be
  // taken along too.
  write_file(
      data / "packets_20250601_140000.txt",
      packet_log_text({
          {kStart - 1'000, "Client:7777", frame_of(party_roster(alice_party_roster()))},
          {kStart, "Client:7777", damage_frame({plain_hit(1285, 70'001, 11'020'000, 3'000)})},
          {kStart + 1'000, "Client:7777", frame_of(player_spawn(1286, "Bob"))},
      }));
}

// Rebuilds the slice in this process first, then expects the tool to write the same bytes from the
// same folder.
TEST(KvtoolShare, SliceWritesTheRebuiltBytes) {
  TempDir data;
  fill(data);
  TempDir empty;
  const std::string fight_json = (data / "history" / (fight().id + ".json")).string();
  auto expected = share::replay_fight_slice(fight(), share::packet_logs_newest_first(data.path()));
  ASSERT_TRUE(std::holds_alternative<share::RebuiltSlice>(expected));
  const share::RebuiltSlice& slice = std::get<share::RebuiltSlice>(expected);
  const std::string out = (empty / "fight.kvrx").string();
  // Each case that names its own output uses a different suffix, so a failed run can't disturb the
  // file compared below. A folder without logs and an unreadable fight end with 1; a missing
  // output or the misspelt "--log" ends with 2. The options may come in either order.
  const ToolCase cases[] = {
      {"the slice",
       {"slice", "--logs", data.path().string(), "--fight", fight_json, out},
       0,
       "{\"packets\":3,\"names\":" + std::to_string(slice.slice.names.size()) + "}\n"},
      {"no covering log",
       {"slice", "--fight", fight_json, "--logs", empty.path().string(), out + ".2"},
       1,
       "",
       std::string(share::kNoCaptureCoversFight) + "\n"},
      {"not a fight record",
       {"slice", "--logs", data.path().string(), "--fight", out + ".missing", out + ".3"},
       1,
       "",
       "kvtool slice: "},
      {"no output",
       {"slice", "--logs", data.path().string(), "--fight", fight_json},
       2,
       "",
       "usage: kvtool slice --logs DIR --fight FIGHT_JSON OUT\n"},
      {"an unknown option",
       {"slice", "--log", data.path().string(), "--fight", fight_json, out},
       2,
       "",
       "usage: kvtool slice"},
  };
  expect_kvtool_cases(cases);
  EXPECT_EQ(read_file(out), std::string(slice.bytes.begin(), slice.bytes.end()));
  // A run that finds no covering log must not leave an output file behind.
  EXPECT_FALSE(fs::exists(out + ".2"));
  EXPECT_GE(slice.slice.names.size(), 4u);  // Alice, Bob, Carl and the roster's text
}

TEST(KvtoolShare, PreviewPrintsTheReport) {
  TempDir data;
  fill(data);
  // The report is made from the same data folder that the tool gets, so the printed line has to
  // equal the library's response plus a newline.
  auto report = share::share_preview_task(fight(), data.path());
  ASSERT_TRUE(std::holds_alternative<share::SharePreviewReport>(report));
  // The tool is given only an id and finds the fight in the data folder's history. An id without a
  // file there is a read error with 1, while leaving the id out is a usage error with 2.
  const ToolCase cases[] = {
      {"the report",
       {"preview", "--data", data.path().string(), fight().id},
       0,
       share::share_preview_response(std::get<share::SharePreviewReport>(report)) + "\n"},
      {"no such fight",
       {"preview", "--data", data.path().string(), "gone"},
       1,
       "",
       "kvtool preview: Read error: "},
      {"no id",
       {"preview", "--data", data.path().string()},
       2,
       "",
       "usage: kvtool preview --data DIR ID\n"},
  };
  expect_kvtool_cases(cases);
}

}  // namespace
}  // namespace korvane::testing
