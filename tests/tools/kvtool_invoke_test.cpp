// kvtool invoke, run as a program: sessions over the replayed party boss-fight log, and the
// session's own line rules.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "account/service_address.h"
#include "app/commands/command_table.h"
#include "presence/presence_loop.h"
#include "support/party_boss_log.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "tools/kvtool_runner.h"

namespace korvane::testing {
namespace {

namespace fs = std::filesystem;

// Writes the session's lines to a file and gives that file to kvtool as standard input, with
// "invoke" put in front of the arguments. The folder has to outlive the run, which it does because
// run_kvtool waits for the process to end. Taking args by value lets the insertion leave the
// caller's list alone.
ToolRun invoke_session(std::vector<std::string> args, const std::string& input) {
  TempDir dir;
  write_file(dir / "input", input);
  args.insert(args.begin(), "invoke");
  return run_kvtool(args, (dir / "input").string());
}

// Drops one trailing newline, so a command's printed JSON can be set inside a {"reply":...}
// object: "{}\n" becomes "{}". The empty check comes first because back() on an empty string is
// undefined.
std::string without_newline(std::string text) {
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// Adds the quotes and escapes nothing, so it gives valid JSON only for a path without quotes,
// backslashes or control characters.
std::string quoted(const std::string& path) {
  return "\"" + path + "\"";
}

// Standard error holds the program's console lines ("HH:MM:SS.mmm LEVEL target: text") and
// nothing else.
bool only_log_lines(const std::string& err) {
  // The colour escape before the level is optional, so both coloured and plain output pass. The
  // pattern is static because building a regex is costly, and regex_match needs the whole line to
  // fit.
  static const std::regex console_line(R"(\d\d:\d\d:\d\d\.\d{3} (\x1b\[\d+m)?[A-Z]+.*)");
  std::istringstream lines(err);
  // Empty standard error passes, since the loop then has no line to refuse.
  for (std::string line; std::getline(lines, line);) {
    if (!std::regex_match(line, console_line)) return false;
  }
  return true;
}

// Takes the output of the separate snapshot and details commands as the reference and expects a
// session over the same log to reply with the same bytes, with and without an actor filter.
TEST(KvtoolInvoke, SnapshotAndDetailsEqualTheReplayCommands) {
  const std::string log = party_boss_log_path().string();
  const std::string resources = replay_resources_path().string();
  const ToolRun snapshot = run_kvtool({"snapshot", "--resources", resources, log});
  const ToolRun details =
      run_kvtool({"details", "--resources", resources, "--target", "70001", log});
  const ToolRun some_actors = run_kvtool(
      {"details", "--resources", resources, "--target", "70001", "--actors", "1285,1287", log});
  // A failed reference run would make the comparison below meaningless, so these checks stop the
  // test.
  ASSERT_EQ(snapshot.exit_code, 0) << snapshot.err;
  ASSERT_EQ(details.exit_code, 0) << details.err;
  ASSERT_EQ(some_actors.exit_code, 0) << some_actors.err;

  // The tick is off because its "dps-update" events would land between the replies and break the
  // exact comparison. The five input lines give three replies: the comment line and the blank line
  // are passed over without an answer.
  const ToolRun run =
      invoke_session({"--off", "tick", "--resources", resources, "--replay", log},
                     "# the meter and the details window\n"
                     "\n"
                     "get_dps_snapshot\n"
                     "get_skill_details {\"targetId\":70001}\n"
                     "get_skill_details {\"targetId\":70001,\"actorIds\":[1285,1287]}\n");
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(only_log_lines(run.err)) << run.err;
  EXPECT_EQ(run.out, "{\"reply\":" + without_newline(snapshot.out) + "}\n" +
                         "{\"reply\":" + without_newline(details.out) + "}\n" +
                         "{\"reply\":" + without_newline(some_actors.out) + "}\n");
}

// Gets the damage event count from the separate replay command, then expects replay_file to name
// the same figures and leave a fight that get_fight_history lists.
TEST(KvtoolInvoke, ReplayFileSavesTheFightsAndRepliesTheTrueFigures) {
  TempDir data;
  const std::string log = party_boss_log_path().string();
  const std::string resources = replay_resources_path().string();
  const ToolRun replay = run_kvtool({"replay", "--resources", resources, log});
  // The 27 passed to substr is the length of the expected prefix; that it equals the packet count
  // is a coincidence. The event count after the prefix is left open and read on the next line.
  ASSERT_EQ(replay.out.substr(0, 27), "{\"packets\":27,\"damageEvents") << replay.out;
  // The 8 skips Events": itself, so the text now starts at the number. For
  // {"packets":27,"damageEvents":5} it would hold 5} and the newline, and cutting at the brace
  // below leaves 5.
  const std::string events = replay.out.substr(replay.out.find("Events\":") + 8);

  const ToolRun run =
      invoke_session({"--data", data.path().string(), "--off", "tick", "--resources", resources},
                     "replay_file {\"filePath\":" + quoted(log) + "}\n" + "get_fight_history\n");
  EXPECT_EQ(run.exit_code, 0) << run.err;
  const std::string first_line = run.out.substr(0, run.out.find('\n'));
  EXPECT_EQ(first_line, "{\"reply\":\"Replay complete. 27 packets, " +
                            events.substr(0, events.find('}')) + " damage events.\"}");
  // The id carries the target 70001 and a time in milliseconds. The same id names the file checked
  // in the history folder below, so a change to its form breaks both checks.
  EXPECT_NE(run.out.find("{\"reply\":[{\"id\":\"auto_70001_1748754001000\",\"bossName\":\"Test "
                         "Ogre\""),
            std::string::npos)
      << run.out;
  // The data folder given stays, with the saved fight in it.
  EXPECT_TRUE(fs::exists(data / "history" / "auto_70001_1748754001000.json"));
}

// Puts a replay that can't open its file between two snapshots. The session has to answer it with
// a rejection, go on to the next line and still end with 0.
TEST(KvtoolInvoke, AFailedReplayKeepsTheSnapshot) {
  const std::string log = party_boss_log_path().string();
  const std::string resources = replay_resources_path().string();
  const ToolRun run = invoke_session({"--off", "tick", "--resources", resources, "--replay", log},
                                     "get_dps_snapshot\n"
                                     "replay_file {\"filePath\":\"/nonexistent/log.txt\"}\n"
                                     "get_dps_snapshot\n");
  EXPECT_EQ(run.exit_code, 0) << run.err;
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < run.out.size();) {
    const std::size_t end = run.out.find('\n', at);
    lines.push_back(run.out.substr(at, end - at));
    at = end + 1;
  }
  // Stops here on a wrong count, because the checks below index the lines directly.
  ASSERT_EQ(lines.size(), 3u) << run.out;
  EXPECT_EQ(lines[1], "{\"rejected\":\"Failed to read file: No such file or directory\"}");
  EXPECT_EQ(lines[2], lines[0]);
  // Two empty snapshots would also be equal, so this makes sure the kept one really holds the
  // fight's target.
  EXPECT_NE(lines[0].find("\"targetId\":70001"), std::string::npos);
}

// Sends each name of the command table without arguments and expects a reply or a rejection for
// it. An {"unhandled":true} line, which a session gives for a name it doesn't serve, fails the
// check on the line's start.
TEST(KvtoolInvoke, EveryNameOfTheTableIsAnsweredNoneIsLeftToTheShell) {
  TempDir data;
  std::string input;
  for (const auto& command : app::commands::command_table()) {
    input += std::string(command.name) + "\n";
  }
  // The size is pinned, so a command added to or removed from the table needs this number and the
  // answer count below changed together.
  ASSERT_EQ(app::commands::command_table().size(), 67u);
  // No --off here: this session has to show that the tick runs, so its output mixes events with
  // answers.
  const ToolRun run = invoke_session({"--data", data.path().string()}, input);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  std::istringstream lines(run.out);
  int answers = 0;
  int ticks = 0;
  // Events are set aside before the answers are counted, as their number depends on timing. The
  // ticks sum adds 1 for a line that starts as a "dps-update" event and 0 otherwise.
  for (std::string line; std::getline(lines, line);) {
    // The UI tick runs as in the program: its first "dps-update" comes at once.
    ticks += line.starts_with("{\"event\":\"dps-update\",\"to\":\"*\",\"payload\":{");
    if (line.starts_with("{\"event\"")) continue;
    EXPECT_TRUE(line.starts_with("{\"reply\"") || line.starts_with("{\"rejected\""))
        << "answer " << answers << ": " << line;
    ++answers;
  }
  EXPECT_EQ(answers, 67);
  EXPECT_GT(ticks, 0);
}

// The debug log through the commands, as the program writes it: one start line for two
// switches on, each page line cut to its 240 bytes (a character never split) and its line
// breaks and control characters escaped, nothing after the switch off.
TEST(KvtoolInvoke, TheDebugLogSwitchWritesThePagesLinesOnly) {
  TempDir data;
  std::string hangul;
  for (int i = 0; i < 100; ++i) hangul += "\xEC\xA0\x84";  // U+C804
  // The 301 letters exceed both limits under test, 240 bytes in the file and 300 characters on the
  // console. The doubled backslashes reach the session as JSON escapes, so the message it decodes
  // holds real line breaks and control characters, which the log must escape again.
  const std::string input =
      "set_debug_logging {\"enabled\":true}\n"
      "set_debug_logging {\"enabled\":true}\n"
      "log_from_ui {\"message\":\"" +
      std::string(301, 'a') +
      "\"}\n"
      "log_from_ui {\"message\":\"" +
      hangul +
      "\"}\n"
      "log_from_ui {\"message\":\"\"}\n"
      "log_from_ui {\"message\":\"two\\nlines\\r\\tbell \\u0007 esc \\u001b[31m next "
      "\\u0085 sep \\u2028 end\"}\n"
      "log_from_ui {\"message\":\"plain words\"}\n"
      "set_debug_logging {\"enabled\":false}\n"
      "log_from_ui {\"message\":\"after the switch\"}\n";
  // Both the replies and debug.log are compared whole, so the parts that --off can name are all
  // switched off to keep their output away.
  const ToolRun run =
      invoke_session({"--data", data.path().string(), "--off", "tick,recorder,roster"}, input);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  std::string replies;
  // One null reply for each of the nine input lines, including the repeated switch on and the
  // message sent after the switch off.
  for (int i = 0; i < 9; ++i) replies += "{\"reply\":null}\n";
  EXPECT_EQ(run.out, replies);

  // The limit covers "UI: " and the closing dots as well. For the letters, 4 + 233 + 3 is exactly
  // 240 bytes. Each Hangul character takes 3 bytes, so 77 of them give 4 + 231 + 3 = 238, and a
  // 78th would make 241.
  std::string hangul_kept;
  for (int i = 0; i < 77; ++i) hangul_kept += "\xEC\xA0\x84";
  const std::vector<std::string> expected = {
      "INFO logger - Debug file logging started: " + (data / "debug.log").string(),
      "WARN app - UI: " + std::string(233, 'a') + "...",
      "WARN app - UI: " + hangul_kept + "...",
      "WARN app - UI: ",
      "WARN app - UI: two\\nlines\\r\\tbell \\u0007 esc \\u001b[31m next \\u0085 sep "
      "\\u2028 end",
      "WARN app - UI: plain words",
  };
  static const std::regex stamp(R"(\d\d:\d\d:\d\d\.\d{3} )");
  std::vector<std::string> written;
  std::istringstream file(read_file(data / "debug.log"));
  for (std::string line; std::getline(file, line);) {
    // The stamp is 13 characters with its trailing space: 12 for the time and 1 for the space. It
    // differs on each run, so it is checked by form and cut off before the comparison.
    EXPECT_TRUE(line.size() > 13 && std::regex_match(line.substr(0, 13), stamp)) << line;
    // A line too short for a stamp is kept whole; substr with a start past the end would throw
    // instead of showing the line in the failure.
    written.push_back(line.size() > 13 ? line.substr(13) : line);
  }
  EXPECT_EQ(written, expected);
  // The switch is also saved as a setting, and its value is the string "false", not a JSON
  // boolean.
  EXPECT_NE(read_file(data / "settings.json").find("\"dpsMeter.debugLoggingEnabled\": \"false\""),
            std::string::npos);

  // The console keeps the page's first 300 characters; it alone sees the switch off.
  EXPECT_NE(run.err.find("UI: " + std::string(300, 'a') + "\n"), std::string::npos);
  // Together with the check above, this pins the console's cut at exactly 300 letters.
  EXPECT_EQ(run.err.find(std::string(301, 'a')), std::string::npos);
  EXPECT_NE(run.err.find("Debug file logging stopped"), std::string::npos);
  EXPECT_NE(run.err.find("UI: after the switch"), std::string::npos);
}

// Runs one session through events, replies, rejections and names without a handler, and compares
// the whole output, so the order of the lines counts too.
TEST(KvtoolInvoke, EventsRejectionsAndUnknownNames) {
  TempDir data;
  ScopedEnv no_service("KORVANE_API", std::nullopt);
  // Both expected values are JSON fragments, either null or a string with its own quotes, because
  // they are spliced into the capture status below. They depend on what was built in, so the test
  // holds for builds with and without these settings.
  const std::string service_missing =
      account::built_in_account_origin()
          ? "null"
          : "\"no address is set for the account service (KORVANE_API, or "
            "the build's account service origin)\"";
  const std::string discord_missing =
      presence::built_in_discord_application_id().empty()
          ? "\"this build has no Discord application id (the build setting "
            "KV_DISCORD_APPLICATION_ID is empty), so it shows no Discord activity\""
          : "null";
  const ToolRun run =
      invoke_session({"--data", data.path().string(), "--off", "tick"},
                     "update_settings {\"key\":\"dpsMeter.theme\",\"value\":\"dark\"}\n"
                     "update_settings {\"key\":\"dpsMeter.theme\",\"value\":\"dark\"}\n"
                     "get_settings\n"
                     "GET_PING\n"
                     "download_and_install_msi {}\n"
                     "delete_fight {\"id\":5}\n"
                     "delete_fight {\"id\":\"..\"}\n"
                     "get_capture_status\n"
                     "get_app_version   \n"
                     "get_pingx\n");
  EXPECT_EQ(run.exit_code, 0) << run.err;
  // Ten commands give eleven lines. The first update sends its event before its reply, and the
  // second, with the same value, sends no event. GET_PING and get_pingx show that names match by
  // case and in full, while the spaces after get_app_version do no harm. The version is spelled
  // out, so it has to change along with the program's.
  EXPECT_EQ(run.out,
            "{\"event\":\"setting-changed\",\"to\":\"*\",\"payload\":{\"key\":\"dpsMeter.theme\","
            "\"value\":\"dark\"}}\n"
            "{\"reply\":null}\n"
            "{\"reply\":null}\n"
            "{\"reply\":{\"dpsMeter.theme\":\"dark\"}}\n"
            "{\"unhandled\":true}\n"
            "{\"unhandled\":true}\n"
            "{\"rejected\":\"invalid args `id` for command `delete_fight`: invalid type: integer "
            "`5`, expected a string\"}\n"
            "{\"rejected\":\"Invalid fight id \\\"..\\\"\"}\n"
            "{\"reply\":{\"accountServiceMissing\":" +
                service_missing +
                ",\"captureOff\":null,\"characterName\":null,\"characterNameFromGame\":"
                "false,\"device\":\"\",\"discordActivityMissing\":" +
                discord_missing +
                ",\"hotkeysRefused\":[],\"ip\":\"127.0.0.1\",\"languages\":[],"
                "\"localPlayerId\":null,\"locked\":false,\"port\":null,"
                "\"settingsKept\":null}}\n"
                "{\"reply\":\"2.0.44\"}\n"
                "{\"unhandled\":true}\n");
  EXPECT_NE(read_file(data / "settings.json").find("dpsMeter.theme"), std::string::npos);
}

// Separates the exit codes: 2 for bad arguments or a malformed input line, 1 for a log that can't
// be read, and 0 for a session with no input at all.
TEST(KvtoolInvoke, Faults) {
  const ToolRun bad_json =
      invoke_session({"--off", "tick"}, "get_ping\nupdate_settings {\"key\":\n");
  EXPECT_EQ(bad_json.exit_code, 2);
  EXPECT_EQ(bad_json.out, "{\"reply\":null}\n");
  // The leading newline shows that the message starts a line of its own after log lines. The
  // argument faults below use starts_with instead, since their message has to be the first thing
  // written.
  EXPECT_NE(bad_json.err.find("\nkvtool invoke: line 2: the arguments are not one JSON value: "),
            std::string::npos)
      << bad_json.err;

  const ToolRun unknown = invoke_session({"--fast"}, "");
  EXPECT_EQ(unknown.exit_code, 2);
  EXPECT_TRUE(unknown.err.starts_with("kvtool invoke: unknown argument '--fast'\n")) << unknown.err;
  const ToolRun twice = invoke_session({"--data", "a", "--data", "b"}, "");
  EXPECT_EQ(twice.exit_code, 2);
  EXPECT_TRUE(twice.err.starts_with("kvtool invoke: --data given twice\n")) << twice.err;
  const ToolRun missing_log = invoke_session(
      {"--off", "tick", "--replay", (fs::path(KV_TEST_DATA_DIR) / "replay" / "gone.txt").string()},
      "");
  EXPECT_EQ(missing_log.exit_code, 1);
  EXPECT_EQ(missing_log.out, "");
  EXPECT_NE(
      missing_log.err.find("\nkvtool invoke: Failed to read file: No such file or directory\n"),
      std::string::npos)
      << missing_log.err;
  // One unknown name spoils the whole --off list even beside a valid one, and an empty list is
  // refused too. For the interval, 0 lies just below the range and "5s" has text after its number.
  for (const auto& [args, text] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"--off", "tick,clock"}, "--off takes a list of tick, recorder and roster"},
           {{"--off", ""}, "--off takes a list of tick, recorder and roster"},
           {{"--recorder-interval", "0"}, "--recorder-interval takes 1 to 86400000 milliseconds"},
           {{"--recorder-interval", "5s"}, "--recorder-interval takes 1 to 86400000 milliseconds"},
       }) {
    const ToolRun bad = invoke_session(args, "get_ping\n");
    EXPECT_EQ(bad.exit_code, 2) << text;
    // The input holds a valid command, so empty output shows that the arguments are refused before
    // any line is answered.
    EXPECT_EQ(bad.out, "");
    EXPECT_TRUE(bad.err.starts_with("kvtool invoke: " + text)) << bad.err;
  }
  const ToolRun empty = invoke_session({"--off", "tick"}, "");
  EXPECT_EQ(empty.exit_code, 0);
  EXPECT_EQ(empty.out, "");
}

TEST(KvtoolInvoke, OnlineCommandsAnswerWithoutAnAccount) {
  TempDir data;
  ScopedEnv no_service("KORVANE_API", std::nullopt);
  const ToolRun run = invoke_session(
      {"--data", data.path().string(), "--off", "tick"},
      "account_status\n"
      "account_status_cached\n"
      "show_update_window {\"current\":\"v2.0.44\",\"latest\":\"v9.9.9\",\"msiUrl\":\"\"}\n"
      "fetch_url {\"url\":\"ftp://127.0.0.1/x\"}\n"
      "upload_fight {\"fightId\":\"../x\"}\n"
      "share_status\n");
  EXPECT_EQ(run.exit_code, 0) << run.err;
  // Without an account the status commands still reply, with null or an empty object, and are not
  // rejected. The rejections come from the arguments: a URL scheme other than http or https, and a
  // fight id that holds a path.
  EXPECT_EQ(run.out,
            "{\"reply\":null}\n"
            "{\"reply\":null}\n"
            "{\"reply\":false}\n"
            "{\"rejected\":\"not an absolute http or https URL: \\\"ftp://127.0.0.1/x\\\"\"}\n"
            "{\"rejected\":\"invalid fight id \\\"../x\\\"\"}\n"
            "{\"reply\":{}}\n");
}

}  // namespace
}  // namespace korvane::testing
