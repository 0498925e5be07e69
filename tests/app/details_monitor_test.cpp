/*
 * Checks how the details window is put on a chosen monitor, from reading the setting to telling
 * the page where it landed. Opening looks up the monitor first, then builds a hidden window or
 * reuses the existing one, and a new window also gets a delayed task that reveals it. The rig
 * records shell calls in order and moves time by hand, so the tests can compare exact call lists
 * and check both sides of a delay. Records are cleared between phases where just the later calls
 * matter.
 */
#include "app/details_monitor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "app/app_log.h"
#include "app/app_rig.h"
#include "support/log_capture.h"

namespace korvane::app {
namespace {

using namespace std::chrono_literals;
using korvane::testing::EmittedEvent;
using korvane::testing::LogCapture;
using logging::Level;
using testing::AppRig;
using testing::monitor;

TEST(ParseDetailsMonitor, OffEmptyAndAnythingButAnUnsignedIndexMeanNone) {
  // Surrounding blanks and one leading plus are accepted, unlike a minus. The last number refused
  // is one above the largest 64-bit value, which itself is accepted. "OFF" gives none because it
  // is not a number, so it proves nothing about matching "off" by case.
  const std::vector<std::pair<std::string, std::optional<std::uint64_t>>> cases = {
      {"off", std::nullopt},
      {"", std::nullopt},
      {"  ", std::nullopt},
      {"-1", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"a", std::nullopt},
      {"abc", std::nullopt},
      {"1.0", std::nullopt},
      {"+-2", std::nullopt},
      {"18446744073709551616", std::nullopt},
      {"OFF", std::nullopt},
      {" 2 ", 2},
      {"+2", 2},
      {"0", 0},
      {"\t7\n", 7},
      {"18446744073709551615", UINT64_MAX},
  };
  for (const auto& [text, index] : cases) EXPECT_EQ(parse_details_monitor(text), index) << text;
}

TEST(DetailsMonitorSetting, ReadsTheSettingOnceTheStateIsRegistered) {
  AppRig rig;
  // Asking before the state exists must give none, not fail.
  EXPECT_EQ(details_monitor_setting(rig.app), std::nullopt);
  rig.register_state();
  EXPECT_EQ(details_monitor_setting(rig.app), std::nullopt);
  rig.set("dpsMeter.detailsMonitor", "+1");
  EXPECT_EQ(details_monitor_setting(rig.app), 1u);
}

TEST(UsableScale, ZeroNegativeAndNonFiniteScalesCountAsOne) {
  const double inf = std::numeric_limits<double>::infinity();
  // The scale is used as a divisor, so zero, negative, infinite and NaN values become 1. There is
  // no lower limit for positive ones: 1e-300 is kept as it is.
  const std::vector<std::pair<double, double>> cases = {
      {1.0, 1.0}, {1.5, 1.5},  {2.0, 2.0},          {0.0, 1.0},      {-2.0, 1.0},
      {inf, 1.0}, {-inf, 1.0}, {std::nan(""), 1.0}, {1e-300, 1e-300}};
  for (const auto& [scale, used] : cases) EXPECT_EQ(usable_scale(scale), used) << scale;
}

TEST(DetailsPlacedPayload, PrimaryFirstThenListOrderWithKeysInByteOrder) {
  const std::vector<shell::Monitor> two = {monitor("DP-1", 0, 0, 1920, 1080),
                                           monitor("HDMI-1", 1920, 0, 2560, 1440)};
  // Two monitors without a name around a named one show how ranking treats a missing name.
  const std::vector<shell::Monitor> unnamed = {monitor(std::nullopt, 0, 0, 800, 600),
                                               monitor("B", 800, 0, 1024, 768),
                                               monitor(std::nullopt, 1824, 0, 640, 480)};
  struct Case {
    std::string name;
    std::vector<shell::Monitor> monitors;
    std::optional<shell::Monitor> primary;
    std::uint64_t index;
    std::optional<std::string> payload;
  };
  // The index picks from the list as given, while "number" is the rank after the primary is moved
  // to the front. With the second of two as primary, index 0 is therefore number 2. When no
  // primary is known, a missing name matches the missing primary name: the unnamed monitors take
  // numbers 1 and 2 and "B" gets 3, yet none of them is reported as primary.
  const std::vector<Case> cases = {
      {"primary second, choose it", two, two[1], 1,
       R"({"height":1440,"isPrimary":true,"number":1,"width":2560})"},
      {"primary second, choose the first", two, two[1], 0,
       R"({"height":1080,"isPrimary":false,"number":2,"width":1920})"},
      {"primary first", two, two[0], 1,
       R"({"height":1440,"isPrimary":false,"number":2,"width":2560})"},
      {"no primary: the unnamed rank first, none is primary", unnamed, std::nullopt, 2,
       R"({"height":480,"isPrimary":false,"number":2,"width":640})"},
      {"no primary, a named monitor comes after the unnamed", unnamed, std::nullopt, 1,
       R"({"height":768,"isPrimary":false,"number":3,"width":1024})"},
      {"unnamed primary is never primary", unnamed, unnamed[0], 0,
       R"({"height":600,"isPrimary":false,"number":1,"width":800})"},
      {"index past the list", two, two[0], 2, std::nullopt},
  };
  // Payloads are compared as text, so the order of the keys counts as well as their values.
  for (const Case& c : cases) {
    EXPECT_EQ(details_placed_payload(c.monitors, c.primary, c.index), c.payload) << c.name;
  }
}

// Registered state and two monitors, the second of them primary and scaled by 1.25. DP-1, at index
// 0, is thus number 2 in the payloads.
struct MonitorRig : AppRig {
  MonitorRig() {
    register_state();
    shell->set_monitors(
        {monitor("DP-1", 0, 0, 1920, 1080), monitor("HDMI-1", 1920, 0, 2560, 1440, 1.25)}, 1);
  }
};

TEST(OpenDetailsWindowOnMonitor, MonitorErrorsChangeNothing) {
  struct Case {
    std::string name;
    std::vector<shell::Monitor> monitors;
    bool fail_query;
    std::uint64_t index;
    std::string error;
  };
  // The valid indexes run from 0 to one less than the count, so index 1 fails with one monitor. An
  // empty list has its own message even for index 0, and a failed query passes on the shell's
  // error.
  const std::vector<Case> cases = {
      {"index past two monitors",
       {monitor("a", 0, 0, 10, 10), monitor("b", 10, 0, 10, 10)},
       false,
       3,
       "monitor 3 is not connected"},
      {"index equal to the count",
       {monitor("a", 0, 0, 10, 10)},
       false,
       1,
       "monitor 1 is not connected"},
      {"no monitors", {}, false, 0, "no monitors reported"},
      {"query fails", {monitor("a", 0, 0, 10, 10)}, true, 0, "display gone"},
  };
  for (const Case& c : cases) {
    AppRig rig;
    auto state = rig.register_state();
    // A value that none of the cases asks for, so a write made before the error would show.
    state->details_placed_monitor = 5;
    rig.shell->set_monitors(c.monitors, 0);
    if (c.fail_query) rig.shell->fail("monitors", "", "display gone");
    auto placed = open_details_window_on_monitor(rig.app, c.index, true);
    EXPECT_FALSE(placed.ok()) << c.name;
    EXPECT_EQ(placed.error(), c.error) << c.name;
    EXPECT_EQ(state->details_placed_monitor.load(), 5) << c.name;
    // No shell call and no pending task: the monitor is checked before a window is built or a
    // timer started.
    EXPECT_TRUE(rig.shell->calls().empty()) << c.name;
    EXPECT_EQ(rig.runtime->pending(), 0u) << c.name;
  }
}

TEST(OpenDetailsWindowOnMonitor, BuildsTheWindowFillingTheMonitorAndArmsTheSafetyNet) {
  // Both runs must log, record the monitor and build the same hidden window; they differ in the
  // placement calls that follow.
  for (const bool force : {false, true}) {
    MonitorRig rig;
    // Saved geometry is taken only when not forced.
    rig.set("window.details.x", "2000");
    rig.set("window.details.y", "100");
    LogCapture logs;
    ASSERT_TRUE(open_details_window_on_monitor(rig.app, 1, force).ok());
    EXPECT_EQ(rig.app->state()->details_placed_monitor.load(), 1);
    // Logical values are the physical ones divided by the scale: 2560 / 1.25 = 2048, 1440 / 1.25 =
    // 1152 and 1920 / 1.25 = 1536.
    EXPECT_TRUE(logs.contains(Level::Info,
                              "details window -> monitor 1 'HDMI-1' physical 2560x1440 at 1920,0 "
                              "(scale 1.25) => logical 2048x1152 at 1536,0"));
    auto w = rig.shell->window("details");
    ASSERT_TRUE(w);
    EXPECT_EQ(w->spec.inner_size, (shell::LogicalSize{2048, 1152}));
    EXPECT_EQ(w->spec.position, (shell::LogicalPosition{1536, 0}));
    EXPECT_EQ(w->spec.min_size, std::nullopt);
    EXPECT_EQ(w->spec.init_scripts, std::vector<std::string>{"window.__KV_VIEW__ = 'details';"});
    EXPECT_EQ(w->spec.title, "Korvane DPS Meter — Details");
    // Built hidden, shown once placed.
    EXPECT_FALSE(w->spec.visible);
    // The window is created with logical values and then placed in physical pixels before it is
    // shown. Forced, it gets the monitor's origin and size and the saved position is ignored.
    const std::vector<std::string> forced = {
        "create_window details", "set_position details physical 1920,0",
        "set_size details physical 2560x1440", "set_always_on_top details true", "show details"};
    // Only a position was saved, so the size from creation stands and no set_size is expected.
    const std::vector<std::string> saved = {"create_window details",
                                            "set_position details physical 2000,100",
                                            "set_always_on_top details true", "show details"};
    EXPECT_EQ(rig.shell->calls(), force ? forced : saved);
    EXPECT_TRUE(rig.shell->events().empty()) << "the page asks when it is ready";

    // The safety net shows and focuses the window 1.5 s later.
    rig.shell->clear_records();
    // One millisecond short of the delay nothing may have happened yet; the next step reaches it
    // exactly.
    rig.runtime->advance(1499ms);
    EXPECT_TRUE(rig.shell->calls().empty());
    rig.runtime->advance(1ms);
    EXPECT_EQ(rig.shell->calls(), (std::vector<std::string>{"show details", "focus details"}));
    EXPECT_TRUE(logs.contains(Level::Info, "details window revealed (safety net)"));
  }
}

TEST(OpenDetailsWindowOnMonitor, SafetyNetDoesNothingForAWindowClosedMeanwhile) {
  MonitorRig rig;
  ASSERT_TRUE(open_details_window_on_monitor(rig.app, 0, true).ok());
  // The pending task outlives the window, so it has to look for the window again when it runs.
  ASSERT_TRUE(rig.shell->close("details").ok());
  rig.shell->clear_records();
  // Capturing starts after the window was opened, so the placement line logged then does not count
  // against the empty log expected below.
  LogCapture logs;
  rig.runtime->advance(2s);
  EXPECT_TRUE(rig.shell->calls().empty());
  EXPECT_TRUE(logs.lines_of(kAppTarget).empty());
}

TEST(OpenDetailsWindowOnMonitor, AnExistingWindowIsPlacedAgainOnlyWhenForced) {
  for (const bool force : {false, true}) {
    MonitorRig rig;
    // Starting maximized makes the forced run show that the window leaves that state before it is
    // moved and resized.
    rig.shell->add_window("details").maximized = true;
    ASSERT_TRUE(open_details_window_on_monitor(rig.app, 0, force).ok());
    // An existing window gets the payload by event straight away, forced or not, whereas a newly
    // built one receives no event.
    std::vector<std::string> expected = {
        "show details", "unminimize details", "focus details",
        "emit details details-placed "
        R"({"height":1080,"isPrimary":false,"number":2,"width":1920})"};
    if (force) {
      // The placement calls go in front: the window is unmaximized, moved and sized before it is
      // shown and focused.
      expected.insert(expected.begin(), {"unmaximize details", "set_position details physical 0,0",
                                         "set_size details physical 1920x1080"});
    }
    EXPECT_EQ(rig.shell->calls(), expected) << (force ? "forced" : "not forced");
    EXPECT_EQ(rig.runtime->pending(), 0u) << "no safety net for an existing window";
  }
}

TEST(EmitDetailsPlaced, SendsNothingWhenTheMonitorsCannotBeListedOrTheIndexIsGone) {
  MonitorRig rig;
  rig.shell->add_window("details");
  // With two monitors the last valid index is 1, so this one finds nothing to report.
  emit_details_placed(rig.app, 2);
  rig.shell->fail("monitors", "", "gone");
  emit_details_placed(rig.app, 0);
  EXPECT_TRUE(rig.shell->events().empty());
  // Listing has to work again, so that the missing primary is the one failure left.
  rig.shell->clear_failures();
  rig.shell->fail("primary_monitor", "", "unknown");
  // HDMI-1 was number 1 while it was known as primary; now the list order decides and it becomes
  // number 2. Failing to learn the primary does not stop the event, unlike failing to list the
  // monitors.
  emit_details_placed(rig.app, 1);  // no primary known: no name ranks as primary
  EXPECT_EQ(rig.shell->events(),
            (std::vector<EmittedEvent>{
                {"details", "details-placed",
                 R"({"height":1440,"isPrimary":false,"number":2,"width":2560})"}}));
}

TEST(ReopenDetailsWindowTask, PlacesTheWindow600msAfterStartOrLogsWhyNot) {
  {
    MonitorRig rig;
    reopen_details_window_task(rig.app, 1);
    // The window must still be missing 1 ms before the delay ends, which shows that the task waits
    // first.
    rig.runtime->advance(599ms);
    EXPECT_FALSE(rig.shell->window("details"));
    rig.runtime->advance(1ms);
    EXPECT_TRUE(rig.shell->window("details"));
  }
  {
    MonitorRig rig;
    LogCapture logs;
    // Index 3 does not exist in the rig, and the error from opening ends up in the warning.
    reopen_details_window_task(rig.app, 3);
    rig.runtime->advance(600ms);
    EXPECT_TRUE(
        logs.contains(Level::Warn, "details window reopen failed: monitor 3 is not connected"));
    // Ten more seconds must add no second warning: a failed reopen is not tried again.
    rig.runtime->advance(10s);
    EXPECT_EQ(logs.count(Level::Warn, "details window reopen failed: monitor 3 is not connected"),
              1u);
  }
}

}  // namespace
}  // namespace korvane::app
