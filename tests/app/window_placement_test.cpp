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

TEST(WindowPlacement, TheMonitorOfARectangle) {
  const std::vector<shell::Monitor> monitors = {monitor("A", 0, 0, 1920, 1080),
                                                monitor("B", 1920, 0, 1280, 800)};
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
  EXPECT_TRUE(moved_since_placed(rig.app, "details")) << "never placed by the program";
  keep_on_its_monitor(rig.app, "details");
  EXPECT_EQ(rig.shell->window("details")->position, (shell::PhysicalPosition{100, 40}));
  EXPECT_EQ(rig.shell->window("details")->size, (shell::PhysicalSize{1180, 760}));
  EXPECT_FALSE(moved_since_placed(rig.app, "details"));
  rig.shell->edit_window("details", [](korvane::testing::FakeWindow& w) {
    w.position = {120, 40};
  });
  EXPECT_TRUE(moved_since_placed(rig.app, "details"));
}

}  // namespace
}  // namespace korvane::app
