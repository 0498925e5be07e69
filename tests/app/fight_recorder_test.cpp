/*
 * Puts a FightRecorder through its turns one at a time, with the calculator, history, clock,
 * uploads and task runner replaced by in-memory fakes and the slice and share state files kept in
 * a temporary folder. A fight placed in `finished` is handed out by the snapshot, lands in
 * `history`, gets a slice file, and then waits as a queued task. Uploads, events and retry state
 * therefore appear only after `run_tasks()`, which must follow `run_turn()` before a test looks at
 * them. Time moves only when a test changes `now`.
 */
#include "app/fight_recorder.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>

#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace korvane::app {
namespace {

using account::share_state_files_on_disk;
using account::UploadFailure;
using testing::LogCapture;
using testing::TempDir;
using testing::write_file;

// The first test counts lines of this log target when an event goes out and later indexes into the
// same filtered list, so both places must use the same target.
constexpr const char* kTarget = "korvane_dps_meter_lib::app";

// The end time lies 940 seconds before the clock that FakeApp starts with, so the fight is already
// over when a turn sees it.
records::FightRecord fight(std::string id, bool train = false) {
  records::FightRecord record;
  record.id = std::move(id);
  record.start_time_ms = 1'000'000;
  record.duration_ms = 60'000;  // ends at 1 060 000
  record.is_train = train;
  return record;
}

// A scripted application: a calculator that hands out fights, a history in memory, slices as
// files, a clock and a runtime whose tasks run when the test says.
struct FakeApp {
  // The callbacks capture `this`, so a FakeApp has to stay where it was built for as long as its
  // recorder lives.
  FakeApp() {
    std::filesystem::create_directories(dir.path() / "slices");
    RecorderServices s;
    s.data_dir = dir.path();
    s.files = share_state_files_on_disk();
    s.store_revision = [this] { return revision; };
    // No value means busy: `finished` stays untouched and the snapshot is not counted. Otherwise
    // the exchange empties `finished`, so a fight is handed out once and a later turn cannot see
    // it as new.
    s.try_snapshot_boss_fights = [this]() -> std::optional<std::vector<records::FightRecord>> {
      if (calculator_busy) return std::nullopt;
      ++snapshots;
      return std::exchange(finished, {});
    };
    // A returned text is the reason for failure and no value means success; the same holds for the
    // slice callback.
    s.save_fight_file = [this](const records::FightRecord& r) -> std::optional<std::string> {
      if (history_broken) return std::string("disk full");
      history[r.id] = r;
      return std::nullopt;
    };
    s.save_fight_slice = [this](const records::FightRecord& r) -> std::optional<std::string> {
      if (no_packets) return std::string("no packets in memory for this fight");
      write_file(dir / ("slices/" + r.id + ".kvrx.gz"), "gz");
      return std::nullopt;
    };
    s.prune_share_files = [this] { ++prunes; };
    // The name asked for is ignored, so every setting reads as `auto_upload`; an empty optional
    // stands for a setting that was never stored.
    s.setting = [this](std::string_view) { return auto_upload; };
    s.load_saved_fight = [this](std::string_view id) -> std::optional<records::FightRecord> {
      auto it = history.find(std::string(id));
      if (it == history.end()) return std::nullopt;
      return it->second;
    };
    s.now_ms = [this] { return now; };
    // Scripted replies are used up first, in order; once they run out each upload succeeds. One
    // scripted failure thus gives a failed first try and a successful second one.
    s.upload =
        [this](const records::FightRecord& r) -> std::variant<share::UploadResult, UploadFailure> {
      uploads.push_back(r.id);
      if (!replies.empty()) {
        auto reply = replies.front();
        replies.pop_front();
        return reply;
      }
      return share::UploadResult{"https://k.test/f/" + r.id, "public", false};
    };
    s.spawn = [this](std::function<void()> task) { tasks.push_back(std::move(task)); };
    // Stores how many log lines existed when the event went out. With a count of n, line n - 1 is
    // the last one written before the event.
    s.emit = [this](std::string_view event, const std::string& payload) {
      events.push_back(std::string(event) + " " + payload);
      event_log_lines.push_back(logs.lines_of(kTarget).size());
    };
    recorder = std::make_unique<FightRecorder>(std::move(s));
  }
  // A task is taken off the queue before it runs, and the loop goes on until the queue is empty,
  // so tasks queued by a running task are run as well.
  void run_tasks() {
    while (!tasks.empty()) {
      auto task = std::move(tasks.front());
      tasks.pop_front();
      task();
    }
  }
  // Read back from the folder, so the tests check what the recorder has written to disk and not
  // what it holds in memory.
  share::SliceMeta meta(const std::string& id) const {
    return share_state_files_on_disk().read(dir.path(), id);
  }

  LogCapture logs{logging::Level::Trace};
  TempDir dir;
  std::int64_t revision = 1;
  bool calculator_busy = false;
  bool history_broken = false;
  bool no_packets = false;
  std::optional<std::string> auto_upload = "true";
  std::int64_t now = 2'000'000;
  std::vector<records::FightRecord> finished;
  std::map<std::string, records::FightRecord> history;
  int snapshots = 0;
  int prunes = 0;
  std::deque<std::variant<share::UploadResult, UploadFailure>> replies;
  std::vector<std::string> uploads;
  std::deque<std::function<void()>> tasks;
  std::vector<std::string> events;
  std::vector<std::size_t> event_log_lines;
  // Declared last and so destroyed first, while the members its callbacks refer to still exist.
  std::unique_ptr<FightRecorder> recorder;
};

// The fight counts as in flight from the moment its task is queued, before the upload itself has
// begun, and stops counting once the task is done.
TEST(FightRecorder, AFinishedFightIsSavedSlicedAndUploadedThenThePagesAreTold) {
  FakeApp app;
  app.finished = {fight("f1")};
  app.recorder->run_turn();
  EXPECT_TRUE(app.history.contains("f1"));
  EXPECT_TRUE(std::filesystem::exists(app.dir / "slices/f1.kvrx.gz"));
  EXPECT_EQ(app.prunes, 1);
  EXPECT_TRUE(app.recorder->upload_in_flight("f1"));
  app.run_tasks();
  EXPECT_EQ(app.uploads, std::vector<std::string>{"f1"});
  EXPECT_FALSE(app.recorder->upload_in_flight("f1"));
  ASSERT_EQ(app.events.size(), 1u);
  EXPECT_EQ(app.events[0],
            R"(fight-uploaded {"fightId":"f1","url":"https://k.test/f/f1","visibility":"public"})");
  // The INFO line was written before the event went out.
  const auto lines = app.logs.lines_of(kTarget);
  // Must hold before the next line subtracts one: the count is unsigned, and zero would wrap
  // around to a huge index.
  ASSERT_GE(app.event_log_lines[0], 1u);
  EXPECT_EQ(lines[app.event_log_lines[0] - 1].text, "Auto-uploaded f1 -> https://k.test/f/f1");
}

TEST(FightUploadedPayload, EveryTextEscaped) {
  EXPECT_EQ(fight_uploaded_payload("a\"b\\c", {"https://k.test/f?q=\"1\"", "\x01\n", true}),
            R"({"fightId":"a\"b\\c","url":"https://k.test/f?q=\"1\"","visibility":"\u0001\n"})");
  EXPECT_EQ(fight_uploaded_payload("", {}), R"({"fightId":"","url":"","visibility":""})");
}

// The flag in the failure decides the outcome: true schedules another try, false gives up after
// the first. Both count as one attempt.
TEST(FightRecorder, FailuresAreRecordedAndLoggedWithTheirRetryText) {
  struct Case {
    UploadFailure failure;
    const char* line;
    std::uint32_t attempts;
    bool gave_up;
  };
  const Case cases[] = {
      {{"Could not reach k.test: timeout", true},
       "Auto-upload of f1 failed, will retry: Could not reach k.test: timeout",
       1,
       false},
      {{"Your sign-in has expired.", false},
       "Auto-upload of f1 failed: Your sign-in has expired.",
       1,
       true},
  };
  for (const Case& c : cases) {
    FakeApp app;
    app.finished = {fight("f1")};
    app.replies = {c.failure};
    app.recorder->run_turn();
    app.run_tasks();
    EXPECT_TRUE(app.logs.contains(logging::Level::Info, c.line)) << c.line;
    EXPECT_EQ(app.meta("f1").auto_attempts, c.attempts);
    EXPECT_EQ(app.meta("f1").gave_up, c.gave_up);
    EXPECT_TRUE(app.events.empty());
    if (!c.gave_up) {
      // With the clock at 2 000 000 the retry is due at 2 060 000: a turn at 2 059 999 queues
      // nothing, and one a millisecond later does. The first turn emptied `finished`, so the
      // second upload can only be the retry.
      EXPECT_EQ(app.meta("f1").retry_at_ms, app.now + 60'000);
      // Not yet due a minute minus one ms later; due at the minute.
      app.now += 59'999;
      app.recorder->run_turn();
      EXPECT_TRUE(app.tasks.empty());
      app.now += 1;
      app.recorder->run_turn();
      app.run_tasks();
      EXPECT_EQ(app.uploads, (std::vector<std::string>{"f1", "f1"}));
    }
  }
}

// Revision 0 keeps the recorder from asking for a snapshot, so "new" stays with the calculator.
// "old" has a saved record, a slice and a retry time equal to the clock, which already counts as
// due.
TEST(FightRecorder, WithoutDataNoSnapshotButRetriesStillRun) {
  FakeApp app;
  app.revision = 0;
  app.history["old"] = fight("old");
  write_file(app.dir / "slices/old.kvrx.gz", "gz");
  share::SliceMeta waiting;
  waiting.auto_attempts = 2;
  waiting.retry_at_ms = app.now;
  share_state_files_on_disk().write(app.dir.path(), "old", waiting);
  app.finished = {fight("new")};
  app.recorder->run_turn();
  EXPECT_EQ(app.snapshots, 0);
  app.run_tasks();
  EXPECT_EQ(app.uploads, std::vector<std::string>{"old"});
}

// The value is compared as it stands, without trimming or ignoring case. Saving does not depend on
// it; only the upload task is left out.
TEST(FightRecorder, OnlyExactlyTrueStartsUploads) {
  for (const std::optional<std::string>& value :
       {std::optional<std::string>("True"), std::optional<std::string>("1"),
        std::optional<std::string>(" true"), std::optional<std::string>()}) {
    FakeApp app;
    app.auto_upload = value;
    app.finished = {fight("f1")};
    app.recorder->run_turn();
    EXPECT_TRUE(app.history.contains("f1"));
    EXPECT_TRUE(app.tasks.empty()) << value.value_or("(unset)");
  }
}

// The training fight gets no slice although packets are available; the second fight wants one but
// cannot have it. Neither leads to an upload.
TEST(FightRecorder, TrainingFightsAndFightsWithoutPacketsAreSavedButNotUploaded) {
  FakeApp app;
  app.finished = {fight("dummy", true)};
  app.recorder->run_turn();
  EXPECT_TRUE(app.history.contains("dummy"));
  EXPECT_FALSE(std::filesystem::exists(app.dir / "slices/dummy.kvrx.gz"));
  EXPECT_TRUE(app.tasks.empty());

  app.no_packets = true;
  app.finished = {fight("bare")};
  app.recorder->run_turn();
  EXPECT_TRUE(app.history.contains("bare"));
  EXPECT_TRUE(app.logs.contains(logging::Level::Debug,
                                "No slice for bare: no packets in memory for this fight"));
  EXPECT_TRUE(app.tasks.empty());
}

TEST(FightRecorder, AFailedSaveIsReported) {
  FakeApp app;
  app.history_broken = true;
  app.finished = {fight("f1")};
  app.recorder->run_turn();
  EXPECT_TRUE(app.logs.contains(logging::Level::Warn, "Could not save fight f1: disk full"));
}

// Two requests for f1 make one task and f2 adds its own. After the tasks have run f1 is accepted
// again, so only an upload still in flight blocks another, not one that has succeeded.
TEST(FightRecorder, OneUploadPerFightAtATime) {
  FakeApp app;
  app.recorder->spawn_auto_upload(fight("f1"));
  app.recorder->spawn_auto_upload(fight("f1"));
  app.recorder->spawn_auto_upload(fight("f2"));
  EXPECT_EQ(app.tasks.size(), 2u);
  app.run_tasks();
  app.recorder->spawn_auto_upload(fight("f1"));
  EXPECT_EQ(app.tasks.size(), 1u);
}

// The refused snapshot leaves the fight in `finished`, where the next turn finds it.
TEST(FightRecorder, ABusyCalculatorSkipsTheTurnAndLosesNoFight) {
  FakeApp app;
  app.finished = {fight("f1")};
  app.calculator_busy = true;
  app.recorder->run_turn();
  EXPECT_TRUE(app.history.empty());
  app.calculator_busy = false;
  app.recorder->run_turn();
  EXPECT_TRUE(app.history.contains("f1"));
}

// The wait comes before the turn: three waits answer true and are each followed by a turn, the
// fourth answers false and ends the loop. That makes four waits but three snapshots.
TEST(FightRecorder, TurnsComeOneIntervalAfterTheLastAndStopWithTheSleep) {
  FakeApp app;
  app.auto_upload.reset();
  std::vector<std::chrono::milliseconds> waits;
  run_fight_recorder(*app.recorder, [&](std::chrono::milliseconds wait) {
    waits.push_back(wait);
    return waits.size() < 4;
  });
  EXPECT_EQ(app.snapshots, 3);
  EXPECT_EQ(waits, std::vector<std::chrono::milliseconds>(4, std::chrono::seconds(30)));
}

}  // namespace
}  // namespace korvane::app
