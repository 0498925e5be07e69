// The meter where players are: under Xvfb with openbox, beside a fullscreen window standing for
// the game, on a screen smaller than the settings window. What the window manager does is read
// back from the X server: stacking, focus, grabs, positions.
#include <cstdlib>
#include <filesystem>

#include "app/overlay_gui_rig.h"

// After the rig (and gtest): Xlib's macros.
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace korvane::app {
namespace {

using namespace std::chrono_literals;

// A screen lower than the settings window's 820 pixels.
class DesktopGuiTest : public OverlayGuiTest {
 protected:
  DesktopGuiTest() { screen_ = "1280x800x24"; }

  // The stand-in game: fullscreen from its first map, titled like the game.
  Window open_fullscreen_game() {
    const Window game = XCreateSimpleWindow(display_, root_, 0, 0, 1280, 800, 0, 0, 0x305070);
    XStoreName(display_, game, "AION2");
    Atom fullscreen = atom("_NET_WM_STATE_FULLSCREEN");
    XChangeProperty(display_, game, atom("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&fullscreen), 1);
    XMapWindow(display_, game);
    XSync(display_, False);
    return game;
  }

  bool active_is(Window window) {
    return windows_of(root_, "_NET_ACTIVE_WINDOW") == std::vector<unsigned long>{window};
  }

  Window input_focus() {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display_, &focus, &revert);
    return focus;
  }

  long wm_state(Window window) {
    const auto state = cardinals(window, "WM_STATE", atom("WM_STATE"));
    return state.empty() ? 0 : static_cast<long>(state[0]);
  }

  void press_keys(std::initializer_list<KeySym> keys) {
    for (KeySym key : keys) XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, key), True, 0);
    for (auto key = std::rbegin(keys); key != std::rend(keys); ++key) {
      XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, *key), False, 0);
    }
    XSync(display_, False);
  }
  // Counts the presses the page of `label` sees, before its own handlers do.
  void count_presses(const std::string& label) {
    ASSERT_EQ(eval(label,
                   "window.__presses = 0;"
                   "window.addEventListener('mousedown', () => { window.__presses += 1; }, true);"
                   "return true;"),
              "true");
  }
  // Waits until the page has seen `count` presses and the shell has run what they asked for:
  // commands of one page are handled in order, and the probe's next request after them.
  bool page_handled_presses(const std::string& label, int count) {
    for (int attempt = 0; attempt < 300; ++attempt) {
      auto seen = eval(label, "return window.__presses;");
      if (seen && std::atoi(seen->c_str()) >= count) {
        return eval(label, "return await window.korvaneShell.invoke('is_overlay_locked');") ==
                   "false" &&
               probe_->send("geometry main") && probe_->wait_for_any({"geometry "}, kWait);
      }
      pause_briefly();
    }
    return false;
  }
};

// A fullscreen game in front stacks above every keep-above window; the meter is kept above it.
// Shown again by auto-hide or by the toggle hotkey, the meter comes back where it was and the
// game keeps the keyboard.
TEST_F(DesktopGuiTest, TheMeterStaysAboveAFullscreenGameAndReturnsWithoutTakingItsFocus) {
  const Window game = open_fullscreen_game();
  // openbox holds Ctrl+Alt+Up itself: the toggle gets a combination of its own.
  const auto data = home_.path() / "data" / "com.korvane.dps-meter";
  std::filesystem::create_directories(data);
  testing::write_file(data / "settings.json",
                      R"({"dpsMeter.toggleWindowHotkey": "Ctrl+Shift+F9"})");
  start_probe({"KV_PROBE_PAGES=program"});
  std::optional<Window> main;
  ASSERT_TRUE(wait_until([&] { return (main = client_titled("Korvane DPS Meter")).has_value(); }));
  ASSERT_TRUE(wait_until([&] { return stacking_index(game) >= 0; }));
  activate(game);
  ASSERT_TRUE(wait_until([&] { return active_is(game); }));
  EXPECT_TRUE(wait_until([&] { return stacking_index(*main) > stacking_index(game); }))
      << "the fullscreen game covers the meter";
  keep_screenshot("meter-over-fullscreen-game");

  // Auto-hide's minimise and show.
  probe_->send("window minimize_no_activate main");
  ASSERT_TRUE(probe_->wait_for_any({"window ok"}, kWait));
  ASSERT_TRUE(wait_until([&] { return wm_state(*main) == IconicState; }));
  // The window manager minimises the window a transient belongs to with it.
  EXPECT_EQ(wm_state(game), NormalState) << "minimising the meter minimised the game";
  activate(game);
  ASSERT_TRUE(wait_until([&] { return active_is(game); }));
  probe_->send("window show_no_activate main");
  ASSERT_TRUE(probe_->wait_for_any({"window ok"}, kWait));
  ASSERT_TRUE(wait_until([&] {
    main = client_titled("Korvane DPS Meter");
    return main && wm_state(*main) == NormalState;
  }));
  ASSERT_TRUE(window_manager_caught_up() && window_manager_caught_up());
  EXPECT_EQ(input_focus(), game) << "shown again, the meter took the keyboard";
  EXPECT_TRUE(active_is(game));

  // The toggle hotkey, twice: hidden, then back at its place, above, without the keyboard.
  probe_->send("move main 300 200");
  ASSERT_TRUE(probe_->wait_for_any({"moved ok"}, kWait));
  ASSERT_TRUE(wait_until([&] { return frame_origin(*main) == std::pair{300, 200}; }));
  press_keys({XK_Control_L, XK_Shift_L, XK_F9});
  ASSERT_TRUE(wait_until([&] { return attributes(*main).map_state == IsUnmapped; }));
  press_keys({XK_Control_L, XK_Shift_L, XK_F9});
  ASSERT_TRUE(wait_until([&] {
    main = client_titled("Korvane DPS Meter");
    return main && attributes(*main).map_state == IsViewable;
  }));
  ASSERT_TRUE(window_manager_caught_up() && window_manager_caught_up());
  EXPECT_EQ(frame_origin(*main), (std::pair{300, 200})) << "the window manager placed it anew";
  EXPECT_EQ(input_focus(), game);
  EXPECT_TRUE(wait_until([&] { return stacking_index(*main) > stacking_index(game); }));

  probe_->send("quit");
  EXPECT_EQ(probe_->child().wait_for_exit(60000), 0);
}

// A click shorter than the page's answer starts no move, so the window manager is left with no
// grab of the pointer and the keyboard; a real drag moves the meter; the settings window opens
// wholly on the screen and moves by its header.
TEST_F(DesktopGuiTest, AShortClickLeavesNoGrabAndHeadersMoveToolWindows) {
  start_probe({"KV_PROBE_PAGES=program"});
  ASSERT_EQ(eval("main",
                 "for (let i = 0; i < 600 && !document.querySelector('.meter .bossName'); i++)"
                 "  await new Promise((r) => setTimeout(r, 50));"
                 "return !!document.querySelector('.meter .bossName');"),
            "true");
  std::optional<Window> main;
  ASSERT_TRUE(wait_until([&] { return (main = client_titled("Korvane DPS Meter")).has_value(); }));
  count_presses("main");
  const auto point = element_point(*main, "main", ".bossName");
  ASSERT_TRUE(point);
  const auto before = frame_origin(*main);

  move_pointer(point->first, point->second);
  button(true);
  button(false);
  ASSERT_TRUE(page_handled_presses("main", 1));
  ASSERT_TRUE(window_manager_caught_up());
  const int grabbed =
      XGrabKeyboard(display_, root_, False, GrabModeAsync, GrabModeAsync, CurrentTime);
  XUngrabKeyboard(display_, CurrentTime);
  XSync(display_, False);
  EXPECT_EQ(grabbed, GrabSuccess) << "the window manager kept the keyboard after a click";
  move_pointer(point->first + 150, point->second + 100);
  ASSERT_TRUE(window_manager_caught_up());
  EXPECT_EQ(frame_origin(*main), before) << "the meter follows the pointer after a click";

  // A press held while the pointer moves is a move.
  move_pointer(point->first, point->second);
  button(true);
  ASSERT_TRUE(page_handled_presses("main", 2));
  for (int step = 1; step <= 10; ++step) {
    move_pointer(point->first + 12 * step, point->second + 8 * step);
  }
  button(false);
  EXPECT_TRUE(wait_until([&] {
    return frame_origin(*main) == std::pair{before.first + 120, before.second + 80};
  })) << "the meter did not follow the drag";

  // The settings window, 760 x 820, on a screen 800 high.
  EXPECT_EQ(eval("main", "return await window.korvaneShell.invoke('open_settings_window');"),
            "null");
  std::optional<Window> settings;
  ASSERT_TRUE(wait_until(
      [&] { return (settings = client_titled("Korvane DPS Meter — Settings")).has_value(); }));
  ASSERT_TRUE(page_ready("settings"));
  ASSERT_TRUE(window_manager_caught_up());
  // Plain variables, not a structured binding: the lambdas below capture them.
  const std::pair<int, int> settings_origin = frame_origin(*settings);
  const int sx = settings_origin.first;
  const int sy = settings_origin.second;
  XWindowAttributes a = attributes(*settings);
  EXPECT_GE(sx, 0);
  EXPECT_GE(sy, 0) << "the header is off the screen";
  EXPECT_LE(sx + a.width, 1280);
  EXPECT_LE(sy + a.height, 800);

  // The header is a drag region: the press goes to the shell, which hands the move to the
  // window manager; it moves the window by where the pointer is from the press, so the pointer
  // is nudged until the move runs.
  const auto header = element_point(*settings, "settings", ".settingsHeader");
  ASSERT_TRUE(header);
  move_pointer(header->first, header->second);
  button(true);
  int nudge = 0;
  EXPECT_TRUE(wait_until([&] {
    move_pointer(header->first + 100 + nudge++ % 2, header->second + 60);
    return frame_origin(*settings).second == sy + 60;
  })) << "the settings window did not move by its header";
  move_pointer(header->first + 100, header->second + 60);
  button(false);
  EXPECT_TRUE(wait_until([&] { return frame_origin(*settings) == std::pair{sx + 100, sy + 60}; }));
  keep_screenshot("settings-moved");

  // The live details window opens wholly on the screen, and where the program put it is not
  // the user's placement: once the moved settings window's place has been saved, the details
  // window still does not count as placed by the user.
  EXPECT_EQ(eval("main",
                 "return await window.korvaneShell.invoke('request_details_view',"
                 " {payload: {kind: 'row'}});"),
            "null");
  std::optional<Window> details;
  ASSERT_TRUE(wait_until(
      [&] { return (details = client_titled("Korvane DPS Meter — Details")).has_value(); }));
  ASSERT_TRUE(window_manager_caught_up());
  auto [dx, dy] = frame_origin(*details);
  a = attributes(*details);
  EXPECT_TRUE(dx >= 0 && dy >= 0 && dx + a.width <= 1280 && dy + a.height <= 800)
      << "the details window is off the screen at " << dx << "," << dy;
  const auto settings_file = home_.path() / "data" / "com.korvane.dps-meter" / "settings.json";
  const std::string moved_to = "\"window.settings.x\": \"" + std::to_string(sx + 100) + "\"";
  EXPECT_TRUE(wait_until([&] {
    return testing::read_file(settings_file).find(moved_to) != std::string::npos;
  })) << testing::read_file(settings_file);
  EXPECT_EQ(testing::read_file(settings_file).find("window.details.userPlaced"), std::string::npos);

  probe_->send("quit");
  EXPECT_EQ(probe_->child().wait_for_exit(60000), 0);
}

// Not allowed to capture: the meter says so inside itself, with the command that allows it,
// and its status line and the settings keep saying that capture is off; no dialog.
TEST_F(DesktopGuiTest, WithoutThePermissionToCaptureTheMeterSaysSoInside) {
  start_probe({"KV_PROBE_PAGES=program", "KV_PROBE_CAPTURE=no-permission"});
  std::optional<std::string> shown;
  for (int attempt = 0; attempt < 200 && shown != "true"; ++attempt) {
    shown = eval("main",
                 "await new Promise((r) => setTimeout(r, 100));"
                 "const line = document.querySelector('.meter .captureNotice');"
                 "const code = line && line.querySelector('code');"
                 "return !!code && code.textContent.startsWith("
                 "  \"sudo setcap cap_net_raw=p '/\") &&"
                 "  document.querySelector('.analysisStatus').textContent === 'Capture off';");
  }
  EXPECT_EQ(shown, "true");
  // The window grows to hold the notice, so a player sees all of it.
  const std::optional<Window> meter = client_titled("Korvane DPS Meter");
  ASSERT_TRUE(meter);
  EXPECT_TRUE(wait_until([&] {
    const auto bottom =
        eval("main",
             "return Math.ceil(document.querySelector('.meter').getBoundingClientRect().bottom);");
    return bottom && attributes(*meter).height >= std::atoi(bottom->c_str());
  })) << "the notice is cut off by the window";
  keep_screenshot("meter-capture-off");

  // The command's lines end after a blank or a slash, never inside a name.
  EXPECT_EQ(eval("main",
                 "const code = document.querySelector('.meter .captureNotice code');"
                 "const chars = [];"
                 "const walker = document.createTreeWalker(code, NodeFilter.SHOW_TEXT);"
                 "for (let node = walker.nextNode(); node; node = walker.nextNode()) {"
                 "  for (let i = 0; i < node.data.length; i++) {"
                 "    const range = document.createRange();"
                 "    range.setStart(node, i); range.setEnd(node, i + 1);"
                 "    chars.push([node.data[i], Math.round(range.getBoundingClientRect().top)]);"
                 "  }"
                 "}"
                 "const inside = [];"
                 "for (let i = 1; i < chars.length; i++) {"
                 "  if (chars[i][1] > chars[i - 1][1] && chars[i - 1][0] !== ' ' &&"
                 "      chars[i - 1][0] !== '/') inside.push(i);"
                 "}"
                 "return inside;"),
            "[]");

  // The settings say the same: capture off where the port would be.
  EXPECT_EQ(eval("main", "return await window.korvaneShell.invoke('open_settings_window');"),
            "null");
  ASSERT_TRUE(page_ready("settings"));
  std::optional<std::string> line;
  for (int attempt = 0; attempt < 200 && line != R"(["Local Loopback","Capture off"])"; ++attempt) {
    line = eval("settings",
                "await new Promise((r) => setTimeout(r, 100));"
                "return [document.querySelector('.lockedIp').textContent,"
                " document.querySelector('.lockedPort').textContent];");
  }
  EXPECT_EQ(line, R"(["Local Loopback","Capture off"])");
  probe_->send("quit");
  EXPECT_EQ(probe_->child().wait_for_exit(60000), 0);
}

}  // namespace
}  // namespace korvane::app
