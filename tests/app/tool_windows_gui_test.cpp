// The tool windows beside the meter, in the real shell under Xvfb with openbox: the details
// window opened beside the meter with the meter stacked above it, the tool windows resized by
// their edges and corners, and the details panel's background letting what lies behind show
// (with a compositor).
#include <cstdlib>
#include <filesystem>

#include "app/overlay_gui_rig.h"
#include "support/png_reader.h"
#include "support/temp_dir.h"

namespace korvane::app {
namespace {

struct Box {
  int x = 0, y = 0, width = 0, height = 0;
  int right() const { return x + width; }
  int bottom() const { return y + height; }
};

class ToolWindowsGuiTest : public OverlayGuiTest {
 protected:
  ToolWindowsGuiTest() { screen_ = "1600x1000x24"; }

  Box box_of(Window window) {
    const std::pair<int, int> at = frame_origin(window);
    const XWindowAttributes a = attributes(window);
    return {at.first, at.second, a.width, a.height};
  }

  // The program started, the meter at 480,320, and the live details window opened by a row's
  // request.
  std::pair<Window, Window> meter_and_details() {
    start_probe({"KV_PROBE_PAGES=program"});
    if (HasFatalFailure()) return {};
    std::optional<Window> main, details;
    EXPECT_TRUE(
        wait_until([&] { return (main = client_titled("Korvane DPS Meter")).has_value(); }));
    if (!main) return {};
    probe_->send("move main 480 320");
    EXPECT_TRUE(probe_->wait_for_any({"moved ok"}, kWait));
    EXPECT_TRUE(wait_until([&] { return frame_origin(*main) == std::pair{480, 320}; }));
    EXPECT_EQ(eval("main",
                   "return await window.korvaneShell.invoke('request_details_view',"
                   " {payload: {kind: 'row'}});"),
              "null");
    EXPECT_TRUE(wait_until(
        [&] { return (details = client_titled("Korvane DPS Meter — Details")).has_value(); }));
    if (!details) return {};
    EXPECT_TRUE(page_ready("details"));
    EXPECT_TRUE(window_manager_caught_up());
    return {*main, *details};
  }

  // Presses at a point, moves by (dx, dy) and lets go; the window manager resizes from where
  // the pointer is, so the pointer is nudged until the size has changed.
  bool drag(std::pair<int, int> from, int dx, int dy, const std::function<bool()>& done) {
    move_pointer(from.first, from.second);
    button(true);
    int nudge = 0;
    const bool changed = wait_until([&] {
      move_pointer(from.first + dx + nudge % 2, from.second + dy);
      ++nudge;
      return done();
    });
    move_pointer(from.first + dx, from.second + dy);
    button(false);
    return changed && window_manager_caught_up() && wait_until(done);
  }

  // The colour the screen shows at a point, as 0xRRGGBB.
  std::optional<std::uint32_t> screen_pixel(int x, int y) {
    const std::filesystem::path picture = home_.path() / "screen.png";
    probe_->send("screenshot " + picture.string() + " 1600 1000");
    if (!probe_->wait_for_any({"screenshot ok"}, kWait)) return std::nullopt;
    const auto png = korvane::testing::decode_png(korvane::testing::read_file(picture));
    if (!png || x < 0 || y < 0 || x >= static_cast<int>(png->width) ||
        y >= static_cast<int>(png->height)) {
      return std::nullopt;
    }
    return png->at(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)) >> 8;
  }

  static bool near(std::uint32_t colour, std::uint32_t want) {
    for (int shift : {16, 8, 0}) {
      const int a = static_cast<int>((colour >> shift) & 0xff);
      const int b = static_cast<int>((want >> shift) & 0xff);
      if (std::abs(a - b) > 12) return false;
    }
    return true;
  }
};

// With the meter at 480,320 on a 1600 x 1000 screen, the details window (1180 x 760) fits on
// no side of it as it is: it opens on the side with the most room, narrowed to that room,
// covering none of the meter. The meter stays above it, also once the details window has been
// clicked and so raised by the window manager.
TEST_F(ToolWindowsGuiTest, TheDetailsWindowOpensBesideTheMeterAndTheMeterStaysAboveIt) {
  // Plain variables, not a structured binding: the lambdas below capture them.
  const auto windows = meter_and_details();
  const Window main = windows.first, details = windows.second;
  ASSERT_TRUE(main && details);
  const Box meter = box_of(main);
  const Box box = box_of(details);
  EXPECT_TRUE(box.x >= meter.right() || box.right() <= meter.x || box.y >= meter.bottom() ||
              box.bottom() <= meter.y)
      << "the details window at " << box.x << "," << box.y << " " << box.width << "x" << box.height
      << " covers the meter at " << meter.x << "," << meter.y;
  EXPECT_TRUE(box.x >= 0 && box.y >= 0 && box.right() <= 1600 && box.bottom() <= 1000);
  EXPECT_GE(box.width, 520);
  EXPECT_TRUE(wait_until([&] { return stacking_index(main) > stacking_index(details); }))
      << "the details window stands above the meter";
  keep_screenshot("details-beside-meter");

  // A click into the details window raises it; the meter goes back above.
  move_pointer(box.x + box.width / 2, box.y + box.height / 2);
  click();
  activate(details);
  ASSERT_TRUE(window_manager_caught_up());
  EXPECT_TRUE(wait_until([&] {
    return windows_of(root_, "_NET_ACTIVE_WINDOW") == std::vector<unsigned long>{details} &&
           stacking_index(main) > stacking_index(details);
  })) << "raised, the details window covers the meter";

  probe_->send("quit");
  EXPECT_EQ(probe_->child().wait_for_exit(60000), 0);
}

// Each tool window has no frame of the window manager's: its own edges and corners resize it.
TEST_F(ToolWindowsGuiTest, ToolWindowsResizeByTheirEdgesAndCorners) {
  // Plain variables, not a structured binding: the lambdas below capture them.
  const auto windows = meter_and_details();
  const Window main = windows.first, details = windows.second;
  ASSERT_TRUE(main && details);

  // The right edge of the details window, 60 pixels in.
  const Box before = box_of(details);
  EXPECT_TRUE(drag({before.right() - 2, before.y + before.height / 2}, -60, 0, [&] {
    return box_of(details).width == before.width - 60;
  })) << "the details window did not follow its right edge";
  EXPECT_EQ(box_of(details).height, before.height);
  EXPECT_EQ(eval("details", "for (let i = 0; i < 100 && window.innerWidth !== " +
                                std::to_string(before.width - 60) +
                                "; i++) await new Promise((r) => setTimeout(r, 50));"
                                "return window.innerWidth;"),
            std::to_string(before.width - 60))
      << "the page did not follow the window";
  // Two frames drawn at the new width before the picture.
  EXPECT_TRUE(
      eval("details",
           "await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));"
           "return true;"));
  keep_screenshot("details-resized-by-edge");

  // The history window by its bottom edge, the settings window by its bottom-right corner.
  EXPECT_EQ(eval("main",
                 "return await window.korvaneShell.invoke('request_details_view',"
                 " {payload: {kind: 'history'}});"),
            "null");
  std::optional<Window> history, settings;
  ASSERT_TRUE(wait_until(
      [&] { return (history = client_titled("Korvane DPS Meter — Battle History")).has_value(); }));
  ASSERT_TRUE(page_ready("history"));
  ASSERT_TRUE(window_manager_caught_up());
  const Box tall = box_of(*history);
  EXPECT_TRUE(drag({tall.x + tall.width / 2, tall.bottom() - 2}, 0, -80, [&] {
    return box_of(*history).height == tall.height - 80;
  })) << "the history window did not follow its bottom edge";
  EXPECT_EQ(box_of(*history).width, tall.width);

  EXPECT_EQ(eval("main", "return await window.korvaneShell.invoke('open_settings_window');"),
            "null");
  ASSERT_TRUE(wait_until(
      [&] { return (settings = client_titled("Korvane DPS Meter — Settings")).has_value(); }));
  ASSERT_TRUE(page_ready("settings"));
  ASSERT_TRUE(window_manager_caught_up());
  const Box corner = box_of(*settings);
  EXPECT_TRUE(drag({corner.right() - 2, corner.bottom() - 2}, -50, -40, [&] {
    const Box now = box_of(*settings);
    return now.width == corner.width - 50 && now.height == corner.height - 40;
  })) << "the settings window did not follow its corner";
  EXPECT_EQ(frame_origin(*settings), (std::pair{corner.x, corner.y}));

  probe_->send("quit");
  EXPECT_EQ(probe_->child().wait_for_exit(60000), 0);
}

// Over a white window, with a compositor: "Panel background" at 0 % shows the white through the
// details window, at 100 % the panel's own dark colour, and 0 % holds when the window is closed
// and opened again.
TEST_F(ToolWindowsGuiTest, ThePanelBackgroundAtZeroLetsWhatIsBehindTheDetailsWindowShow) {
  auto compositor = server_->run("xcompmgr");
  if (!compositor) GTEST_SKIP() << "xcompmgr is not installed";
  XSetWindowAttributes white{};
  white.background_pixel = WhitePixel(display_, DefaultScreen(display_));
  window_under_all(white, CWBackPixel);

  const auto windows = meter_and_details();
  const Window main = windows.first, details = windows.second;
  ASSERT_TRUE(main && details);
  // The page's start-up wires its settings menu; the panel may open before that.
  const auto panel_background_once_open = [&] {
    return eval("details",
                "const ready = () => !!document.querySelector('.detailsPanel.open') &&"
                "  !!window.dpsApp && window.dpsApp.started === true;"
                "for (let i = 0; i < 200 && !ready(); i++)"
                "  await new Promise((r) => setTimeout(r, 50));"
                "return getComputedStyle(document.body).backgroundColor;");
  };
  const auto set_opacity = [&](int percent) {
    return eval("details",
                "const input = document.querySelector('.detailsOpacityInput');"
                "input.value = '" +
                    std::to_string(percent) +
                    "';"
                    "input.dispatchEvent(new Event('input', {bubbles: true}));"
                    "await new Promise((r) => requestAnimationFrame(() =>"
                    "  requestAnimationFrame(r)));"
                    "return getComputedStyle(document.body).backgroundColor;");
  };
  // A point of the window with nothing drawn on it: low in the window, left of its middle.
  const auto blank_point = [&](Window window) {
    const Box box = box_of(window);
    return std::pair{box.x + box.width / 3, box.bottom() - 30};
  };
  const auto shows = [&](Window window, std::uint32_t colour) {
    const std::pair<int, int> at = blank_point(window);
    return wait_until([&] {
      const auto seen = screen_pixel(at.first, at.second);
      return seen && near(*seen, colour);
    });
  };

  EXPECT_EQ(panel_background_once_open(), "\"rgba(9, 13, 24, 0.8)\"");
  EXPECT_EQ(set_opacity(100), "\"rgb(9, 13, 24)\"");
  EXPECT_TRUE(shows(details, 0x090d18)) << "at 100 % the panel is not its own colour";
  EXPECT_EQ(set_opacity(0), "\"rgba(9, 13, 24, 0)\"");
  EXPECT_TRUE(shows(details, 0xffffff)) << "at 0 % the details window still covers the white";
  keep_screenshot("details-panel-background-0");

  // Closed and opened again, the window keeps the setting.
  EXPECT_EQ(eval("main", "return await window.korvaneShell.invoke('close_details_window');"),
            "null");
  ASSERT_TRUE(
      wait_until([&] { return !client_titled("Korvane DPS Meter — Details").has_value(); }));
  std::optional<Window> again;
  EXPECT_EQ(eval("main",
                 "return await window.korvaneShell.invoke('request_details_view',"
                 " {payload: {kind: 'row'}});"),
            "null");
  ASSERT_TRUE(wait_until(
      [&] { return (again = client_titled("Korvane DPS Meter — Details")).has_value(); }));
  ASSERT_TRUE(page_ready("details"));
  EXPECT_EQ(panel_background_once_open(), "\"rgba(9, 13, 24, 0)\"");
  EXPECT_TRUE(shows(*again, 0xffffff)) << "reopened, the details window covers the white";

  probe_->send("quit");
  EXPECT_EQ(probe_->child().wait_for_exit(60000), 0);
}

}  // namespace
}  // namespace korvane::app
