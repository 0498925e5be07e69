/*
 * Runs setup_app against a fake shell and checks what it leaves behind: the registered state,
 * folders and files, window calls and the order of its steps. SetupRig gives it hooks, several of
 * which log a mark when called, and journal() merges those marks with the set-up's own messages
 * into one ordered list. A LogCapture must therefore exist before setup_app runs. Delayed work
 * happens when a test moves the manual clock; the last test uses the default hooks and a real
 * runtime instead.
 */
#include "app/setup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "account/token_store.h"
#include "app/app_log.h"
#include "app/app_rig.h"
#include "app/app_state.h"
#include "app/asio_runtime.h"
#include "i18n/lookup.h"
#include "live/capture_dispatcher_rig.h"
#include "logging/debug_log.h"
#include "logging/logger.h"
#include "logging/packet_log.h"
#include "stats/dps_snapshot.h"
#include "support/fake_shell.h"
#include "support/log_capture.h"
#include "support/manual_runtime.h"
#include "support/temp_dir.h"
#include "supporters/supporter_roster.h"

namespace korvane::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using korvane::testing::EmittedEvent;
using korvane::testing::LogCapture;
using korvane::testing::TempDir;
using korvane::testing::write_file;
using logging::Level;

// A target of its own lets journal() pick the marks out of the captured log.
constexpr std::string_view kMarkTarget = "korvane_tests::setup_hooks";
constexpr const char* kNpcapMissing = "Npcap is not installed — packet capture disabled";

void mark(const std::string& what) {
  // The text goes in as an argument, so braces in it are not read as a format.
  logging::logger_for(kMarkTarget).info("{}", what);
}

// A temporary XDG tree, an executable folder that may hold the resource data, and hooks
// that write each call into the log stream, so calls and messages can be read in one order.
struct SetupRig {
  // Declared first and so destroyed last: the folder is still there while the app and the runtime
  // are being torn down.
  TempDir root;
  std::shared_ptr<korvane::testing::FakeShell> shell =
      std::make_shared<korvane::testing::FakeShell>();
  std::shared_ptr<korvane::testing::ManualRuntime> runtime =
      std::make_shared<korvane::testing::ManualRuntime>();
  AppHandle app = std::make_shared<Application>(shell, runtime);
  bool capture_library = true;
  std::vector<HotkeyChoice> hotkeys;
  // The number of window calls made by the time of the capture probe, which shows what had been
  // done to the meter before it.
  std::size_t shell_calls_at_probe = 0;

  SetupRig() { shell->add_window("main"); }
  ~SetupRig() {
    runtime->run_due();  // lets the dispatcher end on its closed queue
    runtime->drop_pending();
  }

  // Spelled out here and not asked of the app, so the tests check the path that the set-up derives
  // from XDG_DATA_HOME.
  fs::path data_dir() const { return root / "xdg" / "com.korvane.dps-meter"; }
  fs::path exe_dir() const { return root / "bin"; }

  // The default list repeats 7, so a count of 2 shows that duplicates are merged. NPC names exist
  // in English alone, which lets a test in another language see the fallback.
  void add_resources(const std::string& dot_ids = "[7, 7, 8]") const {
    const fs::path data = exe_dir() / "data";
    fs::create_directories(data / "i18n" / "skills");
    fs::create_directories(data / "i18n" / "npcs");
    write_file(data / "i18n" / "skills" / "en.json", R"({"1001": "Test Strike"})");
    write_file(data / "i18n" / "skills" / "ko.json", R"j({"1001": "Test Strike (ko)"})j");
    write_file(data / "i18n" / "npcs" / "en.json", R"({"2001": "Test Golem"})");
    write_file(data / "dot_skill_ids.json", dot_ids);
  }
  void write_settings(const std::string& json) const {
    fs::create_directories(data_dir());
    write_file(data_dir() / "settings.json", json);
  }

  SetupHooks hooks() {
    SetupHooks h;
    // Answers from the temporary tree, and for other names says that they are unset, so the real
    // user's environment cannot leak in. Like the other hooks that capture this, it must not be
    // called after the rig is gone.
    h.env = [this](const char* name) -> std::optional<std::string> {
      if (std::string_view(name) == "XDG_DATA_HOME") return (root / "xdg").string();
      if (std::string_view(name) == "HOME") return (root / "home").string();
      return std::nullopt;
    };
    h.resource_folder = [this] { return exe_dir(); };
    // Reads capture_library when called, so a test may change the flag up to the call of
    // setup_app.
    h.capture.npcap_available = [this] {
      mark("probe");
      shell_calls_at_probe = shell->calls().size();
      return capture_library;
    };
    // Keeps no sender: the dispatcher, run on the test's thread, ends on its closed queue.
    h.capture.start_capture = [](const capture::RunningFlag&, const capture::PacketSender&) {
      mark("start_capture");
    };
    h.capture.dispatcher_environment = live::default_dispatcher_environment();
    h.capture.dispatcher_environment.windows =
        std::make_shared<live::dispatcher_test::FakeWindows>();
    // Gives a null client, so the state built on these hooks has nothing to send requests with.
    h.make_http_client = [] {
      mark("http client");
      return std::shared_ptr<net::HttpClient>();
    };
    h.make_token_store = [](const fs::path& dir) {
      mark("token store");
      return std::make_shared<account::TokenStore>(dir, nullptr);
    };
    // Knows just two texts. Others, such as Ctrl+Alt+Nope, come back as unreadable and make the
    // set-up fall back to its default for that key.
    h.parse_hotkey = [](std::string_view text) -> std::optional<HotkeySpec> {
      if (text == "Ctrl+Alt+Shift+R") return HotkeySpec{7, 0x52};
      if (text == "Alt+F1") return HotkeySpec{1, 0x70};
      return std::nullopt;
    };
    // The real calculation is used here, so the ticks in these tests send actual snapshots of the
    // calculator.
    h.tick.compute_snapshot = [](stats::DpsCalculator& c) {
      return stats::compute_dps_snapshot(c);
    };
    // The game is reported as not in front, so the result does not depend on the desktop the test
    // runs on.
    h.tick.is_game_foreground = [] { return false; };
    h.spawn_presence_thread = [](const AppHandle& a) {
      // The mark records whether the state could already be reached at this moment, so the journal
      // proves that registration comes before the presence thread.
      mark(a->state() ? "presence (state registered)" : "presence (no state)");
    };
    h.start_hotkey_thread = [this](const AppHandle&, const HotkeyChoice& choice) {
      mark("hotkeys");
      hotkeys.push_back(choice);
    };
    h.fight_recorder_task = [](const AppHandle&) { mark("fight recorder"); };
    h.refresh_supporter_roster = [](const AppHandle&) { mark("roster refresh"); };
    return h;
  }

  // The set-up's own messages and the hook marks, in order.
  static std::vector<std::string> journal(const LogCapture& logs) {
    std::vector<std::string> out;
    // Lines from other targets are dropped, so messages logged by the parts that the set-up calls
    // do not disturb the expected lists.
    for (const auto& line : logs.lines()) {
      if (line.target == kAppTarget || line.target == kMarkTarget) out.push_back(line.text);
    }
    return out;
  }
};

TEST(SetupApp, FirstStartWithoutResourcesOrCaptureLibrary) {
  SetupRig rig;
  rig.capture_library = false;
  LogCapture logs;
  setup_app(rig.app, rig.hooks());

  EXPECT_EQ(
      SetupRig::journal(logs),
      (std::vector<std::string>{"Failed to find data directory!", "http client", "token store",
                                "presence (state registered)", "probe", kNpcapMissing, "hotkeys",
                                "fight recorder", "roster refresh"}));
  EXPECT_TRUE(logs.contains(Level::Warn, "Failed to find data directory!"));
  EXPECT_TRUE(logs.contains(Level::Error, kNpcapMissing));
  // Both window calls were made before the probe ran, so a slow or failing probe cannot delay
  // them.
  EXPECT_EQ(rig.shell_calls_at_probe, 2u) << "the meter was kept above before the probe";
  EXPECT_EQ(rig.shell->calls(), (std::vector<std::string>{"set_always_on_top main true",
                                                          "keep_above_own_windows main"}));

  auto state = rig.app->state();
  ASSERT_TRUE(state);
  EXPECT_EQ(state->data_dir, rig.data_dir());
  EXPECT_EQ(state->resource_data_dir, std::nullopt);
  // A first start writes an empty settings object, so the file exists before anything is saved.
  EXPECT_EQ(korvane::testing::read_file(rig.data_dir() / "settings.json"), "{}");
  EXPECT_TRUE(fs::is_directory(rig.data_dir() / "history"));
  EXPECT_EQ(state->history->folder(), rig.data_dir() / "history");
  EXPECT_EQ(state->settings->path(), rig.data_dir() / "settings.json");
  ASSERT_TRUE(state->store && state->capture_stats && state->capture_control && state->overlay);
  // The calculator must share these objects with the state. With a store or tracker of its own, it
  // would not see what the rest of the app records.
  EXPECT_EQ(state->calculator.value.store, state->store);
  EXPECT_EQ(state->calculator.value.ping_tracker, state->capture_stats);
  EXPECT_EQ(state->calculator.value.skill_names.table(), state->skill_names.table());
  EXPECT_EQ(state->calculator.value.npc_table.table(), state->npc_names.table());
  // Without a resource folder the name table is empty, and a lookup gives no name instead of
  // failing.
  EXPECT_FALSE(i18n::skill_name(state->skill_names, 1001));
  ASSERT_TRUE(state->capture_suspended);
  EXPECT_FALSE(state->capture_suspended->load());
  EXPECT_FALSE(state->overlay->locked.load());
  EXPECT_FALSE(state->capture_control->locked_port());
  EXPECT_FALSE(state->capture_stats->latest_ping());
  EXPECT_TRUE(std::holds_alternative<account::AccountNotAsked>(state->account_cache.get()));
  ASSERT_TRUE(state->tokens);
  EXPECT_EQ(state->tokens->path().parent_path(), rig.data_dir());
  EXPECT_EQ(state->details_placed_monitor.load(), -1);
  ASSERT_EQ(rig.hotkeys.size(), 1u);
  // No hotkeys are set, so these are the defaults for the three keys.
  EXPECT_EQ(rig.hotkeys[0], (HotkeyChoice{{3, 0x52}, {3, 0x26}, {3, 0x4C}}));

  // The first tick at once; the notice 2 s after start, on the test clock.
  rig.runtime->run_due();
  // Stops the test here if nothing was sent, since the next line reads the first event.
  ASSERT_FALSE(rig.shell->events().empty());
  EXPECT_EQ(rig.shell->events()[0].event, "dps-update");
  rig.shell->clear_records();
  // One millisecond short of the two seconds. The notice must not be out yet, and the next advance
  // of 1 ms brings it.
  rig.runtime->advance(1999ms);
  for (const EmittedEvent& e : rig.shell->events()) EXPECT_NE(e.event, "npcap-missing");
  rig.runtime->advance(1ms);
  std::vector<EmittedEvent> notices;
  for (const EmittedEvent& e : rig.shell->events()) {
    // The tick goes on sending updates as the clock moves, so these are left out and what remains
    // is the notice alone.
    if (e.event != "dps-update") notices.push_back(e);
  }
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].label, "*");
  EXPECT_EQ(notices[0].event, "npcap-missing");
  EXPECT_EQ(notices[0].payload_json, "null");
  // The reason for the missing capture is kept in the state under its own mutex, so it can be read
  // after the notice has been sent.
  std::lock_guard lock(rig.app->state()->capture_off.mutex);
  ASSERT_TRUE(rig.app->state()->capture_off.value);
  EXPECT_EQ(rig.app->state()->capture_off.value->block, CaptureBlock::Library);
}

// The library is there, the right to capture is not: the log, the notice and the status say
// that, with the command that gives it, and nothing claims a missing library.
TEST(SetupApp, WithoutThePermissionToCaptureTheNoticeSaysSo) {
  SetupRig rig;
  LogCapture logs;
  SetupHooks hooks = rig.hooks();
  // Replaces the rig's default check. capture_library is still true, so the refusal comes from
  // this hook and not from the library probe.
  hooks.capture_block = [] { return std::optional<CaptureBlock>(CaptureBlock::Permission); };
  setup_app(rig.app, std::move(hooks));
  EXPECT_FALSE(logs.contains(Level::Error, kNpcapMissing));
  // Built by the same function and for the same program path as in the set-up, so the log line and
  // the stored notice can be compared whole.
  const CaptureOffNotice expected =
      capture_off_notice(CaptureBlock::Permission, running_program_path());
  EXPECT_TRUE(logs.contains(Level::Error, expected.log_line));
  // The slash after the quote shows that the command names the program by an absolute path, so it
  // works from any folder.
  EXPECT_NE(expected.log_line.find("sudo setcap cap_net_raw=p '/"), std::string::npos)
      << expected.log_line;
  const auto journal = SetupRig::journal(logs);
  // A refused permission must also keep the capture thread from being started.
  EXPECT_EQ(std::count(journal.begin(), journal.end(), "start_capture"), 0);
  rig.runtime->advance(2s);
  std::vector<EmittedEvent> notices;
  for (const EmittedEvent& e : rig.shell->events()) {
    if (e.event == "npcap-missing") notices.push_back(e);
  }
  // Compares the whole list, so a second notice would fail as well as a missing one.
  EXPECT_EQ(notices, (std::vector<EmittedEvent>{{"*", "npcap-missing", "null"}}));
  std::lock_guard lock(rig.app->state()->capture_off.mutex);
  EXPECT_EQ(rig.app->state()->capture_off.value, expected);
}

TEST(SetupApp, WithResourcesSettingsAndTheCaptureLibrary) {
  SetupRig rig;
  rig.add_resources();
  // x is the lowest position that the set-up accepts, and the toggle key is one the parser cannot
  // read. The expected keys below therefore mix the two chosen ones with the default for the
  // middle one.
  rig.write_settings(R"({"dpsMeter.language": "ko", "window.x": "-9999", "window.y": "0",
    "dpsMeter.hotkey": "Ctrl+Alt+Shift+R", "dpsMeter.toggleWindowHotkey": "Ctrl+Alt+Nope",
    "dpsMeter.lockHotkey": "Alt+F1"})");
  LogCapture logs;
  setup_app(rig.app, rig.hooks());

  EXPECT_EQ(SetupRig::journal(logs),
            (std::vector<std::string>{"Loaded 2 DOT skill IDs", "http client", "token store",
                                      "presence (state registered)", "probe", "start_capture",
                                      "hotkeys", "fight recorder", "roster refresh"}));
  // The saved position is applied before the window is put on top, and -9999 is passed on as it
  // stands.
  EXPECT_EQ(rig.shell->calls(), (std::vector<std::string>{"set_position main physical -9999,0",
                                                          "set_always_on_top main true",
                                                          "keep_above_own_windows main"}));
  auto state = rig.app->state();
  ASSERT_TRUE(state);
  EXPECT_EQ(state->resource_data_dir, rig.exe_dir() / "data");
  EXPECT_EQ(i18n::skill_name(state->skill_names, 1001), "Test Strike (ko)");
  EXPECT_EQ(i18n::npc_name(state->npc_names, 2001), "Test Golem");  // no ko file: en
  ASSERT_EQ(rig.hotkeys.size(), 1u);
  EXPECT_EQ(rig.hotkeys[0], (HotkeyChoice{{7, 0x52}, {3, 0x26}, {1, 0x70}}));
  EXPECT_FALSE(logs.contains(Level::Error, kNpcapMissing));
  // Goes past the two seconds after which the notice would come.
  rig.runtime->advance(3s);
  for (const EmittedEvent& e : rig.shell->events()) EXPECT_NE(e.event, "npcap-missing");
}

// A tool's own folders and language replace the rules; without the tick nothing is sent.
TEST(SetupApp, GivenFoldersAndLanguageStandAsGivenAndTheTickCanStayOff) {
  SetupRig rig;
  rig.add_resources("[5]");
  rig.write_settings(R"({"dpsMeter.language": "en"})");
  const fs::path given_data = rig.root / "given-data";
  const fs::path given_resources = rig.root / "given-resources";
  // Moved out of the place where the set-up would look for them by itself, so names can be found
  // just through the folder given below.
  fs::rename(rig.exe_dir() / "data", given_resources);
  SetupHooks hooks = rig.hooks();
  hooks.data_dir = given_data;
  hooks.resource_data_dir = given_resources;
  // Differs from the en in the settings file written above, so Korean names show that the given
  // language was used.
  hooks.language = "ko";
  hooks.start_ui_tick = false;
  LogCapture logs;
  setup_app(rig.app, std::move(hooks));

  auto state = rig.app->state();
  ASSERT_TRUE(state);
  EXPECT_EQ(state->data_dir, given_data);
  EXPECT_EQ(state->settings->path(), given_data / "settings.json");
  EXPECT_TRUE(fs::is_directory(given_data / "history"));
  EXPECT_EQ(state->resource_data_dir, given_resources);
  EXPECT_TRUE(logs.contains(Level::Info, "Loaded 1 DOT skill IDs"));
  EXPECT_EQ(i18n::skill_name(state->skill_names, 1001), "Test Strike (ko)");
  // The rules' own data folder is left alone.
  EXPECT_EQ(korvane::testing::read_file(rig.data_dir() / "settings.json"),
            R"({"dpsMeter.language": "en"})");
  // Long enough for several ticks, had the tick been started.
  rig.runtime->advance(3s);
  for (const EmittedEvent& e : rig.shell->events()) EXPECT_NE(e.event, "dps-update");
}

// The number in the line counts distinct IDs, and the list is taken whole or not at all. One value
// above 2147483647, a fraction, text after the closing bracket, an object or an empty file makes
// the set-up go on without a DOT line.
TEST(SetupApp, DotSkillListCases) {
  struct Case {
    std::string file;
    std::optional<std::string> line;
  };
  const std::vector<Case> cases = {
      {"[7, 7, 8]", "Loaded 2 DOT skill IDs"},
      {"[]", "Loaded 0 DOT skill IDs"},
      {" \n[ -1 ,2147483647 ]\n", "Loaded 2 DOT skill IDs"},
      {"[7, 7, 8] x", std::nullopt},
      {"[7.5]", std::nullopt},
      {"[2147483648]", std::nullopt},
      {"{\"a\": 1}", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    // A fresh rig for each case, so a list loaded by one cannot hide a failure in the next.
    SetupRig rig;
    rig.add_resources(c.file);
    LogCapture logs;
    setup_app(rig.app, rig.hooks());
    std::size_t dot_lines = 0;
    // Counts lines that mention DOT at all, so a refused file must not leave a complaint with that
    // word in the app's log either.
    for (const auto& line : logs.lines_of(kAppTarget))
      dot_lines += line.text.find("DOT") != std::string::npos;
    EXPECT_EQ(dot_lines, c.line ? 1u : 0u) << c.file;
    if (c.line) {
      EXPECT_TRUE(logs.contains(Level::Info, *c.line)) << c.file;
    }
  }
}

// Both values must be readable and above -10000, or the window is left where it is. A leading plus
// sign is accepted; a leading space, an empty text and 2147483648, one past the 32-bit range, are
// not.
TEST(SetupApp, MeterPositionCases) {
  struct Case {
    std::string x, y;
    bool moved;
  };
  const std::vector<Case> cases = {{"-9999", "0", true},      {"-10000", "0", false},
                                   {"0", "-10000", false},    {" 5", "0", false},
                                   {"5", "", false},          {"+5", "2147483647", true},
                                   {"2147483648", "0", false}};
  for (const Case& c : cases) {
    SetupRig rig;
    // Settings hold their values as text, so both coordinates are put between quotes in the JSON.
    rig.write_settings(R"({"window.x": ")" + c.x + R"(", "window.y": ")" + c.y + R"("})");
    setup_app(rig.app, rig.hooks());
    const auto calls = rig.shell->calls();
    // Guards the index two from the end used below.
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[calls.size() - 2], "set_always_on_top main true") << c.x << "," << c.y;
    EXPECT_EQ(calls.back(), "keep_above_own_windows main") << c.x << "," << c.y;
    // The third call is the move. It comes first when it happens, since the last two calls are the
    // same in both cases.
    EXPECT_EQ(calls.size(), c.moved ? 3u : 2u) << c.x << "," << c.y;
  }
  // Without the meter window neither is applied.
  SetupRig rig;
  ASSERT_TRUE(rig.shell->close("main").ok());
  // Closing the window may itself be recorded, so the records are cleared before the set-up runs.
  rig.shell->clear_records();
  setup_app(rig.app, rig.hooks());
  EXPECT_TRUE(rig.shell->calls().empty());
}

// The setting is a monitor index counted from 0, so 1 means B, whose corner is at 1920,0. Unlike
// the window position, the number may have spaces around it. Values that are no index, or a
// negative one, open nothing.
TEST(SetupApp, DetailsMonitorSettingStartsTheReopenTask) {
  struct Case {
    std::string value;
    bool reopened;
  };
  for (const Case& c : {Case{"off", false}, Case{"", false}, Case{"-1", false}, Case{"abc", false},
                        Case{"+1", true}, Case{" 1 ", true}}) {
    SetupRig rig;
    rig.shell->set_monitors(
        {testing::monitor("A", 0, 0, 1920, 1080), testing::monitor("B", 1920, 0, 1920, 1080)}, 0);
    rig.write_settings(R"({"dpsMeter.detailsMonitor": ")" + c.value + R"("})");
    setup_app(rig.app, rig.hooks());
    // The reopening is due 600 ms after start: at 599 ms the window must still be missing, and one
    // millisecond later it is there if the setting named a monitor.
    rig.runtime->advance(599ms);
    EXPECT_FALSE(rig.shell->window("details")) << c.value;
    rig.runtime->advance(1ms);
    EXPECT_EQ(rig.shell->window("details").has_value(), c.reopened) << c.value;
    if (c.reopened) {
      EXPECT_EQ(rig.shell->window("details")->position, (shell::PhysicalPosition{1920, 0}));
    }
  }
}

TEST(SetupApp, TheMetersSupporterMarksAskTheRoster) {
  SetupRig rig;
  setup_app(rig.app, rig.hooks());
  // Taken from the calculator that the set-up built, so this checks the function the meter really
  // asks and not a copy made by the test.
  const stats::SupporterMembership membership = rig.app->state()->calculator.value.is_supporter;
  ASSERT_NE(membership, nullptr);
  store::SupporterRoster roster;
  roster.salt = {'s', 'a', 'l', 't'};
  const std::string key = "bob";
  // The roster holds salted hashes, not names. The hash is made from the lower-case bob, so
  // finding "  Bob " below shows that spaces around a name and its case are removed before
  // hashing.
  roster.key_hashes.insert(supporters::supporter_key_hash(
      roster.salt, {reinterpret_cast<const std::uint8_t*>(key.data()), key.size()}));
  EXPECT_TRUE(membership(roster, "  Bob ", 0));
  EXPECT_FALSE(membership(roster, "Alice", 0));
  // An empty roster has no marks to give, so the same name is refused.
  EXPECT_FALSE(membership(store::SupporterRoster{}, "Bob", 0));
}

TEST(SetupApp, LoggingSwitchesFromTheSettings) {
  SetupRig rig;
  rig.write_settings(
      R"({"dpsMeter.debugLoggingEnabled": "true", "dpsMeter.saveRawPackets": "true"})");
  setup_app(rig.app, rig.hooks());
  // Both switches are read during the set-up, so the files are there as soon as it returns,
  // without the clock being moved.
  EXPECT_TRUE(fs::exists(rig.data_dir() / "debug.log"));
  EXPECT_EQ(logging::list_packet_logs(rig.data_dir()).size(), 1u);
  // These switches are not part of the app object and would outlast it, so they are turned off
  // while the rig's folder still exists. Otherwise later tests could go on logging into a removed
  // folder.
  logging::set_debug_file_logging(false, rig.data_dir());
  logging::set_raw_packet_logging(false, rig.data_dir());
}

TEST(SetupApp, RealStartOnTheProgramsRuntime) {
  TempDir root;
  auto shell = std::make_shared<korvane::testing::FakeShell>();
  shell->add_window("main");
  auto runtime = std::make_shared<AsioRuntime>(2);
  auto app = std::make_shared<Application>(shell, runtime);
  // Starts from the program's own hooks and replaces just those that would reach the user's
  // folders, the network capture or real windows.
  SetupHooks hooks = default_setup_hooks();
  hooks.env = [&root](const char* name) -> std::optional<std::string> {
    if (std::string_view(name) == "HOME") return root.path().string();
    return std::nullopt;  // no XDG_DATA_HOME: ~/.local/share
  };
  hooks.capture.npcap_available = [] { return false; };  // no live capture in a test
  hooks.capture_block = nullptr;                         // nor a probe of this process
  hooks.capture.dispatcher_environment.windows =
      std::make_shared<live::dispatcher_test::FakeWindows>();
  // The tick runs on the pool here, so its view of the desktop is replaced as well.
  hooks.tick.is_game_foreground = [] { return false; };
  setup_app(app, std::move(hooks));

  const fs::path data = root.path() / ".local" / "share" / "com.korvane.dps-meter";
  EXPECT_EQ(korvane::testing::read_file(data / "settings.json"), "{}");
  EXPECT_TRUE(fs::is_directory(data / "history"));
  ASSERT_TRUE(app->state());
  // The default hooks build a real HTTP client, unlike those of the rig, which give none.
  EXPECT_TRUE(app->state()->http);
  // The first tick runs at once on the pool.
  for (int i = 0; i < 2000 && shell->events().empty(); ++i) std::this_thread::sleep_for(1ms);
  ASSERT_FALSE(shell->events().empty());
  EXPECT_EQ(shell->events()[0].event, "dps-update");
  // The tick would keep coming back, so the runtime is stopped while the shell, the app and the
  // temporary folder it uses are still there.
  runtime->shutdown();
}

}  // namespace
}  // namespace korvane::app
