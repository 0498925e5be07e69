/*
 * Runs the periodic UI tick against a fake shell and a clock moved by hand, and checks the events,
 * window calls, log lines and settings that come out. Apart from the scheduling test and the last
 * two, a test builds one UiTick per rig and calls run_once itself, so it knows exactly which tick
 * it is on. The tick remembers things between calls, such as its number, what it sent last and how
 * long the meter has gone without focus, so the order of calls is part of what is tested. Tests
 * clear the shell's records wherever only later output matters.
 */
#include "app/ui_tick.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/app_log.h"
#include "app/app_rig.h"
#include "app/window_placement.h"
#include "stats/dps_snapshot.h"
#include "support/log_capture.h"

namespace korvane::app {
namespace {

using namespace std::chrono_literals;
using korvane::testing::EmittedEvent;
using korvane::testing::LogCapture;
using logging::Level;
using testing::AppRig;
using testing::monitor;

// Base of both the faked wall clock and the packet stamps in the ping test, so the measured ping
// is a plain difference and does not depend on the real time.
constexpr std::int64_t kT0 = 1'700'000'000'000;

// A tick whose game-in-front answer and computation the test controls.
struct TickRig : AppRig {
  bool game_in_front = false;
  // Runs inside the computation, before battle_time is read, so a test can use it to change the
  // very snapshot being built or to make the computation take time on the fake clock.
  std::function<void()> during_compute;
  // Stands in the snapshots' battle time when set, so that the test decides when they change.
  std::optional<std::int64_t> battle_time;
  // Registering the state while the rig is built means a tick finds it from the first call on. The
  // plain AppRig leaves that step to the test.
  std::shared_ptr<AppState> state = register_state();

  // The hooks capture this and read the fields anew on each call, so a test may change them
  // between ticks. The rig must therefore outlive the UiTick and stay where it is in memory.
  TickHooks hooks() {
    TickHooks h;
    h.compute_snapshot = [this](stats::DpsCalculator& calculator) {
      if (during_compute) during_compute();
      records::DpsSnapshot snapshot = stats::compute_dps_snapshot(calculator);
      if (battle_time) snapshot.battle_time = *battle_time;
      return snapshot;
    };
    h.is_game_foreground = [this] { return game_in_front; };
    return h;
  }
  // Joins label and event with a space, so a broadcast reads as "* dps-update".
  std::vector<std::string> event_names() const {
    std::vector<std::string> names;
    for (const EmittedEvent& e : shell->events()) names.push_back(e.label + " " + e.event);
    return names;
  }
  // The window calls, without the events.
  std::vector<std::string> window_calls() const {
    // The shell records emits in the same list as window calls. They are dropped here so that an
    // expected list of window calls is not upset by the snapshots going out between them.
    std::vector<std::string> calls;
    for (const std::string& call : shell->calls()) {
      if (!call.starts_with("emit")) calls.push_back(call);
    }
    return calls;
  }
  std::size_t count(const std::string& event) const {
    std::size_t n = 0;
    for (const EmittedEvent& e : shell->events()) n += e.event == event;
    return n;
  }
};

TEST(UiTick, FirstUpdateAtOnceThenEvery500msAndLateTicksCatchUp) {
  TickRig rig;
  rig.shell->add_window("main");
  // Every tick finds a new snapshot.
  std::int64_t computed = 0;
  // An unchanged snapshot is not sent again, so without this the events would not count the ticks.
  // The post-increment gives the first snapshot battle time 0, which is why it still equals the
  // empty snapshot below.
  rig.during_compute = [&] { rig.battle_time = computed++; };
  ui_tick_task(rig.app, rig.hooks());
  // The first tick is due at once: it runs although the clock has not moved.
  rig.runtime->run_due();
  ASSERT_EQ(rig.count("dps-update"), 1u);
  const EmittedEvent first = rig.shell->events()[0];
  EXPECT_EQ(first.label, "*");
  EXPECT_EQ(first.payload_json, records::to_compact_json(stats::empty_dps_snapshot()));

  rig.runtime->advance(499ms);
  EXPECT_EQ(rig.count("dps-update"), 1u);
  rig.runtime->advance(1ms);
  EXPECT_EQ(rig.count("dps-update"), 2u);
  // The runtime ran 1.6 s late: the ticks due at 1.0, 1.5 and 2.0 s all run now.
  rig.runtime->move_clock(1600ms);
  // The clock stands at 0.5 + 1.6 = 2.1 s. Three missed ticks run back to back, taking the count
  // from 2 to 5, and the next one is due at 2.5 s, 400 ms from here.
  rig.runtime->run_due();
  EXPECT_EQ(rig.count("dps-update"), 5u);
  rig.runtime->advance(399ms);
  EXPECT_EQ(rig.count("dps-update"), 5u);
  rig.runtime->advance(1ms);  // 2.5 s: the schedule was not shifted
  EXPECT_EQ(rig.count("dps-update"), 6u);
}

// A tick sends the snapshot when it differs from the one the pages were sent last, on the two
// ticks after a page asked for a listener (it may stand only after the first), after a reset
// (the page that asked for it has dropped its copy) and after a send that failed.
TEST(UiTick, TheSnapshotGoesOutWhenThePagesDoNotHoldIt) {
  TickRig rig;
  rig.battle_time = 0;
  // One UiTick lives through all the steps, so a row's expected payloads depend on the rows before
  // it. Inserting or reordering rows changes what the later ones should see.
  UiTick tick(rig.app, rig.hooks());
  // The calculator holds no fights, so the expected snapshot is the empty one with nothing but the
  // battle time replaced.
  const auto sent = [](std::int64_t battle_time) {
    records::DpsSnapshot snapshot = stats::empty_dps_snapshot();
    snapshot.battle_time = battle_time;
    return std::vector<std::string>{records::to_compact_json(snapshot)};
  };
  const std::vector<std::string> nothing;
  struct Step {
    const char* what;
    // Runs after the records are cleared and just before the tick.
    std::function<void()> before;
    std::vector<std::string> payloads;
  };
  const std::vector<Step> steps = {
      {"the first tick", [] {}, sent(0)},
      {"nothing new", [] {}, nothing},
      {"a new snapshot", [&] { rig.battle_time = 5; }, sent(5)},
      {"nothing new again", [] {}, nothing},
      {"a page listens", [&] { rig.shell->add_listen(); }, sent(5)},
      {"the tick after", [] {}, sent(5)},
      {"then nothing", [] {}, nothing},
      {"a reset to the same snapshot",
       [&] {
         // Battle time stays 5, so the snapshot after the reset equals the one already sent; it
         // must go out because of the reset alone. The lock is released when the lambda returns,
         // before the tick runs.
         std::lock_guard lock(rig.state->calculator.mutex);
         stats::reset_calculator(rig.state->calculator.value);
       },
       sent(5)},
      {"a new snapshot that fails to go out",
       [&] {
         // The failed send must not count as sent. Battle time is still 6 on the next step, so the
         // tick would stay silent there if it had remembered the snapshot regardless of the
         // failure.
         rig.battle_time = 6;
         rig.shell->fail("emit_all", "", "gone");
       },
       nothing},
      {"the same snapshot after it", [&] { rig.shell->clear_failures(); }, sent(6)},
      {"and nothing after that", [] {}, nothing},
  };
  for (const Step& step : steps) {
    rig.shell->clear_records();
    step.before();
    tick.run_once();
    std::vector<std::string> payloads;
    for (const EmittedEvent& e : rig.shell->events()) {
      if (e.event == "dps-update") payloads.push_back(e.payload_json);
    }
    EXPECT_EQ(payloads, step.payloads) << step.what;
  }
}

// No AppState is registered here, so there is nothing to compute from; the tick still advances its
// number but makes no shell call.
TEST(UiTick, WithoutTheStateATickOnlyCounts) {
  AppRig rig;
  UiTick tick(rig.app, TickHooks{});
  tick.run_once();
  tick.run_once();
  EXPECT_EQ(tick.tick_count(), 2u);
  EXPECT_TRUE(rig.shell->events().empty());
  EXPECT_TRUE(rig.shell->calls().empty());
}

TEST(UiTick, PingUpdateOnlyWhileTheTrackerHoldsASample) {
  TickRig rig;
  std::int64_t wall = kT0;
  // The tracker's wall clock stands still at kT0, leaving the packet timestamps as the only source
  // of elapsed time.
  auto tracker =
      std::make_shared<capture::PingTracker>(capture::PerfClock(), [&wall] { return wall; });
  rig.state->capture_stats = tracker;
  UiTick tick(rig.app, rig.hooks());
  tick.run_once();
  EXPECT_EQ(rig.event_names(), std::vector<std::string>{"* dps-update"});

  // A request and the server's stamp 42 ms later.
  capture::CapturedPacket request;
  request.payload = {0x05, 0x23, 0x0C, 0x0F};
  // The two packets mirror each other's ports: 50000 to 7777 for the request, 7777 to 50000 for
  // the stamp. The timestamps differ by 42 ms, which becomes the ping.
  request.src_port = 50000;
  request.dst_port = 7777;
  request.timestamp_ms = kT0;
  tracker->track_ping(request, 7777);
  capture::CapturedPacket stamp;
  stamp.payload = {0x03, 0x36, 0x00, 0x00, 0x40, 0xE2, 0x01, 0, 0, 0, 0, 0};
  stamp.src_port = 7777;
  stamp.dst_port = 50000;
  stamp.timestamp_ms = kT0 + 42;
  tracker->track_ping(stamp, 7777);
  // Checked on the tracker first and fatally, so that a sample the tracker did not take is not
  // mistaken for an event the tick did not send.
  ASSERT_EQ(tracker->latest_ping(), 42u);

  // The pages hold the snapshot already: the ping alone, and once.
  rig.shell->clear_records();
  tick.run_once();
  EXPECT_EQ(rig.shell->events(), (std::vector<EmittedEvent>{{"*", "ping-update", "42"}}));
  rig.shell->clear_records();
  tick.run_once();
  EXPECT_TRUE(rig.shell->events().empty());
  // A page that listens afresh gets both again.
  rig.shell->add_listen();
  tick.run_once();
  // The comparison covers order too: the snapshot goes out before the ping.
  EXPECT_EQ(rig.shell->events(),
            (std::vector<EmittedEvent>{
                {"*", "dps-update", records::to_compact_json(stats::empty_dps_snapshot())},
                {"*", "ping-update", "42"}}));
}

TEST(UiTick, SlowTickIsReportedWithItsPartsAndTheStoreRevision) {
  struct Case {
    std::chrono::milliseconds compute;
    bool warned;
  };
  // The limit is exclusive: 200 ms passes without a word, 201 ms is reported.
  for (const Case& c : {Case{200ms, false}, Case{201ms, true}, Case{1250ms, true}}) {
    TickRig rig;
    // The clock moves only inside the computation, so the whole duration lands in calc and the
    // total, while lock and emit stay at 0.
    rig.during_compute = [&] { rig.runtime->move_clock(c.compute); };
    LogCapture logs;
    UiTick tick(rig.app, rig.hooks());
    tick.run_once();
    const std::string line = "Slow: lock=0ms calc=" + std::to_string(c.compute.count()) +
                             "ms emit=0ms total=" + std::to_string(c.compute.count()) + "ms gen=0";
    EXPECT_EQ(logs.contains(Level::Warn, line), c.warned) << c.compute.count();
    // Counting the app's lines as well makes sure that a fast tick logs nothing in other words and
    // that a slow one is reported once.
    EXPECT_EQ(logs.lines_of(kAppTarget).size(), c.warned ? 1u : 0u) << c.compute.count();
  }
}

TEST(UiTick, AutoHideFromThe21stTickAfterThreeTicksWithNeitherInFront) {
  TickRig rig;
  rig.shell->add_window("main").focused = false;
  rig.set("dpsMeter.autoHideMeter", "true");
  UiTick tick(rig.app, rig.hooks());
  LogCapture logs;
  // The conditions for hiding hold from the first tick, yet nothing is counted during the first
  // 20. Counting starts at tick 21, so ticks 21, 22 and 23 bring the delay to 1, 2 and 3.
  for (int i = 1; i <= 20; ++i) tick.run_once();
  EXPECT_EQ(tick.hide_delay(), 0u);
  rig.shell->clear_records();
  tick.run_once();  // 21
  tick.run_once();  // 22
  EXPECT_EQ(tick.hide_delay(), 2u);
  EXPECT_FALSE(rig.shell->window("main")->minimized);
  tick.run_once();  // 23: the third tick in a row
  EXPECT_TRUE(rig.shell->window("main")->minimized);
  tick.run_once();  // 24: already minimised, nothing changes
  // The delay stops at 3 instead of growing with further ticks.
  EXPECT_EQ(tick.hide_delay(), 3u);
  EXPECT_TRUE(logs.contains(
      Level::Trace,
      "auto-hide: aion_fg=false self_fg=false visible=true minimized=true hide_delay=3"));

  rig.game_in_front = true;
  tick.run_once();  // 25: shown again without taking the focus
  EXPECT_EQ(tick.hide_delay(), 0u);
  EXPECT_FALSE(rig.shell->window("main")->minimized);
  // The records were last cleared before tick 21, so this list also proves that tick 24 did not
  // minimise the window a second time.
  EXPECT_EQ(rig.window_calls(),
            (std::vector<std::string>{"minimize_no_activate main", "show_no_activate main"}));
  // Only showing the meter again sends force-resize; minimising it sent none.
  EXPECT_EQ(rig.count("force-resize"), 1u);
  EXPECT_EQ(rig.shell->events().back(), (EmittedEvent{"*", "force-resize", "null"}));

  // Back in front before the third tick: the count starts again.
  rig.game_in_front = false;
  // Two ticks away, one in front, two away: four in total would be enough to hide the meter, but
  // the one in front resets the delay, which ends at 2.
  tick.run_once();
  tick.run_once();
  rig.game_in_front = true;
  tick.run_once();
  rig.game_in_front = false;
  tick.run_once();
  tick.run_once();
  EXPECT_EQ(tick.hide_delay(), 2u);
  EXPECT_FALSE(rig.shell->window("main")->minimized);
}

TEST(UiTick, AutoHideCases) {
  struct Case {
    std::string name;
    std::string setting;
    bool game;
    bool focused;
    bool visible;
    // Shell call that is made to fail. The window is set to the opposite of what the fallback
    // assumes: it has the focus when is_focused fails, and is hidden when is_visible fails. The
    // meter is minimised in both rows, which can only come from the fallback.
    std::string failing_query;
    std::vector<std::string> calls;  // after three ticks from the 21st
    bool force_resize;
  };
  // The value must be exactly "true"; a leading blank turns the feature off. A hidden meter is
  // shown once in the three ticks, since it is visible from then on.
  const std::vector<Case> cases = {
      {"setting off", "false", false, false, true, "", {}, false},
      {"setting with blanks is off", " true", false, false, true, "", {}, false},
      {"meter has the focus", "true", false, true, true, "", {}, false},
      {"hidden by the hotkey, game in front",
       "true",
       true,
       false,
       false,
       "",
       {"show_no_activate main"},
       true},
      {"hidden, nothing in front: stays hidden", "true", false, false, false, "", {}, false},
      {"focus query fails: not focused",
       "true",
       false,
       true,
       true,
       "is_focused",
       {"minimize_no_activate main"},
       false},
      {"visibility query fails: visible",
       "true",
       false,
       false,
       false,
       "is_visible",
       {"minimize_no_activate main"},
       false},
  };
  for (const Case& c : cases) {
    TickRig rig;
    auto& main = rig.shell->add_window("main");
    main.focused = c.focused;
    main.visible = c.visible;
    if (!c.failing_query.empty()) rig.shell->fail(c.failing_query, "main", "no answer");
    rig.set("dpsMeter.autoHideMeter", c.setting);
    rig.game_in_front = c.game;
    UiTick tick(rig.app, rig.hooks());
    for (int i = 1; i <= 20; ++i) tick.run_once();
    rig.shell->clear_records();
    // Three ticks are just enough to reach the hiding delay, and the cleared records keep the
    // first 20 out of the result.
    for (int i = 0; i < 3; ++i) tick.run_once();
    EXPECT_EQ(rig.window_calls(), c.calls) << c.name;
    EXPECT_EQ(rig.count("force-resize"), c.force_resize ? 1u : 0u) << c.name;
  }
}

TEST(UiTick, GeometryIsSavedEveryTenthTickWithinItsBounds) {
  struct Win {
    std::string label;
    shell::PhysicalPosition at;
    shell::PhysicalSize size;
    bool visible = true;
  };
  struct Case {
    std::string name;
    std::vector<Win> windows;
    // A monitor index keeps the details geometry from being saved at all, while "off" behaves as
    // if nothing were set.
    std::optional<std::string> details_monitor;
    std::map<std::string, std::string> saved;
  };
  // A position is saved only when both coordinates are above -10000, which leaves out the -32000
  // where Windows parks minimised windows. A size is saved only when both sides exceed 100, so
  // 100x500 stores the position alone. The meter stores no size. A details window that exactly
  // fills the monitor does not count as placed by the user.
  const std::vector<Case> cases = {
      {"meter at -9999",
       {{"main", {-9999, -9999}, {400, 300}}},
       {},
       {{"window.x", "-9999"}, {"window.y", "-9999"}}},
      {"minimised meter at -32000", {{"main", {-32000, -32000}, {400, 300}}}, {}, {}},
      {"meter with one coordinate too low", {{"main", {5, -10000}, {400, 300}}}, {}, {}},
      {"tool window at 101x101",
       {{"settings", {5, 6}, {101, 101}}},
       {},
       {{"window.settings.x", "5"},
        {"window.settings.y", "6"},
        {"window.settings.w", "101"},
        {"window.settings.h", "101"}}},
      {"tool window 100 wide keeps its size unsaved",
       {{"history", {7, 8}, {100, 500}}},
       {},
       {{"window.history.x", "7"}, {"window.history.y", "8"}}},
      {"tool window 100 high",
       {{"history", {7, 8}, {500, 100}}},
       {},
       {{"window.history.x", "7"}, {"window.history.y", "8"}}},
      {"minimised tool window", {{"history", {-32000, -32000}, {160, 28}}}, {}, {}},
      {"hidden tool window", {{"history", {7, 8}, {500, 500}, false}}, {}, {}},
      {"fight windows are never saved", {{"details-f1", {7, 8}, {500, 500}}}, {}, {}},
      {"details moved by the user",
       {{"details", {10, 10}, {800, 600}}},
       {},
       {{"window.details.x", "10"},
        {"window.details.y", "10"},
        {"window.details.w", "800"},
        {"window.details.h", "600"},
        {"window.details.userPlaced", "true"}}},
      {"details still covering its monitor",
       {{"details", {0, 0}, {1920, 1080}}},
       {},
       {{"window.details.x", "0"},
        {"window.details.y", "0"},
        {"window.details.w", "1920"},
        {"window.details.h", "1080"}}},
      {"details while a details monitor is set",
       {{"details", {10, 10}, {800, 600}}},
       "0",
       {{"dpsMeter.detailsMonitor", "0"}}},
      {"details monitor off",
       {{"details", {10, 10}, {800, 600}}},
       "off",
       {{"dpsMeter.detailsMonitor", "off"},
        {"window.details.x", "10"},
        {"window.details.y", "10"},
        {"window.details.w", "800"},
        {"window.details.h", "600"},
        {"window.details.userPlaced", "true"}}},
  };
  for (const Case& c : cases) {
    TickRig rig;
    rig.shell->set_monitors({monitor("A", 0, 0, 1920, 1080)}, 0);
    for (const Win& w : c.windows) {
      auto& added = rig.shell->add_window(w.label);
      added.position = w.at;
      added.size = w.size;
      added.visible = w.visible;
    }
    if (c.details_monitor) rig.set("dpsMeter.detailsMonitor", *c.details_monitor);
    UiTick tick(rig.app, rig.hooks());
    for (int i = 1; i <= 9; ++i) tick.run_once();
    // A monitor choice is itself a setting, so it accounts for the one entry that may exist before
    // the first save.
    EXPECT_EQ(config::settings_entries(*rig.state->settings).size(), c.details_monitor ? 1u : 0u)
        << c.name << ": nothing before the 10th tick";
    tick.run_once();
    // Comparing the full contents also catches keys that should not have been written.
    const auto entries = config::settings_entries(*rig.state->settings);
    const std::map<std::string, std::string> saved(entries.begin(), entries.end());
    EXPECT_EQ(saved, c.saved) << c.name;
  }
}

// A details window still where the program put it was not placed by the user.
TEST(UiTick, TheProgramsOwnPlacementOfTheDetailsWindowIsNotTheUsers) {
  TickRig rig;
  rig.shell->set_monitors({monitor("A", 0, 0, 1920, 1080)}, 0);
  auto& details = rig.shell->add_window("details");
  details.position = {370, 160};
  details.size = {1180, 760};
  // Notes where the program left the window. At 370 + 1180 = 1550 and 160 + 760 = 920 it already
  // fits on the monitor, so it is not moved, and x is still 370 when saved.
  keep_on_its_monitor(rig.app, "details");
  UiTick tick(rig.app, rig.hooks());
  for (int i = 1; i <= 10; ++i) tick.run_once();
  EXPECT_EQ(rig.get("window.details.x"), "370");
  EXPECT_EQ(rig.get("window.details.userPlaced"), std::nullopt);
  rig.shell->edit_window("details", [](korvane::testing::FakeWindow& w) {
    w.position = {400, 160};
  });
  // Ten more ticks reach the next save, at tick 20, which compares the new x of 400 with the noted
  // 370.
  for (int i = 1; i <= 10; ++i) tick.run_once();
  EXPECT_EQ(rig.get("window.details.userPlaced"), "true");
}

// The meter belongs to the game's window while there is one, so it is stacked with it.
TEST(UiTick, TheMeterIsKeptAboveTheGameWindow) {
  TickRig rig;
  rig.shell->add_window("main");
  std::optional<std::uint64_t> game;
  TickHooks hooks = rig.hooks();
  // Captured by reference, so the test can make the game window appear and vanish between ticks.
  hooks.find_game_window_id = [&] { return game; };
  UiTick tick(rig.app, std::move(hooks));
  tick.run_once();
  EXPECT_TRUE(rig.window_calls().empty());
  game = 0x1200007;
  tick.run_once();
  tick.run_once();
  // Two ticks with the same id make one call; the id 0x1200007 is recorded in decimal.
  EXPECT_EQ(rig.window_calls(), (std::vector<std::string>{"set_stacked_above main 18874375"}));
  game.reset();
  tick.run_once();
  EXPECT_EQ(rig.shell->window("main")->stacked_above, std::nullopt);
}

TEST(UiTick, UnmovedWindowsCauseNoWrites) {
  TickRig rig;
  rig.shell->add_window("main").position = {40, 50};
  UiTick tick(rig.app, rig.hooks());
  for (int i = 1; i <= 10; ++i) tick.run_once();
  const auto path = rig.state->settings->path();
  // Setting the file's time back an hour makes a rewrite visible however coarse the file system's
  // timestamps are. The file exists by now because the tenth tick saved the position.
  const auto old_time = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
  std::filesystem::last_write_time(path, old_time);
  for (int i = 1; i <= 10; ++i) tick.run_once();
  EXPECT_EQ(std::filesystem::last_write_time(path), old_time);
  EXPECT_EQ(rig.get("window.x"), "40");
}

TEST(NpcapMissingNoticeTask, SendsTheNoticeOnceTwoSecondsAfterItStarts) {
  AppRig rig;
  npcap_missing_notice_task(rig.app);
  rig.runtime->advance(1999ms);
  EXPECT_TRUE(rig.shell->events().empty());
  rig.runtime->advance(1ms);
  // A repeating timer would send further notices within these 10 s.
  rig.runtime->advance(10s);
  EXPECT_EQ(rig.shell->events(), (std::vector<EmittedEvent>{{"*", "npcap-missing", "null"}}));
}

TEST(WindowCoversAMonitor, TheRectangleMustHoldAWholeMonitor) {
  struct Case {
    std::string name;
    std::int32_t x, y;
    std::uint32_t w, h;
    bool covers;
  };
  // Containment counts, not area: a full-sized window shifted by one pixel misses the first
  // column. The "both" row spans x 0 to 3200 and y -200 to 1080, enclosing the two monitors whole.
  const std::vector<Case> cases = {
      {"exactly the first", 0, 0, 1920, 1080, true},
      {"exactly the second", 1920, -200, 1280, 1024, true},
      {"one pixel short", 0, 0, 1919, 1080, false},
      {"shifted by one", 1, 0, 1920, 1080, false},
      {"both", 0, -200, 3200, 1280, true},
      {"far off", -32000, -32000, 160, 28, false},
  };
  AppRig rig;
  rig.shell->set_monitors({monitor("A", 0, 0, 1920, 1080), monitor("B", 1920, -200, 1280, 1024)},
                          0);
  for (const Case& c : cases) {
    EXPECT_EQ(window_covers_a_monitor(rig.app, c.x, c.y, c.w, c.h), c.covers) << c.name;
  }
  // Without a monitor list the answer is no, even for the rectangle that covered the first monitor
  // above.
  rig.shell->fail("monitors", "", "gone");
  EXPECT_FALSE(window_covers_a_monitor(rig.app, 0, 0, 1920, 1080));
}

}  // namespace
}  // namespace korvane::app
