/*
 * Checks the geometry that keeps windows on screen: fitting a rectangle onto a monitor, finding
 * room beside the meter and picking the monitor a rectangle belongs to. These take plain
 * rectangles and monitors; the last test goes through the fake shell to check that a placement
 * made by the program is remembered and told apart from a later move.
 */
#include "app/window_placement.h"

#include <gtest/gtest.h>

#include "app/app_rig.h"
#include "app/app_state.h"
#include "app/tool_windows.h"
#include "support/fake_shell.h"

namespace korvane::app {
namespace {

using testing::AppRig;
using testing::monitor;

TEST(WindowPlacement, ARectangleIsMovedAndShrunkOntoItsMonitor) {
  const shell::Monitor m = monitor("A", 1920, 0, 1280, 800);
  struct Case {
    const char* name;
    WindowRect rect;
    WindowRect expected;
  };
  // The monitor spans x 1920 to 3200 and y 0 to 800. A rectangle past the far edges is pulled back
  // by its own size: 3200 - 1180 = 2020 and 800 - 760 = 40. An oversized one is cut to the
  // monitor's size first, so it lands on the corner.
  const Case cases[] = {
      {"inside stays", {{2000, 100}, {760, 600}}, {{2000, 100}, {760, 600}}},
      {"centred too high: the header comes on screen, the height fits",
       {{2180, -10}, {760, 820}},
       {{2180, 0}, {760, 800}}},
      {"past the right and bottom edges", {{2719, 499}, {1180, 760}}, {{2020, 40}, {1180, 760}}},
      {"left of the monitor", {{1900, 10}, {100, 100}}, {{1920, 10}, {100, 100}}},
      {"larger both ways", {{0, 0}, {4000, 3000}}, {{1920, 0}, {1280, 800}}},
  };
  for (const Case& c : cases) EXPECT_EQ(fit_on_monitor(c.rect, m), c.expected) << c.name;
}

TEST(WindowPlacement, BesideTheMeterWhereTheMonitorHasRoom) {
  const shell::Monitor wide = monitor("A", 0, 0, 1920, 1080);
  const shell::PhysicalSize details{1180, 760};
  const shell::PhysicalSize min{520, 360};
  struct Case {
    const char* name;
    shell::Monitor monitor;
    WindowRect meter;
    shell::PhysicalSize window;
    std::optional<WindowRect> expected;
  };
  // A gap of 8 pixels is kept: 100 + 400 + 8 = 508 to the right, 1400 - 8 - 1180 = 212 to the
  // left. In the narrowed row the right side offers 1600 - 888 = 712, above the minimum of 520,
  // and y drops to 1000 - 760 = 240 to fit. In the next row the sides offer 392 across and 242
  // down, under the minimum both ways.
  const Case cases[] = {
      {"right of it", wide, {{100, 100}, {400, 300}}, details, WindowRect{{508, 100}, details}},
      {"left of it", wide, {{1400, 200}, {400, 300}}, details, WindowRect{{212, 200}, details}},
      {"below it, as far left as it stands",
       wide,
       {{700, 0}, {500, 200}},
       details,
       WindowRect{{700, 208}, details}},
      {"above it", wide, {{700, 900}, {500, 180}}, details, WindowRect{{700, 132}, details}},
      // The screen: no side has room for the whole window; the right one has the most.
      {"narrowed to the roomiest side",
       monitor("A", 0, 0, 1600, 1000),
       {{480, 320}, {400, 300}},
       details,
       WindowRect{{888, 240}, {712, 760}}},
      {"no side holds even the smallest size",
       monitor("A", 0, 0, 1280, 800),
       {{400, 250}, {480, 300}},
       details,
       std::nullopt},
      {"on the meter's own monitor",
       monitor("B", 1920, 0, 1280, 1024),
       {{1930, 10}, {300, 200}},
       {900, 700},
       WindowRect{{2238, 10}, {900, 700}}},
      {"no higher than the monitor",
       wide,
       {{100, 100}, {400, 300}},
       {1180, 1200},
       WindowRect{{508, 0}, {1180, 1080}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(beside_meter(c.meter, c.window, min, c.monitor), c.expected) << c.name;
  }
}

TEST(WindowPlacement, TheMonitorOfARectangle) {
  const std::vector<shell::Monitor> monitors = {monitor("A", 0, 0, 1920, 1080),
                                                monitor("B", 1920, 0, 1280, 800)};
  // The corner decides even though all but one pixel column lies on B. The next rectangle's corner
  // is on neither monitor, so the larger overlap wins: 780 columns on B against 220 on A.
  EXPECT_EQ(monitor_of({{1919, 5}, {500, 500}}, monitors)->name, "A") << "its top-left corner";
  EXPECT_EQ(monitor_of({{1700, -50}, {1000, 400}}, monitors)->name, "B") << "most of it";
  EXPECT_EQ(monitor_of({{-900, -900}, {100, 100}}, monitors), std::nullopt);
  EXPECT_EQ(monitor_of({{0, 0}, {1, 1}}, {}), std::nullopt);
}

// Only the user's hand counts as placing a window: where the program put it does not.
TEST(WindowPlacement, AWindowWhereTheProgramPutItWasNotMovedByTheUser) {
  AppRig rig;
  rig.register_state();
  rig.shell->set_monitors({monitor("A", 0, 0, 1280, 800)}, 0);
  auto& details = rig.shell->add_window("details");
  details.position = {799, 499};
  details.size = {1180, 760};
  // With no placement on record, a window counts as moved.
  EXPECT_TRUE(moved_since_placed(rig.app, "details")) << "never placed by the program";
  keep_on_its_monitor(rig.app, "details");
  EXPECT_EQ(rig.shell->window("details")->position, (shell::PhysicalPosition{100, 40}));
  EXPECT_EQ(rig.shell->window("details")->size, (shell::PhysicalSize{1180, 760}));
  // The comparison is with the fitted position, 1280 - 1180 = 100 and 800 - 760 = 40, not with
  // where the window stood before.
  EXPECT_FALSE(moved_since_placed(rig.app, "details"));
  rig.shell->edit_window("details", [](korvane::testing::FakeWindow& w) {
    w.position = {120, 40};
  });
  EXPECT_TRUE(moved_since_placed(rig.app, "details"));
}

}  // namespace
}  // namespace korvane::app
