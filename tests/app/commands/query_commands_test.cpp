// The query and state commands against a temporary data folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "account/account_records.h"
#include "account/service_address.h"
#include "app/capture_notice.h"
#include "config/settings.h"
#include "logging/level.h"
#include "presence/presence_loop.h"
#include "stats/dps_calculator.h"
#include "support/command_rig.h"
#include "support/log_capture.h"
#include "support/scoped_env.h"
#include "support/store_state_access.h"
#include "support/temp_dir.h"

namespace korvane::app::commands {
namespace {

using testing::CommandRig;
using testing::describe;
using testing::ScopedEnv;

// The exact replies below are those of a session that knows an account service.
constexpr const char* kServiceKnown = "http://127.0.0.1:9";

// The status's Discord field in this build: null when the build names a Discord application.
std::string discord_field() {
  if (!presence::built_in_discord_application_id().empty()) return "null";
  return "\"this build has no Discord application id (the build setting "
         "KV_DISCORD_APPLICATION_ID is empty), so it shows no Discord activity\"";
}

TEST(QueryCommands, CaptureStatusWithNothingLockedAndNoIdentity) {
  ScopedEnv env("KORVANE_API", kServiceKnown);
  CommandRig rig;
  EXPECT_EQ(describe(rig.call("get_capture_status")),
            R"(reply {"accountServiceMissing":null,"captureOff":null,"characterName":null,)"
            R"("characterNameFromGame":false,"device":"","discordActivityMissing":)" +
                discord_field() +
                R"(,"hotkeysRefused":[],"ip":"127.0.0.1","languages":[],)"
                R"("localPlayerId":null,"locked":false,"port":null,"settingsKept":null})");
}

// The languages the settings offer beside English: those whose names the resource data
// folder holds.
TEST(QueryCommands, CaptureStatusNamesTheLanguagesOfTheResourceFolder) {
  CommandRig rig;
  rig.state().resource_data_dir =
      std::filesystem::path(KV_TEST_DATA_DIR) / "i18n" / "two_languages";
  const std::string reply = describe(rig.call("get_capture_status"));
  EXPECT_NE(reply.find(R"("languages":["de","en","zh-Hant"],)"), std::string::npos) << reply;
}

// For as long as capture is off every page can read why, and what allows it.
TEST(QueryCommands, CaptureStatusSaysWhyCaptureIsOff) {
  ScopedEnv env("KORVANE_API", kServiceKnown);
  CommandRig rig;
  {
    std::lock_guard lock(rig.state().capture_off.mutex);
    rig.state().capture_off.value = capture_off_notice(CaptureBlock::Permission, "/opt/k v/meter");
  }
  const std::string reply = describe(rig.call("get_capture_status"));
  EXPECT_TRUE(reply.starts_with(
      R"(reply {"accountServiceMissing":null,"captureOff":{"command":"sudo setcap )"
      R"(cap_net_raw=p '/opt/k v/meter'",)"
      R"("message":"Capture is off: this program may not capture packets.)"))
      << reply;
  EXPECT_NE(reply.find(R"("reason":"permission"},"characterName":null,)"), std::string::npos);
}

TEST(QueryCommands, CaptureStatusWithALockAndTheGamesIdentity) {
  ScopedEnv env("KORVANE_API", kServiceKnown);
  CommandRig rig;
  auto& detector = *rig.state().capture_control;
  detector.note_candidate_port(16000, 16000, 50000, "Loopback Pseudo-Interface");
  detector.try_lock_candidate(16000, 50000, "Loopback Pseudo-Interface");
  rig.state().store->set_local_player(1285, "Alice \"A\"");
  EXPECT_EQ(
      describe(rig.call("get_capture_status")),
      R"(reply {"accountServiceMissing":null,"captureOff":null,"characterName":"Alice \"A\"",)"
      R"("characterNameFromGame":true,"device":"Loopback Pseudo-Interface",)"
      R"("discordActivityMissing":)" +
          discord_field() +
          R"(,"hotkeysRefused":[],"ip":"Loopback Pseudo-Interface","languages":[],)"
          R"("localPlayerId":1285,"locked":true,"port":16000,"settingsKept":null})");
  // A loot-inferred identity is not the game's own record.
  korvane::testing::write_state(*rig.state().store,
                                [](store::detail::StoreState& s) { s.identity_from_loot = true; });
  EXPECT_NE(describe(rig.call("get_capture_status")).find(R"("characterNameFromGame":false)"),
            std::string::npos);
}

TEST(QueryCommands, CaptureStatusNamesTheHotkeysAnotherProgramHolds) {
  struct Case {
    std::uint32_t bits;
    const char* names;
  };
  const Case cases[] = {
      {0, R"("hotkeysRefused":[])"},
      {kToggleHotkeyBit, R"("hotkeysRefused":["toggle"])"},
      {kReloadHotkeyBit | kLockHotkeyBit, R"("hotkeysRefused":["reload","lock"])"},
      {kReloadHotkeyBit | kToggleHotkeyBit | kLockHotkeyBit,
       R"("hotkeysRefused":["reload","toggle","lock"])"},
  };
  for (const Case& c : cases) {
    CommandRig rig;
    rig.state().hotkeys_refused = c.bits;
    EXPECT_NE(describe(rig.call("get_capture_status")).find(c.names), std::string::npos) << c.bits;
  }
}

// The account group is disabled exactly when the account commands would be refused for want
// of an address, and says so in the words of their refusal.
TEST(QueryCommands, CaptureStatusSaysWhenNoAccountServiceIsKnown) {
  const std::string missing = "\"" + account::no_service_address_text() + "\"";
  const std::string unset = account::built_in_account_origin() ? "null" : missing;
  struct Case {
    std::optional<std::string> korvane_api;
    std::string field;
  };
  const std::vector<Case> cases = {
      {kServiceKnown, "null"},
      {"", "null"},           // taken as it stands, as the commands take it
      {"\xff", unset},        // not UTF-8: as if unset
      {std::nullopt, unset},  // the build's own origin, if any
  };
  for (const Case& c : cases) {
    ScopedEnv env("KORVANE_API", c.korvane_api);
    CommandRig rig;
    const std::string reply = describe(rig.call("get_capture_status"));
    EXPECT_TRUE(reply.starts_with(R"(reply {"accountServiceMissing":)" + c.field + ","))
        << c.korvane_api.value_or("(unset)") << ": " << reply;
    if (c.field == "null") continue;
    const std::string refused = describe(rig.call("account_begin_link"));
    EXPECT_NE(refused.find(account::no_service_address_text()), std::string::npos) << refused;
  }
}

TEST(QueryCommands, PingAndFixedAnswers) {
  CommandRig rig;
  EXPECT_EQ(describe(rig.call("get_ping")), "reply null");
  EXPECT_EQ(describe(rig.call("discord_activity_available")), "reply true");
  EXPECT_EQ(describe(rig.call("get_app_version")), R"(reply "2.0.44")");
}

TEST(QueryCommands, TargetModeNormalisation) {
  struct Case {
    const char* text;
    stats::TargetMode mode;
  };
  const std::vector<Case> cases = {
      {"bossTargets", stats::TargetMode::BossTargets},
      {"mostDamage", stats::TargetMode::MostDamage},
      {"mostRecent", stats::TargetMode::MostRecent},
      {"allTargets", stats::TargetMode::AllTargets},
      {"trainTargets", stats::TargetMode::TrainTargets},
      {"lastHitByMe", stats::TargetMode::LastHitByMe},
      {"MOSTDAMAGE", stats::TargetMode::LastHitByMe},
      {"bossTargets ", stats::TargetMode::LastHitByMe},
      {"", stats::TargetMode::LastHitByMe},
  };
  for (const Case& c : cases) {
    CommandRig rig;
    EXPECT_EQ(describe(rig.call("set_target_mode", fmt::format(R"({{"mode":"{}"}})", c.text))),
              "reply null")
        << c.text;
    EXPECT_EQ(rig.state().calculator.value.target_mode, c.mode) << c.text;
  }
}

TEST(QueryCommands, SameTargetModeKeepsTheCachedSnapshot) {
  CommandRig rig;
  EXPECT_EQ(describe(rig.call("get_dps_snapshot")).substr(0, 7), "reply {");
  const std::int64_t computed = rig.state().calculator.value.last_revision;
  ASSERT_NE(computed, -1);
  rig.call("set_target_mode", R"({"mode":"bossTargets"})");
  EXPECT_EQ(rig.state().calculator.value.last_revision, computed);
  rig.call("set_target_mode", R"({"mode":"allTargets"})");
  EXPECT_EQ(rig.state().calculator.value.last_revision, -1);
  EXPECT_NE(describe(rig.call("get_dps_snapshot")).find(R"("targetMode":"allTargets")"),
            std::string::npos);
}

TEST(QueryCommands, SettingsChangedOnceReachEveryWindow) {
  CommandRig rig;
  rig.shell().add_window("settings");
  const std::filesystem::path file = rig.data_dir() / "settings.json";
  EXPECT_EQ(describe(rig.call("get_settings")), "reply {}");

  EXPECT_EQ(describe(rig.call("update_settings", R"({"key":"dpsMeter.theme","value":"dark"})")),
            "reply null");
  ASSERT_EQ(rig.shell().events().size(), 1u);
  const testing::EmittedEvent event = rig.shell().events().front();
  EXPECT_EQ(event.label, "*");
  EXPECT_EQ(event.event, "setting-changed");
  EXPECT_EQ(event.payload_json, R"({"key":"dpsMeter.theme","value":"dark"})");
  EXPECT_TRUE(std::filesystem::exists(file));

  // The same value again: no event and no write.
  std::filesystem::remove(file);
  rig.shell().clear_records();
  EXPECT_EQ(describe(rig.call("update_settings", R"({"key":"dpsMeter.theme","value":"dark"})")),
            "reply null");
  EXPECT_TRUE(rig.shell().events().empty());
  EXPECT_FALSE(std::filesystem::exists(file));

  // Any key is accepted, and the text values come back as one object.
  rig.call("update_settings", R"({"key":"x \"quoted\"","value":"\u00e9"})");
  EXPECT_EQ(describe(rig.call("get_settings")),
            R"(reply {"dpsMeter.theme":"dark","x \"quoted\"":"é"})");
  EXPECT_EQ(config::settings_get(*config::load_settings(rig.data_dir()), "x \"quoted\""), "é");
}

// When "settings.json" cannot take the change (a FIFO, a link to /dev/null, a folder), the
// failed save is logged and no window is told of a change the next start would not show; the
// thing in the file's place is left as it was.
TEST(QueryCommands, ASettingTheFileCannotTakeIsNotAnnounced) {
  const char* const kinds[] = {"fifo", "link to /dev/null", "folder"};
  for (const std::string kind : kinds) {
    CommandRig rig;
    const std::filesystem::path file = rig.data_dir() / "settings.json";
    std::filesystem::remove(file);
    if (kind == "fifo") {
      ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    } else if (kind == "link to /dev/null") {
      std::filesystem::create_symlink("/dev/null", file);
    } else {
      std::filesystem::create_directory(file);
    }
    const auto type = std::filesystem::symlink_status(file).type();
    testing::LogCapture logs(logging::Level::Warn);
    EXPECT_EQ(describe(rig.call("update_settings", R"({"key":"dpsMeter.theme","value":"dark"})")),
              "reply null")
        << kind;
    EXPECT_TRUE(rig.shell().events().empty()) << kind;
    const auto lines = logs.lines_of(config::kSettingsTarget);
    ASSERT_EQ(lines.size(), 1u) << kind;
    EXPECT_TRUE(lines[0].text.starts_with("Could not write " + file.string() + ": "))
        << lines[0].text;
    EXPECT_EQ(std::filesystem::symlink_status(file).type(), type) << kind;
  }
}

// A value the settings file could not hold is rejected with the store's reason; nothing changes
// and no window hears of it.
TEST(QueryCommands, ASettingTooLargeForTheFileIsRejected) {
  CommandRig rig;
  rig.call("update_settings", R"({"key":"dpsMeter.theme","value":"dark"})");
  const std::string file = testing::read_file(rig.data_dir() / "settings.json");
  rig.shell().clear_records();
  const std::string big(std::size_t{5} << 20, 'x');
  const std::string reply =
      describe(rig.call("update_settings", R"({"key":"dpsMeter.note","value":")" + big + "\"}"));
  EXPECT_TRUE(reply.starts_with("rejected The settings would take ")) << reply.substr(0, 80);
  EXPECT_TRUE(rig.shell().events().empty());
  EXPECT_EQ(describe(rig.call("get_settings")), R"(reply {"dpsMeter.theme":"dark"})");
  EXPECT_EQ(testing::read_file(rig.data_dir() / "settings.json"), file);
}

// A settings file that could not be read at start is kept; the capture status the settings
// view reads says so.
TEST(QueryCommands, CaptureStatusNamesAKeptSettingsFile) {
  CommandRig rig;
  const std::filesystem::path file = rig.data_dir() / "settings.json";
  std::filesystem::remove(file);
  std::filesystem::create_directory(file);
  rig.state().settings = config::load_settings(rig.data_dir());
  const std::string reply = describe(rig.call("get_capture_status"));
  const std::string kept = R"("settingsKept":"Refused to read )" + file.string() +
                           R"(: Is a directory (os error 21); it is kept as it is, and setting )"
                           R"(changes last only until the meter closes"})";
  EXPECT_TRUE(reply.ends_with(kept)) << reply;
}

TEST(QueryCommands, CachedAccountStatus) {
  CommandRig rig;
  // Right after start-up nothing has been checked.
  EXPECT_EQ(describe(rig.call("account_status_cached")), "reply null");
  account::AccountSummary summary;
  summary.display_name = "Ada";
  summary.supporter = true;
  summary.scopes = {"logs:write"};
  summary.extra.emplace("zeta", json::JsonValue(std::uint64_t{1}));
  rig.state().account_cache.set_asked(summary);
  EXPECT_EQ(describe(rig.call("account_status_cached")),
            R"(reply {"displayName":"Ada","supporter":true,"scopes":["logs:write"],"zeta":1})");
  // Signing out forgets it without asking the service.
  EXPECT_EQ(describe(rig.call("account_sign_out")), "reply null");
  EXPECT_EQ(describe(rig.call("account_status_cached")), "reply null");
}

TEST(QueryCommands, SignOutRemovesTheTokenAndForgetsTheAccount) {
  CommandRig rig;
  testing::LogCapture logs;
  // No token file: nothing to warn about.
  EXPECT_EQ(describe(rig.call("account_sign_out")), "reply null");
  for (const auto& line : logs.lines()) EXPECT_NE(line.level, logging::Level::Warn) << line.text;
  EXPECT_TRUE(logs.contains(logging::Level::Info, "Account signed out on this machine"));
  EXPECT_TRUE(std::holds_alternative<account::AccountAsked>(rig.state().account_cache.get()));

  const std::filesystem::path token = rig.data_dir() / "credentials.dat";
  testing::write_file(token, "protected");
  EXPECT_EQ(describe(rig.call("account_sign_out")), "reply null");
  EXPECT_FALSE(std::filesystem::exists(token));

  // A token that cannot be removed is warned about; the sign-out still goes through.
  std::filesystem::create_directory(token);
  testing::write_file(token / "inside", "x");
  logs.clear();
  EXPECT_EQ(describe(rig.call("account_sign_out")), "reply null");
  EXPECT_TRUE(logs.contains(logging::Level::Warn, "Could not remove " + token.string() +
                                                      ": Is a directory (os error 21)"));
  EXPECT_TRUE(std::filesystem::exists(token));
  const auto lines = logs.lines_of("korvane_dps_meter_lib::app");
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().text, "Account signed out on this machine");
}

}  // namespace
}  // namespace korvane::app::commands
