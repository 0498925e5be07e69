// The application on the GTK shell under Xvfb: set-up, the UI tick and the command table in
// the real shell, read back in the page of "main".
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/app_probe_driver.h"
#include "support/party_boss_log.h"
#include "support/temp_dir.h"
#include "support/xvfb_server.h"

namespace korvane::app {
namespace {

using korvane::testing::AppProbe;
using korvane::testing::TempDir;
using korvane::testing::XvfbServer;

constexpr int kWaitMs = korvane::testing::kAppProbeWaitMs;

// Asks "main" until its page has loaded from the shell's scheme and `ready` holds there.
bool wait_for_page(AppProbe& probe, const std::string& ready) {
  return probe.poll("main",
                    "location.protocol === 'korvane:' && !!window.korvaneShell && (" + ready + ")",
                    "true") == "true";
}

TEST(AppGui, TheProgramsMeterDrawsTheRowsOfAReplayedFight) {
  auto server = XvfbServer::start();
  if (!server) GTEST_SKIP() << "Xvfb is not installed";
  TempDir home;
  const std::string root = home.path().string();
  AppProbe probe(
      AppProbe::environment(server->display_name(), root,
                            {"KV_PROBE_PAGES=program",
                             "KV_PROBE_RESOURCES=" + testing::replay_resources_path().string()}));
  ASSERT_TRUE(probe.started());
  ASSERT_TRUE(probe.wait_for("setup done"));
  ASSERT_TRUE(wait_for_page(probe, "!!document.querySelector('.list')"))
      << "the meter page did not load in main";

  // The replay feeds the store; the UI tick pushes the rows and the meter draws them.
  const std::string log = testing::party_boss_log_path().string();
  probe.send("eval main return await window.korvaneShell.invoke('replay_file', {filePath: '" + log +
             "'});");
  const auto replayed = probe.wait_for_any({"result \"", "error "});
  ASSERT_TRUE(replayed);
  EXPECT_NE(replayed->find("Replay complete."), std::string::npos) << *replayed;

  const auto drawn_names = [&probe]() -> std::optional<std::string> {
    std::optional<std::string> names;
    for (int attempt = 0; attempt < 300 && names != R"(["Alice","Bob","Carl"])"; ++attempt) {
      probe.send(
          "eval main await new Promise((r) => setTimeout(r, 100));"
          "return [...document.querySelectorAll('.list .item:not([hidden]) .name')]"
          ".map((el) => el.textContent).sort();");
      const auto answer = probe.wait_for_any({"result [", "error "});
      if (!answer) return std::nullopt;
      if (answer->starts_with("result ")) names = answer->substr(7);
    }
    return names;
  };
  EXPECT_EQ(drawn_names(), R"(["Alice","Bob","Carl"])");
  probe.send("eval main return document.querySelector('.bossName').textContent;");
  EXPECT_EQ(probe.wait_for_any({"result \"", "error "}), R"(result "Test Ogre")");

  // What the screen shows: the overlay's corner of the display, as a PNG.
  const std::string picture = root + "/meter.png";
  probe.send("screenshot " + picture + " 480 320");
  EXPECT_EQ(probe.wait_for("screenshot "), "ok");
  EXPECT_GT(std::filesystem::file_size(picture), 1000u);
  if (const char* keep = std::getenv("KV_KEEP_SCREENSHOT")) {
    std::filesystem::copy_file(picture, keep, std::filesystem::copy_options::overwrite_existing);
  }

  // The fight stands still, so the tick has nothing new to send; a page that loads again gets
  // the rows all the same.
  probe.send(
      "eval main window.__beforeReload = true; setTimeout(() => location.reload(), 0);"
      "return true;");
  ASSERT_TRUE(probe.wait_for_any({"result ", "error "}));
  ASSERT_TRUE(wait_for_page(probe, "!!document.querySelector('.list') && !window.__beforeReload"))
      << "the meter page did not load again";
  EXPECT_EQ(drawn_names(), R"(["Alice","Bob","Carl"])") << "after the page loaded again";

  probe.send("quit");
  EXPECT_EQ(probe.child().wait_for_exit(kWaitMs), 0);
}

TEST(AppGui, AReplayedLogsRowsReachTheMeterPageAsDpsUpdates) {
  auto server = XvfbServer::start();
  if (!server) GTEST_SKIP() << "Xvfb is not installed";
  TempDir home;
  const std::string root = home.path().string();
  AppProbe probe(
      AppProbe::environment(server->display_name(), root,
                            {"KV_PROBE_RESOURCES=" + testing::replay_resources_path().string()}));
  ASSERT_TRUE(probe.started());
  ASSERT_TRUE(probe.wait_for("setup done")) << "set-up did not run in the shell";
  // The page loads after set-up; until then "main" shows a blank document.
  ASSERT_TRUE(wait_for_page(probe, "true")) << "the page of main did not load";

  // The page waits for the first update with rows after it asked for the replay; the golden
  // snapshot goes through the page's own JSON, so both sides read numbers the same way.
  std::string golden = korvane::testing::read_file(testing::party_boss_log_path().parent_path() /
                                                   "party_boss_snapshot_bossTargets.json");
  while (!golden.empty() && std::isspace(static_cast<unsigned char>(golden.back()))) {
    golden.pop_back();  // the script goes over as one line
  }
  ASSERT_FALSE(golden.empty());
  const std::string log = testing::party_boss_log_path().string();
  const std::string script =
      "eval main const shell = window.korvaneShell;"
      "const rows = new Promise((resolve) => shell.listen('dps-update', (p) => {"
      "  if (Object.keys(p.map).length > 0) resolve(p); }));"
      "const message = await shell.invoke('replay_file', {filePath: '" +
      log + "'});const p = await rows; const golden = " + golden +
      ";return {message, same: JSON.stringify(p) === JSON.stringify(golden),"
      "  names: Object.values(p.map).map((r) => r.nickname).sort(), target: p.targetName};";
  // The page may still be replaced once just after it loaded, which drops a script in flight
  // ("error ..."): the replay is asked again then. Late answers of the load checks ("result
  // null" or "result true") are passed over.
  std::optional<std::string> result;
  for (int attempt = 0; attempt < 5 && !result; ++attempt) {
    probe.send(script);
    auto answer = probe.wait_for_any({"result {", "error "});
    ASSERT_TRUE(answer) << "the probe stopped answering";
    if (answer->starts_with("result ")) result = answer->substr(7);
  }
  ASSERT_TRUE(result) << "no dps-update with rows reached the page";
  EXPECT_NE(result->find(R"("same":true)"), std::string::npos) << *result;
  EXPECT_NE(result->find(R"("names":["Alice","Bob","Carl"])"), std::string::npos) << *result;
  EXPECT_NE(result->find(R"("target":"Test Ogre")"), std::string::npos) << *result;
  EXPECT_NE(result->find("Replay complete."), std::string::npos) << *result;

  probe.send("quit");
  EXPECT_EQ(probe.child().wait_for_exit(kWaitMs), 0);
}

TEST(AppGui, TheDetailsWindowFillsTheChosenMonitor) {
  auto server = XvfbServer::start();
  if (!server) GTEST_SKIP() << "Xvfb is not installed";
  TempDir home;
  const std::string root = home.path().string();
  AppProbe probe(AppProbe::environment(server->display_name(), root));
  ASSERT_TRUE(probe.started());
  ASSERT_TRUE(probe.wait_for("setup done"));
  probe.send("monitors");
  const auto monitors = probe.wait_for("monitors ");
  ASSERT_TRUE(monitors);
  int x = 0, y = 0;
  unsigned width = 0, height = 0;
  ASSERT_EQ(std::sscanf(monitors->c_str(), "%d,%d,%u,%u", &x, &y, &width, &height), 4) << *monitors;
  ASSERT_EQ(monitors->find(' '), std::string::npos) << "one monitor on this display";

  probe.send("place 1");
  EXPECT_EQ(probe.wait_for("placed "), "error monitor 1 is not connected");
  probe.send("place 0");
  EXPECT_EQ(probe.wait_for("placed "), "ok");
  // The window system carries the move and resize out after the call: ask until it has.
  const std::string expected = std::to_string(x) + "," + std::to_string(y) + " " +
                               std::to_string(width) + "x" + std::to_string(height);
  std::optional<std::string> geometry;
  for (int attempt = 0; attempt < 200 && geometry != expected; ++attempt) {
    probe.send("geometry details");
    geometry = probe.wait_for("geometry ");
    ASSERT_TRUE(geometry) << "the probe stopped answering";
  }
  EXPECT_EQ(geometry, expected);

  probe.send("quit");
  EXPECT_EQ(probe.child().wait_for_exit(kWaitMs), 0);
}

}  // namespace
}  // namespace korvane::app
