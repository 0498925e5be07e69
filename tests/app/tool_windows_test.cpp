/*
 * Drives the functions that name, build and place the tool windows against a recording shell, then
 * compares the recorded calls word for word. In most tests a rig gets its monitors, the "main"
 * window that stands for the meter, and saved "window.<label>.<key>" values first, because
 * placement reads them while the window is being opened. The calls then come in a fixed order:
 * create, place (size before position when the window is narrowed beside the meter, position
 * before size when restored from saved values), keep above, show. Windows put in with add_window
 * leave no call behind, so the lists hold just what the tested code did.
 */
#include "app/tool_windows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app_log.h"
#include "app/app_rig.h"
#include "app/tool_windows.h"
#include "support/log_capture.h"

namespace korvane::app {
namespace {

using korvane::testing::LogCapture;
using logging::Level;
using testing::AppRig;
using testing::monitor;

// The label is "details-" plus the id with each character outside letters, digits and "_" turned
// into one "_". The mapping is not reversible: "a.b" and "a-b" both give "details-a_b". Characters
// are counted after UTF-8 decoding, so the two Hangul syllables, six bytes, give two underscores,
// while the invalid byte 0xff still gives one. An empty id leaves the bare prefix.
TEST(FightDetailsLabel, KeepsLettersAndDigitsAndReplacesEachOtherCharacterOnce) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"auto_1285_1700000000000", "details-auto_1285_1700000000000"},
      {"a.b c", "details-a_b_c"},
      {"a.b", "details-a_b"},
      {"a-b", "details-a_b"},   // shares the window of a.b
      {"보스", "details-__"},   // one "_" per character, not per byte
      {"x\xff", "details-x_"},  // a stray byte counts as one character
      {"", "details-"},
  };
  for (const auto& [id, label] : cases) EXPECT_EQ(fight_details_label(id), label) << id;
}

TEST(ToolWindows, EachWindowIsBuiltWithItsViewTitleSizesAndTheCommonAttributes) {
  struct Case {
    std::string label;
    // Returns the shell's status, so a failed build can be checked as well as a good one. The
    // fight window needs its label as a second argument, hence the lambda that wraps it in the
    // table below.
    std::function<shell::ShellStatus(const AppHandle&)> open;
    std::string script;
    std::string title;
    shell::LogicalSize size;
    shell::LogicalSize min;
  };
  const std::vector<Case> cases = {
      {"details",
       show_details_window,
       "window.__KV_VIEW__ = 'details';",
       "Korvane DPS Meter — Details",
       {1180, 760},
       {520, 360}},
      {"details-f1",
       [](const AppHandle& a) { return open_fight_details_window(a, "details-f1"); },
       "window.__KV_VIEW__ = 'details';",
       "Korvane DPS Meter — Fight",
       {1180, 760},
       {520, 360}},
      {"settings",
       show_settings_window,
       "window.__KV_VIEW__ = 'settings';",
       "Korvane DPS Meter — Settings",
       {760, 820},
       {520, 420}},
      {"history",
       show_history_window,
       "window.__KV_VIEW__ = 'history';",
       "Korvane DPS Meter — Battle History",
       {1100, 720},
       {480, 360}},
  };
  for (const Case& c : cases) {
    // A fresh rig for each case keeps the labels free; within one rig a second build of the same
    // label fails, as the end of the loop checks.
    AppRig rig;
    rig.register_state();
    ASSERT_TRUE(c.open(rig.app).ok()) << c.label;
    auto w = rig.shell->window(c.label);
    ASSERT_TRUE(w) << c.label;
    const shell::WindowSpec& spec = w->spec;
    EXPECT_EQ(spec.url, "index.html");
    EXPECT_EQ(spec.init_scripts, std::vector<std::string>{c.script}) << c.label;
    EXPECT_EQ(spec.title, c.title);
    EXPECT_EQ(spec.inner_size, c.size) << c.label;
    EXPECT_EQ(spec.min_size, c.min) << c.label;
    EXPECT_TRUE(spec.resizable);
    EXPECT_FALSE(spec.decorations);
    EXPECT_TRUE(spec.resize_frame) << c.label;
    // The details view's panel background is the window's own.
    EXPECT_EQ(spec.transparent, c.label.starts_with("details")) << c.label;
    // These hold for all four windows, the see-through details views included: those carry the
    // same opaque background colour (alpha 255) in their spec and differ in the transparent flag.
    EXPECT_TRUE(spec.always_on_top);
    EXPECT_FALSE(spec.skip_taskbar);
    EXPECT_EQ(spec.background_color, (shell::Rgba{10, 14, 22, 255}));
    // Built hidden; keep-above comes once more after the placement, and the window is shown
    // where it was put.
    EXPECT_FALSE(spec.visible);
    auto calls = rig.shell->calls();
    ASSERT_GE(calls.size(), 2u);
    // Counted from the end because the number of placement calls before these two depends on the
    // window and on what is known of the meter and the monitors.
    EXPECT_EQ(calls[calls.size() - 2], "set_always_on_top " + c.label + " true") << c.label;
    EXPECT_EQ(calls.back(), "show " + c.label) << c.label;

    // A second build of the same label fails with the shell's text and places nothing.
    rig.shell->clear_records();
    // The records were cleared just before, so the exact list below proves that a failed build
    // stops at once: no placement, no keep-above and no show reach the window that already has
    // this label.
    auto again = c.open(rig.app);
    EXPECT_FALSE(again.ok());
    EXPECT_FALSE(again.error().empty());
    EXPECT_EQ(rig.shell->calls(), std::vector<std::string>{"create_window " + c.label});
  }
}

// The new window starts from the centred position and moves right and down by 34 pixels for each
// fight window already open, starting over after six so that the cascade does not wander off.
TEST(OpenFightDetailsWindow, CascadesBy34PixelsPerOpenFightWindowModuloSix) {
  // The meter's monitor is 1920x1080 at 0,0; a 1180x760 window centres at 370,160.
  for (std::size_t open = 0; open <= 7; ++open) {
    AppRig rig;
    rig.register_state();
    rig.shell->set_monitors({monitor("A", 0, 0, 1920, 1080)}, 0);
    rig.shell->add_window("main");
    // If this one were counted, the very first fight window would already be shifted by 34 pixels.
    rig.shell->add_window("details");  // the live window never counts
    for (std::size_t i = 0; i < open; ++i) rig.shell->add_window("details-old" + std::to_string(i));
    ASSERT_TRUE(open_fight_details_window(rig.app, "details-new").ok());
    // With 5 open the offset is 170: x becomes 540, and y would be 330 but is held at 320. With 6
    // open the offset is 0 again, and with 7 it is 34.
    const std::int32_t offset = static_cast<std::int32_t>(open % 6) * 34;
    // Wholly on the monitor: the last step down stops at 1080 - 760.
    EXPECT_EQ(rig.shell->window("details-new")->position,
              (shell::PhysicalPosition{370 + offset, std::min(160 + offset, 320)}))
        << open << " open";
  }
}

// The monitor is the one the meter stands on, and half the spare room is added to its origin: on
// B, 1920 + (1760 - 1000) / 2 = 2300 and (1080 - 600) / 2 = 240. A window larger than the monitor
// has negative spare room and goes to the monitor's origin, so its top left corner stays
// reachable. A meter on no monitor leaves the window where it is; without a meter the shell
// centres it.
TEST(CenterOnMeterMonitor, CentresOnTheMetersMonitorOrFallsBackToTheShell) {
  struct Case {
    std::string name;
    bool meter;
    shell::PhysicalPosition meter_at;
    shell::PhysicalSize window;
    std::vector<std::string> calls;
  };
  const std::vector<Case> cases = {
      {"on the second monitor",
       true,
       {2000, 10},
       {1000, 600},
       {"set_position w physical 2300,240"}},
      {"odd spare rounds toward zero", true, {0, 0}, {1919, 1079}, {"set_position w physical 0,0"}},
      {"larger than the monitor", true, {0, 0}, {2500, 1200}, {"set_position w physical 0,0"}},
      {"meter on no monitor", true, {-5000, -5000}, {100, 100}, {}},
      {"no meter", false, {0, 0}, {100, 100}, {"center w"}},
  };
  for (const Case& c : cases) {
    AppRig rig;
    rig.shell->set_monitors({monitor("A", 0, 0, 1920, 1080), monitor("B", 1920, 0, 1760, 1080)}, 0);
    // Without a "main" window the monitor is never looked up, which is what sends the last case to
    // the shell's own "center".
    if (c.meter) rig.shell->add_window("main").position = c.meter_at;
    rig.shell->add_window("w").size = c.window;
    center_on_meter_monitor(rig.app, "w");
    EXPECT_EQ(rig.shell->calls(), c.calls) << c.name;
  }
}

// The monitor spans 100 to 900 across and 100 to 700 down. A saved position may lie up to 64
// pixels left of or above it (36 passes, 35 does not) but must be short of the right and bottom
// edges (899 passes, 900 does not). A size is applied when the width is over 200 and the height
// over 150; one that fails is dropped whole while the position still counts. Missing, unreadable
// or below -9999 coordinates are refused without a log line.
TEST(ApplySavedWindowGeometry, PositionSlackSizeLimitsAndTheOffDesktopNote) {
  struct Case {
    std::string name;
    std::string label;
    // In the off-desktop cases x must come first and y second: the expected log text is put
    // together from the first two entries.
    std::vector<std::pair<std::string, std::string>> saved;  // key suffix -> value
    bool applied;
    std::vector<std::string> calls;
    bool off_desktop_note;
  };
  // One monitor at 100,100 sized 800x600.
  const std::vector<Case> cases = {
      {"position and size",
       "history",
       {{"x", "150"}, {"y", "200"}, {"w", "201"}, {"h", "151"}},
       true,
       {"set_position history physical 150,200", "set_size history physical 201x151"},
       false},
      {"blanks around the numbers",
       "history",
       {{"x", " 150 "}, {"y", "\t200"}},
       true,
       {"set_position history physical 150,200"},
       false},
      {"size too small",
       "history",
       {{"x", "150"}, {"y", "200"}, {"w", "200"}, {"h", "500"}},
       true,
       {"set_position history physical 150,200"},
       false},
      {"height too small",
       "history",
       {{"x", "150"}, {"y", "200"}, {"w", "500"}, {"h", "150"}},
       true,
       {"set_position history physical 150,200"},
       false},
      {"settings keeps its built-in size",
       "settings",
       {{"x", "150"}, {"y", "200"}, {"w", "900"}, {"h", "900"}},
       true,
       {"set_position settings physical 150,200"},
       false},
      {"64 left of the monitor",
       "history",
       {{"x", "36"}, {"y", "36"}},
       true,
       {"set_position history physical 36,36"},
       false},
      {"65 left of the monitor", "history", {{"x", "35"}, {"y", "200"}}, false, {}, true},
      {"at the right edge", "history", {{"x", "900"}, {"y", "200"}}, false, {}, true},
      {"just inside the bottom edge",
       "history",
       {{"x", "899"}, {"y", "699"}},
       true,
       {"set_position history physical 899,699"},
       false},
      {"below -9999, silently", "history", {{"x", "-10000"}, {"y", "200"}}, false, {}, false},
      {"-9999 goes on to the monitor test",
       "history",
       {{"x", "-9999"}, {"y", "200"}},
       false,
       {},
       true},
      {"y missing", "history", {{"x", "150"}}, false, {}, false},
      {"not a number", "history", {{"x", "150"}, {"y", "2e2"}}, false, {}, false},
  };
  for (const Case& c : cases) {
    AppRig rig;
    rig.register_state();
    rig.shell->set_monitors({monitor("A", 100, 100, 800, 600)}, 0);
    rig.shell->add_window(c.label);
    for (const auto& [key, value] : c.saved) rig.set("window." + c.label + "." + key, value);
    LogCapture logs;
    // The result tells the caller whether a position was applied, not whether the size was: a
    // refused size still gives true, and a refused position gives false with no call made, leaving
    // the caller to place the window its own way.
    EXPECT_EQ(apply_saved_window_geometry(rig.app, c.label), c.applied) << c.name;
    EXPECT_EQ(rig.shell->calls(), c.calls) << c.name;
    EXPECT_EQ(logs.lines_of(kAppTarget).size(), c.off_desktop_note ? 1u : 0u) << c.name;
    // The count above is a non-fatal check, so the emptiness test keeps a missing line from being
    // indexed.
    if (c.off_desktop_note && !logs.lines_of(kAppTarget).empty()) {
      const auto line = logs.lines_of(kAppTarget)[0];
      EXPECT_EQ(line.level, Level::Info);
      EXPECT_EQ(line.text, c.label + " window: saved position " + c.saved[0].second + "," +
                               c.saved[1].second + " is off-desktop; ignoring");
    }
  }
}

// Both failures end in false and no call, so a caller can fall back to its default placement. They
// differ in the log: with saved coordinates but no monitor list, the position cannot be shown to
// be on a screen and is reported as off-desktop.
TEST(ApplySavedWindowGeometry, MonitorListFailureCountsAsOffDesktopAndNoStateAsNothingSaved) {
  AppRig rig;
  rig.shell->add_window("history");
  EXPECT_FALSE(apply_saved_window_geometry(rig.app, "history"));  // no state yet
  rig.register_state();
  rig.set("window.history.x", "1");
  rig.set("window.history.y", "2");
  rig.shell->fail("monitors", "", "no display");
  LogCapture logs;
  EXPECT_FALSE(apply_saved_window_geometry(rig.app, "history"));
  EXPECT_TRUE(
      logs.contains(Level::Info, "history window: saved position 1,2 is off-desktop; ignoring"));
  EXPECT_TRUE(rig.shell->calls().empty());
}

// Saved coordinates are present in each case, so the userPlaced value alone decides whether they
// are used. Otherwise the window goes beside the meter with a gap of 8 pixels: 100 + 400 + 8 =
// 508. The 1412 pixels left there hold the full 1180, so no size is set. With neither the flag nor
// a meter, the shell centres it.
TEST(ShowDetailsWindow, SavedGeometryOnlyOnceTheUserPlacedIt) {
  struct Case {
    std::optional<std::string> user_placed;
    bool meter;
    std::string placement;
  };
  // The meter at 100,100, 400 x 300: the window goes right of it.
  const std::vector<Case> cases = {
      {std::nullopt, true, "set_position details physical 508,100"},
      {"false", true, "set_position details physical 508,100"},
      {" true\n", true, "set_position details physical 50,60"},  // blanks allowed
      {"true", true, "set_position details physical 50,60"},
      {std::nullopt, false, "center details"},
  };
  for (const Case& c : cases) {
    AppRig rig;
    rig.register_state();
    rig.shell->set_monitors({monitor("A", 0, 0, 1920, 1080)}, 0);
    if (c.meter) {
      auto& meter = rig.shell->add_window("main");
      meter.position = {100, 100};
      meter.size = {400, 300};
    }
    rig.set("window.details.x", "50");
    rig.set("window.details.y", "60");
    if (c.user_placed) rig.set("window.details.userPlaced", *c.user_placed);
    ASSERT_TRUE(show_details_window(rig.app).ok());
    auto calls = rig.shell->calls();
    ASSERT_GE(calls.size(), 3u);
    // Index 0 is the create_window call, so the placement is next.
    EXPECT_EQ(calls[1], c.placement) << c.user_placed.value_or("(unset)");
  }
}

// In the first case the right side starts at 480 + 400 + 8 = 888 and has 1600 - 888 = 712 pixels,
// so the width shrinks from 1180 to 712. The height stays 760, which pulls the top up from the
// meter's 320 to 1000 - 760 = 240. In the second case left and right have 492 pixels, below the
// 520 minimum, and above and below have 342, below the 360 minimum, so the full-size window is
// centred at 210,120 and may cover the meter.
TEST(ShowDetailsWindow, BesideTheMeterNarrowedToTheRoomThereElseCentred) {
  struct Case {
    const char* name;
    shell::PhysicalPosition meter_at;
    shell::PhysicalSize meter_size;
    std::vector<std::string> placement;
  };
  // A 1600 x 1000 monitor.
  const std::vector<Case> cases = {
      {"the right side has the most room",
       {480, 320},
       {400, 300},
       {"set_size details physical 712x760", "set_position details physical 888,240"}},
      {"no side has room for 520 x 360: centred",
       {500, 350},
       {600, 300},
       {"set_position details physical 210,120"}},
  };
  for (const Case& c : cases) {
    AppRig rig;
    rig.register_state();
    rig.shell->set_monitors({monitor("A", 0, 0, 1600, 1000)}, 0);
    auto& meter = rig.shell->add_window("main");
    meter.position = c.meter_at;
    meter.size = c.meter_size;
    ASSERT_TRUE(show_details_window(rig.app).ok());
    auto calls = rig.shell->calls();
    // Stops the test before the iterators below could run past the end of a shorter call list.
    ASSERT_GE(calls.size(), c.placement.size() + 1) << c.name;
    EXPECT_EQ(std::vector<std::string>(calls.begin() + 1, calls.begin() + 1 + c.placement.size()),
              c.placement)
        << c.name;
  }
}

// Nothing is saved, so each window uses its default. Settings asks the shell to centre it even
// though a meter is there; history is centred on the meter's monitor, at (1920 - 1100) / 2 = 410
// and (1080 - 720) / 2 = 180. Comparing the whole list also fixes the order: placed while hidden,
// kept above, then shown.
TEST(ShowSettingsAndHistoryWindows, FallBackToTheirOwnCentring) {
  AppRig rig;
  rig.register_state();
  rig.shell->set_monitors({monitor("A", 0, 0, 1920, 1080)}, 0);
  rig.shell->add_window("main");
  ASSERT_TRUE(show_settings_window(rig.app).ok());
  ASSERT_TRUE(show_history_window(rig.app).ok());
  EXPECT_EQ(rig.shell->calls(),
            (std::vector<std::string>{
                "create_window settings", "center settings", "set_always_on_top settings true",
                "show settings", "create_window history", "set_position history physical 410,180",
                "set_always_on_top history true", "show history"}));
}

}  // namespace
}  // namespace korvane::app
