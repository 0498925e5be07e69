// The settings, diagnostics and capture-control commands against a temporary data folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "app/commands/settings_command_parts.h"
#include "capture/pcap_api.h"
#include "capture/pcap_devices.h"
#include "config/settings.h"
#include "i18n/lookup.h"
#include "json/json_record.h"
#include "logging/packet_log.h"
#include "platform/window_detector.h"
#include "support/command_rig.h"
#include "support/fake_pcap_api.h"
#include "support/log_capture.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace korvane::app::commands {
namespace {

namespace fs = std::filesystem;
using logging::Level;
using testing::CommandRig;
using testing::describe;
using testing::LogCapture;
using testing::read_file;
using testing::ScopedEnv;
using testing::TempDir;
using testing::write_file;

// The log target that lines_of filters by, so the tests that count lines see only those filed
// under this target. If the commands log under another name, those counts drop to zero and the
// tests fail.
constexpr std::string_view kAppTarget = "korvane_dps_meter_lib::app";

// A window system whose answers the test sets; it records the order of the questions.
class FakeWindows final : public platform::GameWindowDetector {
 public:
  // Left at nullopt it stands for no game window, which the JSON answers give as null.
  std::optional<std::string> title;
  bool foreground = false;
  std::vector<std::string> asked;

  std::optional<std::string> find_game_window() override {
    asked.push_back("find");
    return title;
  }
  bool is_game_foreground() override {
    asked.push_back("foreground");
    return foreground;
  }
  // Not recorded in asked, so a call to it would go unnoticed by the order check in the auto-hide
  // test.
  std::vector<std::string> list_game_lookalikes() override { return {}; }
};

// A ping tracker whose wall clock is fixed, fed one request and one stamp 42 ms later.
std::shared_ptr<capture::PingTracker> tracker_with_a_ping() {
  constexpr std::int64_t kT0 = 1'700'000'000'000;
  constexpr std::uint16_t kPort = 7777;
  // The lambda needs no capture because kT0 is a constant expression and only its value is read.
  auto tracker = std::make_shared<capture::PingTracker>(capture::PerfClock(), [] { return kT0; });
  capture::CapturedPacket request;
  request.payload = {0x05, 0x23, 0x0C, 0x0F};
  request.src_port = 50000;
  // The request goes from 50000 to kPort and the stamp comes back with the two ports swapped, so
  // the tracker sees both directions of one connection.
  request.dst_port = kPort;
  request.timestamp_ms = kT0;
  tracker->track_ping(request, kPort);
  capture::CapturedPacket stamp;
  stamp.payload = {0x03, 0x36, 0x00, 0x00, 1, 2, 3, 4, 5, 6, 7, 0};
  stamp.src_port = kPort;
  stamp.dst_port = 50000;
  // The ping comes from the two packet timestamps: (kT0 + 42) - kT0 gives the 42 that the reset
  // and debug status tests expect.
  stamp.timestamp_ms = kT0 + 42;
  tracker->track_ping(stamp, kPort);
  return tracker;
}

// Loopback devices lock at once, with no wait for other connections.
void lock_port(capture::CombatPortDetector& detector, std::uint16_t port, const char* device) {
  // The candidate is noted before the lock is tried, with the same port, peer port and device, so
  // the lock attempt refers to the entry just made.
  detector.note_candidate_port(port, port, 50000, device);
  detector.try_lock_candidate(port, 50000, device);
}

TEST(SettingsCommands, ManualDeviceChoice) {
  struct Case {
    const char* name;
    std::string device_json;
    std::optional<std::string> preferred;
  };
  const std::vector<Case> cases = {
      {"blanks only", R"("   ")", std::nullopt},
      {"empty", R"("")", std::nullopt},
      {"tabs and an ideographic space", R"("\t\u3000 ")", std::nullopt},
      {"trimmed", R"("  eth0 ")", "eth0"},
      {"inner blanks kept", R"(" Wi-Fi 2")", "Wi-Fi 2"},
  };
  for (const Case& c : cases) {
    CommandRig rig;
    auto& detector = *rig.state().capture_control;
    lock_port(detector, 16000, "Loopback Pseudo-Interface");
    // An earlier preference is in place, so a blank name that ends in nullopt shows that the
    // command cleared it, not merely that nothing was set.
    detector.set_preferred_device("earlier");
    EXPECT_EQ(describe(rig.call("set_manual_device", R"({"device":)" + c.device_json + "}")),
              "reply null")
        << c.name;
    EXPECT_EQ(detector.preferred_device(), c.preferred) << c.name;
    // The lock in place stays; only a later lock decision uses the preference.
    EXPECT_EQ(detector.locked_port(), 16000) << c.name;
    EXPECT_EQ(detector.locked_device(), "Loopback Pseudo-Interface") << c.name;
    // The choice reaches the detector but not the settings, which stay empty after the call.
    EXPECT_EQ(describe(rig.call("get_settings")), "reply {}") << c.name;
  }
}

// Runs the reset with and without a lock. The ping goes in both cases, while the preferred device,
// which is the user's choice and not a detection result, stays.
TEST(SettingsCommands, ResetDetectionForgetsTheLockAndThePing) {
  struct Case {
    const char* name;
    bool locked;
  };
  for (const Case& c : {Case{"no lock", false}, Case{"locked", true}}) {
    CommandRig rig;
    AppState& state = rig.state();
    state.capture_stats = tracker_with_a_ping();
    // Checked before the reset, so the missing ping afterwards can only come from the command.
    ASSERT_EQ(state.capture_stats->latest_ping(), 42u) << c.name;
    state.capture_control->set_preferred_device("eth0");
    if (c.locked) lock_port(*state.capture_control, 16000, "Loopback Pseudo-Interface");

    LogCapture logs;
    EXPECT_EQ(describe(rig.call("reset_auto_detection")), "reply null") << c.name;
    // The line is logged only when there was a lock to clear; a reset without one still replies
    // null but says nothing here.
    EXPECT_EQ(logs.count(Level::Info, "Combat port lock cleared"), c.locked ? 1u : 0u) << c.name;
    EXPECT_FALSE(state.capture_stats->latest_ping().has_value()) << c.name;
    EXPECT_EQ(state.capture_control->preferred_device(), "eth0") << c.name;

    // A fresh fake has no title, so the window is null too. The device is null although eth0 is
    // still preferred, because the status reports the locked device and not the preference. Absent
    // values keep their keys.
    FakeWindows windows;
    EXPECT_EQ(debug_status_json(state, windows, false),
              R"({"aion2Window":null,"damageGeneration":0,"device":null,"isAdmin":false,)"
              R"("ping":null,"port":null})")
        << c.name;
  }
}

TEST(SettingsCommands, DebugStatusReadsEveryPartKeysInByteOrder) {
  CommandRig rig;
  AppState& state = rig.state();
  state.capture_stats = tracker_with_a_ping();
  // The quotes in the device name check the escaping: "2" has to come out as \"2\" in the status
  // text.
  lock_port(*state.capture_control, 16000, "Npcap Loopback \"2\"");
  state.store->set_local_player(1285, "Alice");
  // Read after the player is set, so the expected text holds the store's current revision instead
  // of a fixed number that would depend on how many steps a change takes.
  const std::uint64_t revision = state.store->revision();
  FakeWindows windows;
  windows.title = "AION2";
  EXPECT_EQ(debug_status_json(state, windows, true),
            R"({"aion2Window":"AION2","damageGeneration":)" + std::to_string(revision) +
                R"(,"device":"Npcap Loopback \"2\"","isAdmin":true,"ping":42,"port":16000})");

  // The command itself, with no window system to ask.
  ScopedEnv no_display("DISPLAY", std::nullopt);
  // Both variables have to stay unset until the end of the test, since the three command calls
  // below look for a window system of their own and expect to find none.
  ScopedEnv no_wayland("WAYLAND_DISPLAY", std::nullopt);
  const std::string reply = describe(rig.call("debug_status"));
  // rfind with position 0 is a prefix test. Only the start and the ping and port are compared; the
  // damage generation, the device and isAdmin in between are left open.
  EXPECT_EQ(reply.rfind(R"(reply {"aion2Window":null,"damageGeneration":)", 0), 0u) << reply;
  EXPECT_NE(reply.find(R"("ping":42,"port":16000})"), std::string::npos) << reply;
  EXPECT_EQ(describe(rig.call("get_aion2_window_title")), "reply null");
  EXPECT_EQ(describe(rig.call("test_auto_hide")),
            R"(reply {"aion2_foreground":false,"aion2_title":null})");
}

TEST(SettingsCommands, AutoHideProbeAsksTheForegroundFirst) {
  struct Case {
    const char* name;
    std::optional<std::string> title;
    bool foreground;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"another window in front", "AION2", false,
       R"({"aion2_foreground":false,"aion2_title":"AION2"})"},
      {"the game in front", "AION2", true, R"({"aion2_foreground":true,"aion2_title":"AION2"})"},
      {"no game", std::nullopt, false, R"({"aion2_foreground":false,"aion2_title":null})"},
  };
  for (const Case& c : cases) {
    FakeWindows windows;
    windows.title = c.title;
    windows.foreground = c.foreground;
    EXPECT_EQ(auto_hide_probe_json(windows), c.expected) << c.name;
    // Comparing the whole vector fixes the count as well as the order: one question of each kind,
    // and the title is still asked for when the foreground answer is false.
    EXPECT_EQ(windows.asked, (std::vector<std::string>{"foreground", "find"})) << c.name;
  }
}

TEST(SettingsCommands, SuspendIsLoggedEveryTimeAndLivesOnlyInMemory) {
  // Held by pointer so that the rig can be replaced by a new one further down, which plays the
  // part of a restart.
  auto rig = std::make_unique<CommandRig>();
  LogCapture logs;
  EXPECT_EQ(describe(rig->call("is_capture_suspended")), "reply false");
  EXPECT_EQ(describe(rig->call("suspend_capture", R"({"suspended":true})")), "reply null");
  EXPECT_EQ(describe(rig->call("suspend_capture", R"({"suspended":true})")), "reply null");
  // The second request changes nothing but is logged again: the command does not compare the new
  // value with the current one.
  EXPECT_EQ(logs.count(Level::Info, "Capture suspended"), 2u);
  EXPECT_EQ(describe(rig->call("is_capture_suspended")), "reply true");
  EXPECT_TRUE(rig->state().capture_suspended->load());
  rig->call("suspend_capture", R"({"suspended":false})");
  EXPECT_EQ(logs.count(Level::Info, "Capture resumed"), 1u);
  // Two suspends and one resume make three lines, so asking is_capture_suspended logs nothing
  // under this target.
  EXPECT_EQ(logs.lines_of(kAppTarget).size(), 3u);
  // Suspended once more so that the flag is true when the settings are read; after a resume, an
  // empty store would say little.
  rig->call("suspend_capture", R"({"suspended":true})");

  // A restart over the same data folder starts resumed, and no setting holds the flag.
  const fs::path data = rig->data_dir();
  EXPECT_EQ(config::settings_entries(*config::load_settings(data)).size(), 0u);
  rig = std::make_unique<CommandRig>();
  EXPECT_EQ(describe(rig->call("is_capture_suspended")), "reply false");
}

// A resource folder with English and Korean skill tables, each naming skill 1 its own way.
struct ResourceFolder {
  TempDir dir;
  ResourceFolder() {
    for (const char* table : {"skills", "npcs"}) fs::create_directories(dir / "i18n" / table);
    write_file(dir / "i18n" / "skills" / "en.json", R"({"1":"Strike"})");
    // The delimiter j is needed because the text itself contains a closing parenthesis followed by
    // a quote, which would end a plain raw string too early.
    write_file(dir / "i18n" / "skills" / "ko.json", R"j({"1":"Strike (ko)"})j");
    // There is no Korean NPC table, so the switch to ko also runs with one of its tables absent
    // and still has to reply null.
    write_file(dir / "i18n" / "npcs" / "en.json", R"({})");
  }
};

TEST(SettingsCommands, LanguageReloadsTheTablesAndStoresTheTextUnchanged) {
  struct Case {
    const char* name;
    std::string language;
    std::string skill;  // what skill 1 is called afterwards
  };
  // Only the exact code ko picks the Korean table. KO and the padded ko are neither folded nor
  // trimmed, and like xx they end with the English name.
  const std::vector<Case> cases = {
      {"supported", "ko", "Strike (ko)"}, {"unsupported", "xx", "Strike"},
      {"case differs", "KO", "Strike"},   {"a path", "../ko", "Strike"},
      {"blanks kept", " ko ", "Strike"},
  };
  for (const Case& c : cases) {
    CommandRig rig;
    ResourceFolder resources;
    // Set after the rig is built, so names from this folder can only have come from the command's
    // reload.
    rig.state().resource_data_dir = resources.dir.path();
    LogCapture logs;
    const std::string args = json::write_json(
        std::map<std::string, std::string>{{"language", c.language}}, json::JsonLayout::Compact);
    EXPECT_EQ(describe(rig.call("set_language", args)), "reply null") << c.name;
    EXPECT_TRUE(logs.contains(Level::Info, "Language change requested: " + c.language)) << c.name;
    EXPECT_EQ(i18n::skill_name(rig.state().skill_names, 1), c.skill) << c.name;
    // Read back from disk. The stored text is what was asked for and not the table in use: KO
    // leaves skill 1 as Strike, yet KO is what the file holds.
    EXPECT_EQ(config::settings_get(*config::load_settings(rig.data_dir()), "dpsMeter.language"),
              c.language)
        << c.name;
    // No event: other windows learn of a language only through update_settings.
    EXPECT_TRUE(rig.shell().events().empty()) << c.name;
  }
}

TEST(SettingsCommands, SameLanguageReloadsButDoesNotRewriteAndNoFolderStillStores) {
  CommandRig rig;
  ResourceFolder resources;
  rig.state().resource_data_dir = resources.dir.path();
  rig.call("set_language", R"({"language":"en"})");
  const fs::path file = rig.data_dir() / "settings.json";
  // With the file gone, its absence after the second call shows that an unchanged value caused no
  // write. The edited table below shows that the reload still took place.
  fs::remove(file);
  write_file(resources.dir / "i18n" / "skills" / "en.json", R"({"1":"Strike again"})");
  rig.call("set_language", R"({"language":"en"})");
  EXPECT_EQ(i18n::skill_name(rig.state().skill_names, 1), "Strike again");
  EXPECT_FALSE(fs::exists(file));

  // Without a folder the reload is skipped with a warning and the loaded names stay. The setting
  // is still stored, and as ko differs from en the file is written again.
  rig.state().resource_data_dir.reset();
  LogCapture logs;
  rig.call("set_language", R"({"language":"ko"})");
  EXPECT_TRUE(logs.contains(Level::Warn, "No i18n data dir available for language reload"));
  EXPECT_EQ(i18n::skill_name(rig.state().skill_names, 1), "Strike again");
  EXPECT_EQ(config::settings_get(*rig.state().settings, "dpsMeter.language"), "ko");
  EXPECT_TRUE(fs::exists(file));
}

TEST(SettingsCommands, ClearSettingsEmptiesTheFileAndTheResetSurvivesARestart) {
  TempDir appdata;
  // Has to be set before the rig exists, because its first start is what looks for the earlier
  // settings. It stays set to the end, so the later loads could find them again.
  ScopedEnv env("APPDATA", appdata.path().string());
  fs::create_directories(appdata / "Morvith");
  write_file(appdata / "Morvith" / "settings.properties", "dpsMeter.language=ko\n");

  CommandRig rig;
  // The first start took the earlier application's settings over.
  EXPECT_EQ(describe(rig.call("get_settings")), R"(reply {"dpsMeter.language":"ko"})");
  // A second key, so that the clear has to remove both an imported value and one set since.
  rig.call("update_settings", R"({"key":"window.main.x","value":"10"})");
  // Drops what update_settings recorded, so that the event check below covers clear_settings
  // alone.
  rig.shell().clear_records();
  EXPECT_EQ(describe(rig.call("clear_settings")), "reply null");
  // The file stays in place holding an empty object instead of being deleted. The old properties
  // file is still there, and the loads below must not import it again.
  EXPECT_EQ(read_file(rig.data_dir() / "settings.json"), "{}");
  EXPECT_EQ(describe(rig.call("get_settings")), "reply {}");
  EXPECT_TRUE(rig.shell().events().empty());

  // The next start (set-up loads the store twice) finds the reset, not the old settings.
  for (int load = 0; load < 2; ++load) {
    EXPECT_TRUE(config::settings_entries(*config::load_settings(rig.data_dir())).empty()) << load;
  }
  EXPECT_EQ(read_file(rig.data_dir() / "settings.json"), "{}");
}

TEST(SettingsCommands, LoggingSwitchesStoreTheirKeys) {
  struct Case {
    const char* command;
    const char* key;
  };
  const std::vector<Case> cases = {
      {"set_debug_logging", "dpsMeter.debugLoggingEnabled"},
      {"set_packet_logging", "dpsMeter.saveRawPackets"},
  };
  for (const Case& c : cases) {
    CommandRig rig;
    EXPECT_EQ(describe(rig.call(c.command, R"({"enabled":true})")), "reply null") << c.command;
    // Switch values are stored as the texts true and false, not as JSON booleans.
    EXPECT_EQ(config::settings_get(*rig.state().settings, c.key), "true") << c.command;
    const fs::path file = rig.data_dir() / "settings.json";
    // Same probe as for the language: repeating true must not bring the file back, while the
    // change to false must write it.
    fs::remove(file);
    rig.call(c.command, R"({"enabled":true})");
    EXPECT_FALSE(fs::exists(file)) << c.command;
    rig.call(c.command, R"({"enabled":false})");
    EXPECT_EQ(config::settings_get(*config::load_settings(rig.data_dir()), c.key), "false")
        << c.command;
  }
}

TEST(SettingsCommands, LoggingSwitchesOpenTheirFilesInTheDataFolder) {
  CommandRig rig;
  rig.call("set_debug_logging", R"({"enabled":true})");
  rig.call("set_packet_logging", R"({"enabled":true})");
  // Taken while packet logging is on, since the checks run only after both switches are off again.
  const std::optional<fs::path> packets = logging::raw_packet_log().current_path();
  // Both go off before the checks, so a failed ASSERT that ends the test early leaves neither log
  // switched on.
  rig.call("set_debug_logging", R"({"enabled":false})");
  rig.call("set_packet_logging", R"({"enabled":false})");
  EXPECT_TRUE(fs::exists(rig.data_dir() / "debug.log"));
  ASSERT_TRUE(packets.has_value());
  EXPECT_EQ(packets->parent_path(), rig.data_dir());
  EXPECT_EQ(packets->filename().string().rfind("packets_", 0), 0u);
}

TEST(SettingsCommands, UiLogLines) {
  std::string hangul;
  // 300 characters but 900 bytes, which tells a limit in characters from one in bytes: this text
  // must pass whole, and one more syllable must be cut without splitting a sequence.
  for (int i = 0; i < 300; ++i) hangul += "\xEA\xB0\x80";  // U+AC00, three bytes each
  struct Case {
    const char* name;
    std::string message;
    std::string logged;
  };
  // Doubling the backslash keeps two inputs apart: a real line break is logged as \n, while a
  // typed backslash and n is logged as \\n. The NUL is appended as a char because a C string
  // literal passed to std::string would end at it. In the last case 299 letters and two breaks
  // make 301 characters; the cut leaves one break, which its escape then turns into two.
  const std::vector<Case> cases = {
      {"empty", "", "UI: "},
      {"301 characters", std::string(301, 'a'), "UI: " + std::string(300, 'a')},
      {"300 Hangul syllables", hangul, "UI: " + hangul},
      {"301 Hangul syllables", hangul + "\xEA\xB0\x81", "UI: " + hangul},
      {"line breaks", "a\nb\r\nc", "UI: a\\nb\\r\\nc"},
      {"a forged line", "ok\n12:00:00.000 ERROR x", "UI: ok\\n12:00:00.000 ERROR x"},
      {"controls", std::string("t\tb\x1b[31m\x7f") + '\0' + "z",
       "UI: t\\tb\\u001b[31m\\u007f\\u0000z"},
      {"backslash", "a\\nb", "UI: a\\\\nb"},
      {"C1 and separators", "x\xC2\x85y\xE2\x80\xA8z\xE2\x80\xA9", "UI: x\\u0085y\\u2028z\\u2029"},
      {"other text unchanged", "caf\xC3\xA9 \xE2\x82\xAC", "UI: caf\xC3\xA9 \xE2\x82\xAC"},
      // The cut counts the page's characters; the escapes come after it.
      {"cut before escaping", std::string(299, 'a') + "\n\n",
       "UI: " + std::string(299, 'a') + "\\n"},
  };
  for (const Case& c : cases) {
    CommandRig rig;
    LogCapture logs;
    // Written by the JSON writer so that control characters survive the trip to the command, which
    // must then do its own escaping for the log.
    const std::string args = json::write_json(
        std::map<std::string, std::string>{{"message", c.message}}, json::JsonLayout::Compact);
    EXPECT_EQ(describe(rig.call("log_from_ui", args)), "reply null") << c.name;
    const std::vector<testing::CapturedLine> lines = logs.lines_of(kAppTarget);
    // One message gives one line even when it holds line breaks. The ASSERT also guards the reads
    // of lines[0] below.
    ASSERT_EQ(lines.size(), 1u) << c.name;
    EXPECT_EQ(lines[0].level, Level::Warn) << c.name;
    EXPECT_EQ(lines[0].text, c.logged) << c.name;
  }
}

TEST(SettingsCommands, DeviceListOrEmptyWhenTheLibraryFails) {
  const std::string_view missing[] = {"libkv-no-such-capture-library.so"};
  const auto not_loaded = capture::load_wpcap(std::span<const std::string_view>(missing));
  // An ASSERT because error() is read next, which needs a failed result.
  ASSERT_FALSE(not_loaded.ok());
  EXPECT_EQ(
      device_list_json(capture::PcapResult<std::vector<std::string>>::failure(not_loaded.error())),
      "[]");

  // The description is listed where there is one and the name otherwise, so eth0 appears as
  // Ethernet "A" and lo as lo. The entry without addresses, tun0, is left out.
  testing::FakePcapApi api({{.name = "eth0", .description = "Ethernet \"A\""},
                            {.name = "tun0", .has_addresses = false},
                            {.name = "lo", .loopback = true}});
  EXPECT_EQ(device_list_json(capture::list_capture_device_names(api)),
            R"(["Ethernet \"A\"","lo"])");
  testing::FakePcapApi failing({{.name = "eth0"}});
  // The library is present here but the listing itself fails; the answer is the same empty array
  // as for a library that did not load.
  failing.fail_listing("no permission");
  EXPECT_EQ(device_list_json(capture::list_capture_device_names(failing)), "[]");
}

}  // namespace
}  // namespace korvane::app::commands
