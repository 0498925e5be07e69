// The program as a player meets it, under Xvfb with a window manager: a stand-in game window,
// a game server on 127.0.0.1 sending the party boss fight, the capture on "lo" locking onto
// it, the meter page drawing the party's rows, the details, settings and history windows opened
// from the pages, the recorder saving the fight into the history, and the lock hotkey. The
// application runs with its real set-up, shell, capture and page bundle (kv_app_probe), so the test
// can read its pages back.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/app_probe_driver.h"
#include "support/capture_lock.h"
#include "support/frames.h"
#include "support/loopback_tcp.h"
#include "support/party_boss_log.h"
#include "support/png_reader.h"
#include "support/stand_in_game_window.h"
#include "support/temp_dir.h"
#include "support/xvfb_server.h"

// Last: Xlib's macros (None, Status...) would clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/shape.h>
#include <X11/keysym.h>

namespace korvane::app {
namespace {

using korvane::testing::AppProbe;
using korvane::testing::StandInGameWindow;
using korvane::testing::TempDir;
using korvane::testing::TimedPayload;
using korvane::testing::XvfbServer;

// With KV_KEEP_SCREENSHOTS=<folder>, what the screen shows at a step, as <folder>/e2e-<name>.png.
void keep_screenshot(AppProbe& probe, const std::string& name) {
  const char* folder = std::getenv("KV_KEEP_SCREENSHOTS");
  if (folder == nullptr) return;
  probe.send(std::string("screenshot ") + folder + "/e2e-" + name + ".png 1600 1000");
  EXPECT_EQ(probe.wait_for("screenshot "), "ok");
}

// The brightest grey level the screen shows inside the box of the first element that matches
// `selector` in the meter page; none when the box or the screen could not be read.
std::optional<int> brightest_on_screen(AppProbe& probe, const std::string& selector,
                                       const std::filesystem::path& picture) {
  probe.send("geometry main");
  const auto geometry = probe.wait_for("geometry ");
  int window_x = 0, window_y = 0;
  if (!geometry || std::sscanf(geometry->c_str(), "%d,%d", &window_x, &window_y) != 2) {
    return std::nullopt;
  }
  const auto box = probe.eval(
      "main", "const r = document.querySelector('" + selector +
                  "').getBoundingClientRect();"
                  " return [r.left, r.top, r.right, r.bottom].map(Math.round).join(' ');");
  int left = 0, top = 0, right = 0, bottom = 0;
  if (!box ||
      std::sscanf(box->c_str(), "result \"%d %d %d %d\"", &left, &top, &right, &bottom) != 4) {
    return std::nullopt;
  }
  probe.send("screenshot " + picture.string() + " 1600 1000");
  if (probe.wait_for("screenshot ") != "ok") return std::nullopt;
  const auto png = testing::decode_png(testing::read_file(picture));
  if (!png) return std::nullopt;
  int brightest = -1;
  for (int y = std::max(0, window_y + top); y < std::min<int>(png->height, window_y + bottom);
       ++y) {
    for (int x = std::max(0, window_x + left); x < std::min<int>(png->width, window_x + right);
         ++x) {
      const std::uint32_t rgba = png->at(x, y);
      brightest =
          std::max(brightest,
                   static_cast<int>(((rgba >> 24) + (rgba >> 16 & 0xff) + (rgba >> 8 & 0xff)) / 3));
    }
  }
  return brightest;
}

TEST(EndToEnd, ALiveBossFightFromLoopbackTrafficReachesEveryWindow) {
  if (const auto unavailable = testing::lo_capture_unavailable()) GTEST_SKIP() << *unavailable;

  auto server = XvfbServer::start("1600x1000x24");
  if (!server) GTEST_SKIP() << "Xvfb is not installed";
  auto window_manager = server->run("openbox");
  if (!window_manager) GTEST_SKIP() << "openbox is not installed";
  // A compositor, so the overlay's transparent parts show the game window through them.
  auto compositor = server->run("xcompmgr");
  if (!compositor) GTEST_SKIP() << "xcompmgr is not installed";
  StandInGameWindow game(server->display_name());
  ASSERT_TRUE(game.ok());

  TempDir home;
  const std::string root = home.path().string();
  AppProbe probe(
      AppProbe::environment(server->display_name(), root,
                            {"KV_PROBE_PAGES=program", "KV_PROBE_CAPTURE=on",
                             "KV_PROBE_RESOURCES=" + testing::replay_resources_path().string()}));
  ASSERT_TRUE(probe.started());
  ASSERT_TRUE(probe.wait_for("setup done"));
  ASSERT_EQ(
      probe.poll("main", "location.protocol === 'korvane:' && !!document.querySelector('.list')",
                 "true"),
      "true")
      << "the meter page did not load";

  // The game server: marker frames that decode to nothing until the capture has locked onto
  // its port, then the fight.
  testing::LoopbackConnection connection;
  ASSERT_TRUE(connection.ok());
  ASSERT_EQ(testing::lock_capture_onto(probe, connection), std::nullopt);

  // The fight at a sixth of its pace: long enough (over 5 s) for the recorder to keep it.
  const std::vector<TimedPayload> payloads = testing::party_boss_payloads();
  const auto started = std::chrono::steady_clock::now();
  for (const TimedPayload& payload : payloads) {
    std::this_thread::sleep_until(
        started + std::chrono::milliseconds((payload.at_ms - payloads.front().at_ms) / 6));
    ASSERT_TRUE(connection.server_send(payload.bytes));
  }
  EXPECT_EQ(probe.poll("main",
                       "[...document.querySelectorAll('.list .item:not([hidden]) .name')]"
                       ".map((el) => el.textContent).sort()",
                       R"(["Alice","Bob","Carl"])"),
            R"(["Alice","Bob","Carl"])");
  EXPECT_EQ(probe.poll("main", "document.querySelector('.bossName').textContent", R"("Test Ogre")"),
            R"("Test Ogre")");

  keep_screenshot(probe, "meter");

  // The screen shows the whole meter, not only what the latest pictures changed: the boss
  // name, drawn once at the fight's start, is still there after the clock, the bars and the
  // halo have been drawn again and again. The light letters stand out from the grey desktop
  // and the dark game window behind the translucent meter.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_GT(brightest_on_screen(probe, ".bossName", home.path() / "meter.png").value_or(0), 200)
      << "the boss name is not on the screen";

  // A click on a row opens the details window on the boss with the party's skills.
  ASSERT_TRUE(probe.eval(
      "main", "document.querySelector('.list .item:not([hidden])').click(); return true;"));
  EXPECT_EQ(
      probe.poll("details",
                 "document.querySelectorAll('.detailsPanel .skills .skillRow').length > 0", "true"),
      "true")
      << "no skills in the details window";
  keep_screenshot(probe, "details");

  // The header's buttons open the settings and history windows.
  ASSERT_TRUE(probe.eval("main", "document.querySelector('.settingsBtn').click(); return true;"));
  EXPECT_EQ(probe.poll("settings", "!!document.querySelector('.settingsPanel.isOpen')", "true"),
            "true")
      << "the settings window did not open";
  keep_screenshot(probe, "settings");
  ASSERT_TRUE(probe.eval("main", "document.querySelector('.historyBtn').click(); return true;"));

  // The recorder's turn (every 30 s) saves the finished boss fight; the history lists it.
  EXPECT_EQ(
      probe.poll("history", "(await window.korvaneShell.invoke('get_fight_history')).length > 0",
                 "true", 900),
      "true")
      << "the recorder saved no fight";

  // The lock hotkey makes the overlay click-through: its input shape is empty.
  probe.send("xid main");
  const auto xid = probe.wait_for("xid ");
  ASSERT_TRUE(xid && !xid->starts_with("error")) << xid.value_or("no answer");
  Display* display = XOpenDisplay(server->display_name().c_str());
  ASSERT_NE(display, nullptr);
  const unsigned control = XKeysymToKeycode(display, XK_Control_L);
  const unsigned alt = XKeysymToKeycode(display, XK_Alt_L);
  const unsigned l = XKeysymToKeycode(display, XK_l);
  for (unsigned key : {control, alt, l}) XTestFakeKeyEvent(display, key, True, CurrentTime);
  for (unsigned key : {l, alt, control}) XTestFakeKeyEvent(display, key, False, CurrentTime);
  XFlush(display);
  EXPECT_EQ(probe.poll("main", "await window.korvaneShell.invoke('is_overlay_locked')", "true"),
            "true");
  int count = -1, ordering = 0;
  XRectangle* rects = XShapeGetRectangles(display, static_cast<Window>(std::stoull(*xid)),
                                          ShapeInput, &count, &ordering);
  if (rects != nullptr) XFree(rects);
  EXPECT_EQ(count, 0) << "a locked overlay takes no input";
  XCloseDisplay(display);

  // The settings window's Quit button ends the program with its settings and history kept.
  const std::filesystem::path data = home.path() / "data" / "com.korvane.dps-meter";
  const std::string settings = testing::read_file(data / "settings.json");
  const auto fights = std::distance(std::filesystem::directory_iterator(data / "history"),
                                    std::filesystem::directory_iterator());
  const auto quit_at = std::chrono::steady_clock::now();
  probe.send(R"(eval settings document.querySelector('.settingsQuitBtn').click(); return true;)");
  EXPECT_EQ(probe.child().wait_for_exit(testing::kAppProbeWaitMs), 0);
  const auto quit_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - quit_at)
                           .count();
  ::testing::Test::RecordProperty("quit_ms", std::to_string(quit_ms));
  EXPECT_EQ(testing::read_file(data / "settings.json"), settings);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(data / "history"),
                          std::filesystem::directory_iterator()),
            fights);
  EXPECT_GT(fights, 0);
}

}  // namespace
}  // namespace korvane::app
