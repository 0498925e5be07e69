// Saved fights through the commands: the id rule before any file access, the order in which
// a deletion removes files, supporter marks as of now, export and the list.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "json/json_writer.h"
#include "logging/level.h"
#include "records/fight_record.h"
#include "store/supporter_roster.h"
#include "support/command_rig.h"
#include "support/log_capture.h"

namespace korvane::app::commands {
namespace {

namespace fs = std::filesystem;
using testing::CommandRig;
using testing::describe;

// Builds a record whose totals agree: 12345 damage and 65000 ms appear both at the top and in the
// details. Callers vary the id, which becomes the file name, and the start time, which decides the
// order of the list.
records::FightRecord sample_fight(std::string id, std::int64_t start_ms) {
  records::FightRecord r;
  r.id = std::move(id);
  r.boss_name = "Boss";
  r.target_id = 9001;
  r.start_time_ms = start_ms;
  r.duration_ms = 65000;
  r.total_damage = 12345;
  r.jobs = {"JobA"};
  r.details.target_id = 9001;
  r.details.total_target_damage = 12345;
  r.details.battle_time = 65000;
  records::DetailsActorSummary alice;
  alice.actor_id = 1285;
  alice.nickname = "Alice";
  alice.dbid = 7;
  alice.is_supporter = true;
  // Copying alice also copies is_supporter, so both actors are saved as supporters and a load has
  // marks to take away.
  records::DetailsActorSummary bob = alice;
  bob.actor_id = 1286;
  bob.nickname = "Bob";
  bob.dbid = 8;
  r.actors = {alice, bob};
  return r;
}

std::string record_args(const records::FightRecord& record) {
  return R"({"record":)" + records::to_compact_json(record) + "}";
}

// Uses the program's own JSON writer, so control characters such as NUL and tab are escaped in the
// arguments and in the expected replies alike.
std::string json_string(std::string_view text) {
  std::string out;
  json::append_json_string(out, text);
  return out;
}

// Only Bob is a supporter, whatever the roster holds.
bool bob_is_supporter(const store::SupporterRoster&, std::string_view name, std::uint64_t id) {
  // Name and id must both match; Alice with id 7 is turned down on either count.
  return name == "Bob" && id == 8;
}

// Sends the bad ids through load, delete and save. The sentinels sit where a careless path join
// would land: the id "." plus ".json" gives "..json", and "." plus ".kvrx.gz" gives "..kvrx.gz".
// "keep" without an extension is what a path cut at the NUL of "keep\0" would reach.
TEST(FightCommands, IdsThatAreNotPlainFileNamesTouchNoFile) {
  CommandRig rig;
  const fs::path history = rig.data_dir() / "history";
  const fs::path slices = rig.data_dir() / "slices";
  fs::create_directories(slices);
  // Files that a bad id would reach if it were used as a path.
  const std::vector<fs::path> sentinels = {history / "..json",    history / "keep",
                                           history / "keep.json", slices / "..json",
                                           slices / "..kvrx.gz",  slices / "keep.json"};
  for (const fs::path& path : sentinels) testing::write_file(path, "sentinel");

  // The explicit length of 5 keeps the NUL in the string; the plain constructor would stop before
  // it and yield the valid id "keep".
  const std::vector<std::string> bad_ids = {
      "",       ".",   "..", "a/b", "../keep", "a\\b", "c:keep", "/keep", std::string("keep\0", 5),
      "keep\t", "\x7f"};
  for (const std::string& id : bad_ids) {
    // The id is quoted and escaped in the message, so an empty id shows as a pair of quotes.
    const std::string expected = "rejected Invalid fight id " + json_string(id);
    const std::string id_json = json_string(id);
    EXPECT_EQ(describe(rig.call("load_fight", R"({"id":)" + id_json + "}")), expected) << id;
    EXPECT_EQ(describe(rig.call("delete_fight", R"({"id":)" + id_json + "}")), expected) << id;
    // Here the id comes from inside the record, not from an argument of its own, and must pass the
    // same rule.
    EXPECT_EQ(describe(rig.call("save_fight", record_args(sample_fight(id, 1)))), expected) << id;
  }
  // Checked after all the calls, so a deletion or an overwrite by any of them shows up here.
  for (const fs::path& path : sentinels) {
    EXPECT_EQ(testing::read_file(path), "sentinel") << path;
  }
}

// Three outcomes of deleting the fight file decide what happens to the two share files: removed
// and already absent both clear them, while a failed removal keeps them so that the fight stays
// complete.
TEST(FightCommands, DeleteRemovesTheFightFirstAndItsShareFilesOnlyOnceItIsGone) {
  CommandRig rig;
  const fs::path slices = rig.data_dir() / "slices";
  fs::create_directories(slices);
  const auto share_files = [&](const std::string& id) {
    testing::write_file(slices / (id + ".kvrx.gz"), "slice");
    testing::write_file(slices / (id + ".json"), "{}");
  };
  // Counts the remaining share files from 0 to 2, so a half-done removal would show as 1.
  const auto share_files_left = [&](const std::string& id) {
    return static_cast<int>(fs::exists(slices / (id + ".kvrx.gz"))) +
           static_cast<int>(fs::exists(slices / (id + ".json")));
  };

  // A saved fight: everything goes.
  ASSERT_EQ(describe(rig.call("save_fight", record_args(sample_fight("f1", 1)))), "reply null");
  share_files("f1");
  // The capture has to exist before the deletion for its log line to be seen.
  testing::LogCapture logs;
  EXPECT_EQ(describe(rig.call("delete_fight", R"({"id":"f1"})")), "reply null");
  EXPECT_FALSE(fs::exists(rig.data_dir() / "history" / "f1.json"));
  EXPECT_EQ(share_files_left("f1"), 0);
  EXPECT_TRUE(logs.contains(logging::Level::Info, "Fight deleted: f1"));

  // No fight file: the share files of the id go all the same, and the error is the reply.
  share_files("ghost");
  EXPECT_EQ(describe(rig.call("delete_fight", R"({"id":"ghost"})")),
            "rejected Delete error: No such file or directory (os error 2)");
  EXPECT_EQ(share_files_left("ghost"), 0);

  // A fight file that stays: its share files stay with it.
  fs::create_directories(rig.data_dir() / "history" / "stuck.json" / "inside");
  share_files("stuck");
  // A directory with something inside stands where the fight file would be, so the removal fails
  // while the path still exists. That differs from the "ghost" case, where the error means there
  // is nothing left to keep.
  EXPECT_EQ(describe(rig.call("delete_fight", R"({"id":"stuck"})")),
            "rejected Delete error: Is a directory (os error 21)");
  EXPECT_EQ(share_files_left("stuck"), 2);
}

// Supporter marks are computed at load time. The same saved file, with both actors marked, gives
// no supporters at first and only Bob after the roster changes.
TEST(FightCommands, LoadMarksSupportersFromTheRosterOfTheMoment) {
  CommandRig rig;
  ASSERT_EQ(describe(rig.call("save_fight", record_args(sample_fight("f1", 1)))), "reply null");
  // The raw text is kept to prove at the end that loading did not write the new marks back.
  const std::string saved = testing::read_file(rig.data_dir() / "history" / "f1.json");

  // An empty roster: nobody is a supporter, whatever the file says.
  records::FightRecord expected = sample_fight("f1", 1);
  expected.actors[0].is_supporter = false;
  expected.actors[1].is_supporter = false;
  EXPECT_EQ(describe(rig.call("load_fight", R"({"id":"f1"})")),
            "reply " + records::to_compact_json(expected));

  store::SupporterRoster roster;
  // One entry makes the roster non-empty. Its value does not matter, because the check installed
  // below ignores the roster.
  roster.key_hashes = {1};
  rig.state().store->set_supporter_roster(roster);
  // The check is replaced in the calculator's state, so the load must ask this function for the
  // answer.
  rig.state().calculator.value.is_supporter = bob_is_supporter;
  expected.actors[1].is_supporter = true;
  EXPECT_EQ(describe(rig.call("load_fight", R"({"id":"f1"})")),
            "reply " + records::to_compact_json(expected));
  // The file itself is not rewritten.
  EXPECT_EQ(testing::read_file(rig.data_dir() / "history" / "f1.json"), saved);
}

TEST(FightCommands, LoadRejectsWithTheHistorysTexts) {
  CommandRig rig;
  EXPECT_EQ(describe(rig.call("load_fight", R"({"id":"missing"})")),
            "rejected Read error: No such file or directory (os error 2)");
  // The text ends after the colon, so it cannot be parsed. The test compares only the prefix,
  // leaving the parser's own wording open.
  testing::write_file(rig.data_dir() / "history" / "broken.json", "{\"id\":");
  EXPECT_TRUE(
      describe(rig.call("load_fight", R"({"id":"broken"})")).starts_with("rejected Parse error: "));
}

// The reply is a JSON string holding JSON, so the record is encoded twice: once to compact text,
// then quoted and escaped.
TEST(FightCommands, ExportRepliesTheCompactTextAsOneString) {
  CommandRig rig;
  const records::FightRecord record = sample_fight("f1", 1700000000000);
  const std::string compact = records::to_compact_json(record);
  EXPECT_EQ(describe(rig.call("export_fight_json", record_args(record))),
            "reply " + json_string(compact));

  // The array of the record's values in field order reads the same way.
  records::FightRecord minimal;
  // These values match the array sent below in order: id, boss, target, start, duration, damage,
  // jobs, job ids, details, actors. The array stops there, and the remaining fields keep their
  // defaults.
  minimal.id = "arr";
  minimal.boss_name = "B";
  minimal.target_id = 5;
  minimal.start_time_ms = 10;
  minimal.duration_ms = 20;
  minimal.total_damage = 30;
  minimal.jobs = {"J"};
  minimal.job_ids = {11};
  minimal.details.target_id = 5;
  records::DetailsActorSummary actor;
  actor.actor_id = 1;
  actor.nickname = "A";
  minimal.actors = {actor};
  EXPECT_EQ(describe(rig.call("export_fight_json",
                              R"({"record":["arr","B",5,10,20,30,["J"],[11],)"
                              R"({"targetId":5,"totalTargetDamage":0,"battleTime":0,"skills":[]},)"
                              R"([{"actorId":1,"nickname":"A"}]]})")),
            "reply " + json_string(records::to_compact_json(minimal)));
  // Nothing was saved.
  EXPECT_TRUE(fs::is_empty(rig.data_dir() / "history"));
}

// The older fight is saved first, so a list in saving order would fail.
TEST(FightCommands, HistoryListsTheSavedFightsNewestFirst) {
  CommandRig rig;
  EXPECT_EQ(describe(rig.call("get_fight_history")), "reply []");
  rig.call("save_fight", record_args(sample_fight("old", 1000)));
  rig.call("save_fight", record_args(sample_fight("new", 2000)));
  const std::string reply = describe(rig.call("get_fight_history"));
  // The 15 characters reach just as far as the first letter of the first id, enough to tell "new"
  // from "old".
  ASSERT_EQ(reply.substr(0, 15), R"(reply [{"id":"n)") << reply;
  EXPECT_NE(reply.find(R"({"id":"old")"), std::string::npos);
}

}  // namespace
}  // namespace korvane::app::commands
