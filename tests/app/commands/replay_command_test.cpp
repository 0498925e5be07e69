// replay_file against a temporary data folder: the log is checked before the live data is
// touched, the replay's own figures are replied, and its boss fights are saved once.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/replay_clock.h"
#include "decode/record_builders.h"
#include "i18n/lookup.h"
#include "json/json_writer.h"
#include "live/packet_log_replay.h"
#include "logging/level.h"
#include "logging/packet_log.h"
#include "records/fight_record.h"
#include "stats/boss_fights.h"
#include "support/command_rig.h"
#include "support/frames.h"
#include "support/log_capture.h"
#include "support/party_boss_log.h"

namespace korvane::app::commands {
namespace {

namespace fs = std::filesystem;
using testing::CommandRig;
using testing::describe;

// One skill code for the hits written into the twelve-boss log and for those ingested directly, so
// skills play no part in how those fights differ.
constexpr std::uint32_t kStrike = 11'020'000;

// The JSON writer adds the quotes and escapes the path, so the arguments stay valid JSON whatever
// characters the temporary folder's name holds.
std::string path_args(const fs::path& path) {
  std::string text = R"({"filePath":)";
  json::append_json_string(text, path.string());
  return text + "}";
}

// A rig whose state has the fixture's name tables, as set-up loads them.
void use_fixture_resources(CommandRig& rig) {
  // The rig uses the same resource folder and language as party_boss_message, which the replies
  // are compared with.
  rig.state().resource_data_dir = testing::replay_resources_path();
  i18n::load_name_tables(rig.state().skill_names, rig.state().npc_names,
                         testing::replay_resources_path(), "en");
}

// The figures the replay of the party boss fight gives into a fresh store.
std::string party_boss_message() {
  // The store and name tables are local, so the rig's live data neither adds to these figures nor
  // is changed by working them out.
  auto store = store::new_data_storage();
  i18n::SkillNames skills;
  i18n::NpcTable npcs;
  i18n::load_name_tables(skills, npcs, testing::replay_resources_path(), "en");
  return live::replay_packet_log(testing::party_boss_log_path(), testing::replay_resources_path(),
                                 store, skills, npcs)
      .message();
}

// Appends one log line of the form time|stream key|hex. Bytes 0A FF at time 5 give
// "5|Client:7777|0AFF".
void add_packet(std::string& log, std::int64_t ms, std::span<const std::uint8_t> payload) {
  log += std::to_string(ms) + "|Client:7777|";
  logging::hex_upper(payload, log);
  log += "\n";
}

// Twelve boss fights of 6 s each, one after the other; fight i takes 2000 * (i + 1) damage.
std::string twelve_bosses_log() {
  constexpr std::uint32_t alice = testing::kBossFightAlice;
  constexpr std::int64_t start = 1'748'754'000'000;
  std::string log;
  // Alice's own character record comes a second before the first boss spawns, ahead of every hit
  // she deals.
  add_packet(log, start,
             testing::frame_of(testing::player_record(testing::alice_own_character(alice))));
  for (std::uint32_t i = 0; i < 12; ++i) {
    const std::uint32_t boss = 80'001 + i;
    // Fight i spawns its boss 20 s after the one before. The hits land 0.5 s and 6.5 s later, so
    // each fight lasts 6 s and 14 s pass between its last hit and the next boss's first. Both hits
    // deal 1000 * (i + 1): fight 2 takes 3000 twice, 6000 in all.
    const std::int64_t at = start + 1'000 + static_cast<std::int64_t>(i) * 20'000;
    add_packet(log, at, testing::npc_spawn_frame(boss, testing::kBossFightBossCode, 1'000'000));
    for (std::int64_t hit_at : {at + 500, at + 6'500}) {
      add_packet(log, hit_at,
                 testing::damage_frame({testing::plain_hit(alice, boss, kStrike, 1000 * (i + 1))}));
    }
  }
  return log;
}

// Directory iteration has no fixed order, so the names are sorted before they are compared. A
// missing history folder throws, which fails the calling test.
std::vector<std::string> saved_fight_files(const fs::path& data_dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(data_dir / "history")) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ReplayCommand, ReplaysTheLogAndSavesItsBossFight) {
  CommandRig rig;
  use_fixture_resources(rig);
  testing::LogCapture logs;
  const std::string expected = party_boss_message();
  // The reply is compared with text from the same replay code, so a log that gave nothing would
  // still match. Pinning the packet count first rules that out.
  ASSERT_TRUE(expected.starts_with("Replay complete. 27 packets, ")) << expected;
  auto answer = rig.send("replay_file", path_args(testing::party_boss_log_path()));
  // Sending only queues the work: the answer must still be open here and arrives once run_all has
  // run the queue.
  EXPECT_FALSE(answer->answered);
  rig.runtime().run_all();
  std::string reply;
  json::append_json_string(reply, expected);
  EXPECT_EQ(describe(*answer), "reply " + reply);

  EXPECT_EQ(saved_fight_files(rig.data_dir()),
            std::vector<std::string>{"auto_70001_1748754001000.json"});
  EXPECT_TRUE(logs.contains(logging::Level::Info,
                            "Saved replay fight: Test Ogre (auto_70001_1748754001000)"));
  // Every replayed target counts as saved: the fight recorder does not save it again.
  stats::DpsCalculator& calculator = rig.state().calculator.value;
  EXPECT_TRUE(calculator.saved_targets.contains(testing::kBossFightBoss));
  // The fight is still in the calculator's data, but its mark keeps it out of the snapshot, so a
  // second file is not made from it.
  EXPECT_TRUE(stats::snapshot_boss_fights(calculator, false).empty());

  // The same log again: the same file, overwritten, and the same figures.
  answer = rig.send("replay_file", path_args(testing::party_boss_log_path()));
  rig.runtime().run_all();
  EXPECT_EQ(describe(*answer), "reply " + reply);
  EXPECT_EQ(saved_fight_files(rig.data_dir()).size(), 1u);
}

// Three events are in the live store before the replay, while the expected text comes from a fresh
// store. The replies match only if those three are left out of the count.
TEST(ReplayCommand, CountsOnlyTheDamageEventsThisReplayAdded) {
  CommandRig rig;
  use_fixture_resources(rig);
  store::DamageEvent hit;
  hit.actor_id = 5;
  hit.target_id = 6;
  hit.damage = 10;
  hit.skill_code = kStrike;
  for (std::uint64_t i = 1; i <= 3; ++i) {
    hit.sequence = i;
    hit.time_ms = base::now_ms();
    rig.state().store->ingest_damage_event(hit);
  }
  // Shows that the store took the events; without this the test could pass with nothing there to
  // miscount.
  ASSERT_GT(rig.state().store->revision(), 0u);
  std::string reply;
  json::append_json_string(reply, party_boss_message());
  EXPECT_EQ(describe(rig.call("replay_file", path_args(testing::party_boss_log_path()))),
            "reply " + reply);
}

TEST(ReplayCommand, SavesTheTenLargestFightsAndMarksEveryTarget) {
  CommandRig rig;
  use_fixture_resources(rig);
  const fs::path log = rig.data_dir() / "twelve.txt";
  testing::write_file(log, twelve_bosses_log());
  const auto answer = rig.call("replay_file", path_args(log));
  ASSERT_TRUE(answer.ok) << answer.text;
  std::vector<std::string> expected;
  // Damage grows with i, so the ten largest fights are 2 to 11, with 6000 to 24000 damage; fights
  // 0 and 1, with 2000 and 4000, get no file. A name holds the boss id and the time of the first
  // hit: fight 2 gives auto_80003_1748754041500.json.
  for (std::uint32_t i = 2; i < 12; ++i) {
    expected.push_back(fmt::format("auto_{}_{}.json", 80'001 + i,
                                   1'748'754'001'500 + static_cast<std::int64_t>(i) * 20'000));
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(saved_fight_files(rig.data_dir()), expected);
  stats::DpsCalculator& calculator = rig.state().calculator.value;
  // All twelve ids are checked, including 80001 and 80002, whose fights were too small to be
  // written. Unmarked, they could be saved later as if they were live fights.
  for (std::int32_t boss = 80'001; boss <= 80'012; ++boss) {
    EXPECT_TRUE(calculator.saved_targets.contains(boss)) << boss;
  }
  EXPECT_TRUE(stats::snapshot_boss_fights(calculator, true).empty());
}

TEST(ReplayCommand, AFailedSaveIsLoggedAndTheReplayStillSucceeds) {
  CommandRig rig;
  use_fixture_resources(rig);
  // A folder that is not empty takes the name of the fight's file, so it can be neither opened for
  // writing nor replaced by a rename.
  fs::create_directories(rig.data_dir() / "history" / "auto_70001_1748754001000.json" / "x");
  testing::LogCapture logs;
  const auto answer = rig.call("replay_file", path_args(testing::party_boss_log_path()));
  EXPECT_TRUE(answer.ok) << answer.text;
  // The loop checks the wording of warnings but would pass if there were none; the flag makes at
  // least one necessary.
  bool warned = false;
  for (const auto& line : logs.lines_of("korvane_dps_meter_lib::app")) {
    if (line.level == logging::Level::Warn) {
      EXPECT_TRUE(line.text.starts_with("Failed to save replay fight: Write error: ")) << line.text;
      warned = true;
    }
  }
  EXPECT_TRUE(warned);
}

TEST(ReplayCommand, ALogThatCannotBeReadChangesNothing) {
  CommandRig rig;
  use_fixture_resources(rig);
  const fs::path fifo = rig.data_dir() / "pipe.txt";
  // Nobody writes to this FIFO, so a plain blocking open for reading would hang the test instead
  // of failing it.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path binary = rig.data_dir() / "binary.txt";
  // The first line is well formed and only the bytes after it are not UTF-8, so the whole file has
  // to be checked before any packet is replayed.
  testing::write_file(binary, "1|k|00\n\xff\xfe");
  struct Case {
    const char* name;
    fs::path path;
    std::string rejection;
  };
  const std::vector<Case> cases = {
      {"missing", rig.data_dir() / "gone.txt", "Failed to read file: No such file or directory"},
      {"a folder", rig.data_dir(), "Failed to read file: Is a directory"},
      {"a FIFO", fifo, "Failed to read file: not a regular file"},
      {"a device", "/dev/zero", "Failed to read file: not a regular file"},
      {"not UTF-8", binary, "Failed to read file: stream did not contain valid UTF-8"},
  };
  // Live data that a replay would clear and a forced snapshot would save early.
  ASSERT_TRUE(rig.call("replay_file", path_args(testing::party_boss_log_path())).ok);
  // The seeding replay saved this fight. Its file is removed so that the final check for an empty
  // folder sees only what a refused replay wrote.
  fs::remove(rig.data_dir() / "history" / "auto_70001_1748754001000.json");
  stats::DpsCalculator& calculator = rig.state().calculator.value;
  // With the marks cleared the boss fight could be saved again, so a refused replay that saved or
  // marked fights would show up below.
  calculator.saved_targets.clear();
  rig.state().store->pin_nickname(42, "Pinned");
  rig.state().store->set_authoritative_nickname(43, "Named");
  const std::string snapshot = describe(rig.call("get_dps_snapshot"));

  // Every case runs against the same live data, so damage done by one refusal also shows in the
  // cases after it.
  for (const Case& c : cases) {
    EXPECT_EQ(describe(rig.call("replay_file", path_args(c.path))), "rejected " + c.rejection)
        << c.name;
    EXPECT_TRUE(rig.state().store->is_target(testing::kBossFightBoss)) << c.name;
    EXPECT_EQ(rig.state().store->get_nickname(43), "Named") << c.name;
    EXPECT_TRUE(calculator.saved_targets.empty()) << c.name;
    EXPECT_EQ(describe(rig.call("get_dps_snapshot")), snapshot) << c.name;
  }
  EXPECT_TRUE(fs::is_empty(rig.data_dir() / "history"));
}

TEST(ReplayCommand, LogsWithoutPacketsReplyZeroAndSaveNothing) {
  CommandRig rig;
  // The junk file has a line without separators and one whose last field is not hex. Such lines
  // are skipped like headers and blank lines, and do not get the file rejected.
  const std::vector<std::pair<std::string, std::string>> logs = {
      {"empty.txt", ""},
      {"headers.txt", "# Packet capture started\n# Format: TIMESTAMP|STREAMKEY|HEX_DATA\n\n"},
      {"junk.txt", "not a packet line\n1|k|XYZ\n"},
  };
  for (const auto& [name, text] : logs) {
    testing::write_file(rig.data_dir() / name, text);
    EXPECT_EQ(describe(rig.call("replay_file", path_args(rig.data_dir() / name))),
              R"(reply "Replay complete. 0 packets, 0 damage events.")")
        << name;
  }
  // is_empty throws for a missing path, so the history folder has to exist even though nothing was
  // saved in it.
  EXPECT_TRUE(fs::is_empty(rig.data_dir() / "history"));
}

}  // namespace
}  // namespace korvane::app::commands
