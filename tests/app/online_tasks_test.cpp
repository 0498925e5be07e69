// The fight recorder and the roster refresh as set-up starts them: on the application's
// runtime (a test clock here), over the application state, talking to a service of the
// test's own on 127.0.0.1 and to the pages through the shell.
#include "app/online_tasks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "account/share_state_files.h"
#include "account/token_store.h"
#include "app/app_state.h"
#include "base/replay_clock.h"
#include "config/settings.h"
#include "i18n/lookup.h"
#include "live/packet_log_replay.h"
#include "logging/level.h"
#include "net/curl_http_client.h"
#include "net/http_client_settings.h"
#include "records/fight_record.h"
#include "support/command_rig.h"
#include "support/fake_key_store.h"
#include "support/fake_shell.h"
#include "support/log_capture.h"
#include "support/loopback_http_server.h"
#include "support/manual_runtime.h"
#include "support/party_boss_log.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "supporters/roster_files.h"
#include "supporters/supporter_roster.h"

namespace korvane::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using logging::Level;
using testing::LoopbackHttpServer;
using testing::ScriptedReply;
using testing::write_file;

// Drives the recorder and the roster refresh by hand: a rig joins the application state, a fake
// shell, a manual runtime and a loopback service, a test starts one task on it and then advances
// the runtime so that turns run. Two clocks move separately: the runtime decides when a turn
// comes, the replay clock what the recorder takes for the present. Results are read from the disk,
// the store, the shell's events, the captured log and the requests the service received. Files,
// settings and routes have to be in place before the turn that needs them.
constexpr const char* kFightId = "1700000000000-77";
// Milliseconds, 500 s after the fight's start in fight_waiting_for_its_retry.
constexpr std::int64_t kRetryAt = 1'700'000'500'000;

struct OnlineRig {
  OnlineRig() : env("KORVANE_API", server.base_url()) {
    env.set("TZ", "UTC0");
    shell->add_window("main");
    state->http = net::make_http_client(net::service_client_settings());
    // Tokens and the HTTP client are put into the state before the application manages it, because
    // the tasks are handed nothing but the application.
    state->tokens = std::make_shared<account::TokenStore>(
        dir.path(), std::make_shared<testing::FakeKeyStore>(), "bluefin.keyring.q8");
    app->manage(state);
  }
  // The body runs before any member is destroyed, so waiting turns are dropped while the state,
  // the folder and the server still exist.
  ~OnlineRig() { runtime->drop_pending(); }

  // A saved fight whose first automatic upload failed and is due again at kRetryAt.
  void fight_waiting_for_its_retry() {
    // A failed ASSERT in here leaves only this helper; the calling test goes on.
    records::FightRecord record;
    record.id = kFightId;
    record.start_time_ms = 1'700'000'000'000;
    record.duration_ms = 90'000;
    ASSERT_FALSE(state->history->save_fight_file(record));
    fs::create_directories(dir / "slices");
    // The slice is found by the fight's id. Two letters instead of a gzip stream will do, since
    // the tests look at the request's count and headers, not at its body.
    write_file(dir / "slices" / (std::string(kFightId) + ".kvrx.gz"), "gz");
    share::SliceMeta meta;
    // One failure is already counted, so another one has to make it 2.
    meta.auto_attempts = 1;
    meta.retry_at_ms = kRetryAt;
    account::share_state_files_on_disk().write(dir.path(), kFightId, meta);
  }
  // Reads the disk anew on each call, so it shows what a turn has just written.
  share::SliceMeta meta() const {
    return account::share_state_files_on_disk().read(dir.path(), kFightId);
  }

  // Members are built in this order, whatever the constructor's list says: env needs the server's
  // address, app needs shell and runtime, state needs the folder. Destruction goes the other way,
  // so the server outlasts all the others.
  LoopbackHttpServer server;
  testing::ScopedEnv env;
  testing::TempDir dir;
  std::shared_ptr<testing::FakeShell> shell = std::make_shared<testing::FakeShell>();
  std::shared_ptr<testing::ManualRuntime> runtime = std::make_shared<testing::ManualRuntime>();
  AppHandle app = std::make_shared<Application>(shell, runtime);
  std::shared_ptr<AppState> state = testing::make_test_state(dir.path());
};

// Splitting 30 s into 29'999 ms and 1 ms pins the turn to its exact millisecond: nothing may be
// sent after the first part, and the request has to be there after the second.
TEST(FightRecorderTask, TurnsEveryThirtySecondsAndUploadsDueRetriesWithTheStatesServices) {
  OnlineRig rig;
  rig.fight_waiting_for_its_retry();
  ASSERT_TRUE(rig.state->tokens->store_account_token("kv_tok"));
  config::settings_set(*rig.state->settings, "dpsMeter.autoUpload", "true");
  rig.server.route(
      "POST", "/api/logs",
      ScriptedReply::with(200, R"({"url":"https://k.test/f/1","visibility":"public"})"));
  // The recorder's "now" is the replay clock of the thread its turns run on: this one.
  base::ReplayClockScope clock(kRetryAt - 1);
  testing::LogCapture logs;

  fight_recorder_task(rig.app);
  rig.runtime->advance(29'999ms);
  rig.runtime->advance(1ms);  // first turn: the retry is not due yet
  EXPECT_TRUE(rig.server.requests().empty());

  // Moving the replay clock runs nothing by itself. The retry counts as due when "now" equals its
  // time, not only once it has passed.
  clock.set(kRetryAt);
  rig.runtime->advance(29'999ms);
  EXPECT_TRUE(rig.server.requests().empty());
  rig.runtime->advance(1ms);  // second turn: due now, sent as a task of its own
  // The upload's own task has also finished by the time advance returns, so there is nothing to
  // wait for.
  const auto sent = rig.server.requests_to("POST", "/api/logs");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(*sent[0].header("authorization"), "Bearer kv_tok");
  EXPECT_TRUE(logs.contains(Level::Info, "Auto-uploaded 1700000000000-77 -> https://k.test/f/1"));
  const auto events = rig.shell->events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].label, "*");
  EXPECT_EQ(events[0].event, "fight-uploaded");
  EXPECT_EQ(events[0].payload_json,
            R"({"fightId":"1700000000000-77","url":"https://k.test/f/1","visibility":"public"})");
  EXPECT_EQ(rig.meta().url, "https://k.test/f/1");

  // Uploaded fights are not sent again.
  rig.runtime->advance(60s);
  // 60 s hold two more turns with the retry time still reached, yet the count stays at 1.
  EXPECT_EQ(rig.server.requests().size(), 1u);
}

TEST(FightRecorderTask, AFailedRetryIsRecordedOnTheShareState) {
  OnlineRig rig;
  rig.fight_waiting_for_its_retry();
  ASSERT_TRUE(rig.state->tokens->store_account_token("kv_tok"));
  config::settings_set(*rig.state->settings, "dpsMeter.autoUpload", "true");
  rig.server.route("POST", "/api/logs", ScriptedReply::with(503));
  // Already due, so the first turn at 30 s sends it.
  base::ReplayClockScope clock(kRetryAt);
  testing::LogCapture logs;

  fight_recorder_task(rig.app);
  rig.runtime->advance(30s);
  ASSERT_EQ(rig.server.requests_to("POST", "/api/logs").size(), 1u);
  const share::SliceMeta after = rig.meta();
  EXPECT_EQ(after.auto_attempts, 2u);
  // The replay clock still stands at kRetryAt, so a greater value puts the next try in the future
  // instead of repeating it at every turn.
  EXPECT_GT(after.retry_at_ms, kRetryAt);
  EXPECT_FALSE(after.gave_up);
  EXPECT_TRUE(rig.shell->events().empty());
  // Only the start of the line is compared, as the failure's reason follows it; each match adds 1.
  std::size_t retry_lines = 0;
  for (const auto& line : logs.lines_of("korvane_dps_meter_lib::app"))
    retry_lines += line.text.starts_with("Auto-upload of 1700000000000-77 failed, will retry: ");
  EXPECT_EQ(retry_lines, 1u);
}

TEST(FightRecorderTask, SavesTheCalculatorsFinishedBossFightOnceTheCalculatorIsFree) {
  OnlineRig rig;
  // The replay below takes these name tables, so they are loaded first.
  i18n::load_name_tables(rig.state->skill_names, rig.state->npc_names,
                         testing::replay_resources_path(), "en");
  const live::ReplayResult replayed =
      live::replay_packet_log(testing::party_boss_log_path(), testing::replay_resources_path(),
                              rig.state->store, rig.state->skill_names, rig.state->npc_names);
  ASSERT_FALSE(replayed.error) << *replayed.error;
  const fs::path saved = rig.dir / "history" / "auto_70001_1748754001000.json";
  // One minute after the fight's last moment, so that the recorder finds it finished.
  base::ReplayClockScope clock(testing::kBossFightEndMs + 60'000);
  testing::LogCapture logs;

  fight_recorder_task(rig.app);
  {
    // A command holds the calculator: the turn takes nothing and loses nothing.
    std::lock_guard busy(rig.state->calculator.mutex);
    // The turn runs inside advance, on the thread that holds the mutex. It has to give up at once:
    // if it waited, nobody could release the lock.
    rig.runtime->advance(30s);
  }
  // Nothing runs between advances, so releasing the lock does not save the fight; the next turn
  // does.
  EXPECT_FALSE(fs::exists(saved));
  rig.runtime->advance(30s);
  EXPECT_TRUE(fs::exists(saved));
  // Loading by id shows that the file can be read back, not merely that it exists.
  ASSERT_TRUE(rig.state->history->load_saved_fight("auto_70001_1748754001000"));
  // Without the packets in memory there is no slice, and so nothing to upload.
  if (!fs::exists(rig.dir / "slices" / "auto_70001_1748754001000.kvrx.gz")) {
    EXPECT_TRUE(logs.contains(
        Level::Debug,
        "No slice for auto_70001_1748754001000: no packets in memory for this fight"));
  }
  EXPECT_TRUE(rig.server.requests().empty());
}

TEST(RosterRefreshTask, TheOverrideCountsAtOnceAndItsRemovalEndsTheMarksWithinFifteenSeconds) {
  OnlineRig rig;
  const std::string salt = "pepper";
  // The roster holds a hash over salt and name key, not the name. The lookup below uses "  Bob ",
  // so it also shows that surrounding spaces do not matter.
  const std::string key = supporters::supporter_name_key("Bob");
  testing::RosterFile file({supporters::supporter_key_hash(
      {reinterpret_cast<const std::uint8_t*>(salt.data()), salt.size()},
      {reinterpret_cast<const std::uint8_t*>(key.data()), key.size()})});
  write_file(rig.dir / "patrons-local.bin", file.bytes());
  // Fetches the roster from the store at each call, because a turn may have put another one there.
  auto marked = [&rig] {
    return supporters::is_supporter(*rig.state->store->supporter_roster(), "  Bob ", 0);
  };
  testing::LogCapture logs;

  refresh_supporter_roster(rig.app);
  // Starting the task only queues its first turn; the file is not read until the runtime runs.
  EXPECT_FALSE(marked());
  rig.runtime->run_due();  // the first turn comes at once
  EXPECT_TRUE(marked());

  fs::remove(rig.dir / "patrons-local.bin");
  // Marks stay until the next turn, exactly 15 s after the first, notices that the file is gone.
  rig.runtime->advance(14'999ms);
  EXPECT_TRUE(marked());
  rig.runtime->advance(1ms);
  EXPECT_FALSE(marked());
  EXPECT_EQ(logs.count(Level::Info, "Supporter roster override removed"), 1u);
  EXPECT_EQ(logs.count(Level::Debug, "Supporter roster unavailable"), 1u);
  // This build has no published roster address: the fetch is tried again every 15 s without
  // a request.
  rig.runtime->advance(15s);
  EXPECT_EQ(logs.count(Level::Debug, "Supporter roster unavailable"), 2u);
  EXPECT_TRUE(rig.server.requests().empty());
}

}  // namespace
}  // namespace korvane::app
