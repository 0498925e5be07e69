// The overlay lock and the settings window in the real shell under Xvfb with openbox: the
// meter window's input shape read back from the X server, a click that falls through to a
// window underneath, and the settings window as the window manager sees it.
#include "app/overlay_gui_rig.h"

namespace korvane::app {
namespace {

TEST_F(OverlayGuiTest, ALockedOverlayLetsClicksThroughExceptOverItsButton) {
  start_probe();
  std::optional<Window> main;
  // The window comes up in its own time, so each try looks it up anew and leaves the id it found
  // in main for the rest of the test.
  ASSERT_TRUE(wait_until([&] { return (main = client_titled("Korvane DPS Meter")).has_value(); }));
  int main_x = 0, main_y = 0;
  Window child = 0;
  // Presses are compared in root coordinates below, so the window's own 0,0 is turned into its
  // place on the root window. A spot in the overlay is then main_x or main_y plus an offset.
  ASSERT_TRUE(XTranslateCoordinates(display_, *main, root_, 0, 0, &main_x, &main_y, &child));

  // A window of the test's own under the overlay, covering the screen.
  XSetWindowAttributes presses{};
  presses.event_mask = ButtonPressMask;
  const Window under = window_under_all(presses, CWEventMask);

  // The middle of the 400x300 overlay, well outside the button set below, which spans 10..50 by
  // 10..40.
  const int beside_x = main_x + 200, beside_y = main_y + 150;
  // The pointer is parked beside the button before the lock goes on. Over the button the overlay
  // would keep its input and the shape would not become empty.
  move_pointer(beside_x, beside_y);
  EXPECT_EQ(eval("main",
                 "const shell = window.korvaneShell;"
                 "await shell.invoke('set_lock_button_rect', {x: 10, y: 10, width: 40, height: 30,"
                 "  scale: 1});"
                 "await shell.invoke('set_overlay_locked', {locked: true});"
                 "return [await shell.invoke('is_overlay_locked'),"
                 "  await shell.invoke('overlay_lock_supported')];"),
            "[true,true]");
  EXPECT_TRUE(wait_until([&] { return input_rects(*main).empty(); }))
      << "locked, the overlay takes no input";

  click();
  EXPECT_TRUE(wait_until([&] {
    // A press counts when both its window and its root position match, so one that landed
    // elsewhere cannot stand in for it.
    for (const XButtonEvent& press : presses_) {
      if (press.window == under && press.x_root == beside_x && press.y_root == beside_y)
        return true;
    }
    return false;
  })) << "the click beside the button did not reach the window underneath";

  const std::vector<std::string> whole = {"0,0 400x300"};
  // 20,20 from the corner lies within the button's 10..50 by 10..40. The whole window then takes
  // input, not just the button's rectangle.
  move_pointer(main_x + 20, main_y + 20);
  EXPECT_TRUE(wait_until([&] { return input_rects(*main) == whole; }))
      << "over the lock button the overlay takes input again";
  move_pointer(beside_x, beside_y);
  EXPECT_TRUE(wait_until([&] { return input_rects(*main).empty(); }));

  EXPECT_EQ(eval("main",
                 "await window.korvaneShell.invoke('set_overlay_locked', {locked: false});"
                 "return await window.korvaneShell.invoke('is_overlay_locked');"),
            "false");
  EXPECT_TRUE(wait_until([&] { return input_rects(*main) == whole; }));
  XDestroyWindow(display_, under);

  probe_->send("quit");
  EXPECT_EQ(probe_->child().wait_for_exit(60000), 0);
}

TEST_F(OverlayGuiTest, TheSettingsWindowIsBuiltAtItsSizeAndToldWhenRaisedAgain) {
  start_probe();
  EXPECT_EQ(eval("main", "return await window.korvaneShell.invoke('open_settings_window');"),
            "null");
  std::optional<Window> settings;
  ASSERT_TRUE(wait_until(
      [&] { return (settings = client_titled("Korvane DPS Meter — Settings")).has_value(); }));
  EXPECT_TRUE(wait_until([&] {
    // The size is polled, since the window can be found by its title before it has its final size.
    XWindowAttributes a{};
    return XGetWindowAttributes(display_, *settings, &a) && a.width == 760 && a.height == 820;
  })) << "the settings window is not 760 x 820";

  ASSERT_TRUE(page_ready("settings"));
  // The listener goes in after the first open and before the second, so the one entry expected
  // below belongs to the second.
  EXPECT_EQ(
      eval("settings",
           "window.__shown = [];"
           "await window.korvaneShell.listen('settings-shown', (p) => window.__shown.push(p));"
           "return window.__KV_VIEW__;"),
      "\"settings\"");
  EXPECT_EQ(eval("main", "return await window.korvaneShell.invoke('open_settings_window');"),
            "null");
  std::optional<std::string> shown;
  // Each try waits 50 ms inside the page, so the loop gives up after about five seconds. The one
  // null in the list is the event's payload.
  for (int attempt = 0; attempt < 100 && shown != "[null]"; ++attempt) {
    shown = eval("settings", "await new Promise((r) => setTimeout(r, 50)); return window.__shown;");
  }
  EXPECT_EQ(shown, "[null]");

  probe_->send("quit");
  EXPECT_EQ(probe_->child().wait_for_exit(60000), 0);
}

}  // namespace
}  // namespace korvane::app
