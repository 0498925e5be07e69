// Details requests routed to their windows, parked for new ones, and the monitor list,
// against a fake window shell.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app_state.h"
#include "config/settings.h"
#include "support/command_rig.h"

namespace korvane::app::commands {
namespace {

using testing::CommandRig;
using testing::describe;

// The payload text is pasted in unquoted, so a case can send null, an array or a bare string as
// easily as an object. It must be valid JSON by itself: {} becomes {"payload":{}}.
std::string request_args(const std::string& payload) {
  return R"({"payload":)" + payload + "}";
}

// Sends the command as the window named by label, since the answer depends on who asks. Taking
// also consumes: a second take from the same window describes as "reply null".
std::string take(CommandRig& rig, const std::string& label) {
  auto sent = rig.send("take_pending_details_request", "{}", label);
  return describe(*sent);
}

// The label follows from kind and fightId, and anything unrecognised falls back to "details".
// Kinds match case-sensitively, so "History" is not "history". A fight gets its own window when
// its fightId is a non-empty string, with the space in "boss 12" turned into an underscore; an
// empty or numeric fightId stays with "details". Payloads that are not objects are replaced by an
// empty object before the number is added.
TEST(DetailsRequests, RoutedByKindAndParkedForTheNewWindow) {
  struct Case {
    // Raw JSON, passed to request_args unchanged.
    const char* payload;
    const char* label;
    // The expected text lists keys in alphabetical order, whatever order the payload had, and a
    // seq sent by the caller is overwritten: 99 becomes 1.
    const char* parked;
  };
  const std::vector<Case> cases = {
      {"{}", "details", R"({"seq":1})"},
      {"null", "details", R"({"seq":1})"},
      {"[1,2]", "details", R"({"seq":1})"},
      {R"("history")", "details", R"({"seq":1})"},
      {R"({"kind":"fight"})", "details", R"({"kind":"fight","seq":1})"},
      {R"({"kind":"fight","fightId":""})", "details", R"({"fightId":"","kind":"fight","seq":1})"},
      {R"({"kind":"fight","fightId":17})", "details", R"({"fightId":17,"kind":"fight","seq":1})"},
      {R"({"kind":"History"})", "details", R"({"kind":"History","seq":1})"},
      {R"({"kind":7})", "details", R"({"kind":7,"seq":1})"},
      {R"({"kind":"history"})", "history", R"({"kind":"history","seq":1})"},
      {R"({"kind":"fight","fightId":"boss 12","row":{"id":3},"defaultTargetAll":true})",
       "details-boss_12",
       R"({"defaultTargetAll":true,"fightId":"boss 12","kind":"fight","row":{"id":3},"seq":1})"},
      {R"({"kind":"row","seq":99,"defaultTargetId":-4,"x":1.5})", "details",
       R"({"defaultTargetId":-4,"kind":"row","seq":1,"x":1.5})"},
  };
  for (const Case& c : cases) {
    // A fresh rig per case restarts the numbering, which is why seq is 1 throughout the table.
    CommandRig rig;
    EXPECT_EQ(describe(rig.call("request_details_view", request_args(c.payload))), "reply null")
        << c.payload;
    EXPECT_TRUE(rig.shell().window(c.label)) << c.payload;
    // A window that was just created gets no event; its request waits until the window asks for
    // it.
    EXPECT_TRUE(rig.shell().events().empty()) << c.payload;
    EXPECT_EQ(take(rig, c.label), std::string("reply ") + c.parked) << c.payload;
    EXPECT_EQ(take(rig, c.label), "reply null") << c.payload;
  }
}

// Starts from a remembered monitor 1, so the -1 afterwards can only come from the request. The
// window has to open without a fight or history kind for this path.
TEST(DetailsRequests, APlainDetailsWindowForgetsItsMonitor) {
  CommandRig rig;
  rig.state().details_placed_monitor.store(1);
  EXPECT_EQ(describe(rig.call("request_details_view", request_args("{}"))), "reply null");
  EXPECT_EQ(rig.state().details_placed_monitor.load(), -1);
  EXPECT_EQ(rig.shell().window("details")->spec.title, "Korvane DPS Meter — Details");
}

// Numbers run as follows: the failed opening uses 1, the call without a payload uses none, the
// successful opening parks 2, and the request to the now existing window is emitted as 3.
TEST(DetailsRequests, SequenceNumbersCountEveryAcceptedCall) {
  CommandRig rig;
  // The failure is tied to this operation and this label, and it stays in force until
  // clear_failures.
  rig.shell().fail("create_window", "details", "cannot build it");
  EXPECT_EQ(describe(rig.call("request_details_view", request_args("{}"))),
            "rejected cannot build it");
  EXPECT_EQ(take(rig, "details"), "reply null") << "a failed opening withdraws the request";
  // A call without a payload is refused before it takes a number.
  EXPECT_EQ(describe(rig.call("request_details_view", "{}")),
            "rejected invalid args `payload` for command `request_details_view`: command "
            "request_details_view missing required key payload");
  rig.shell().clear_failures();
  EXPECT_EQ(describe(rig.call("request_details_view", request_args("{}"))), "reply null");
  // The window exists by now, so this request travels as an event instead of being parked. Its own
  // seq of 1 is replaced by 3.
  EXPECT_EQ(describe(rig.call("request_details_view", request_args(R"({"seq":1})"))), "reply null");
  EXPECT_EQ(rig.shell().events(),
            (std::vector<testing::EmittedEvent>{{"details", "details-request", R"({"seq":3})"}}));
  // Request 2 was never taken, so without the withdrawal this take would return it and the window
  // would show an older request after a newer one.
  EXPECT_EQ(take(rig, "details"), "reply null") << "the event withdrew the parked request";
}

// Covers requests for windows that are already open. A hidden or minimized window is unminimized,
// shown and focused in that order; a visible one is left alone, except that a fight request still
// focuses it. The event comes after all of these steps.
TEST(DetailsRequests, ExistingWindowsAreRestoredOrLeftWhereTheyAre) {
  struct Case {
    const char* name;
    const char* payload;
    const char* label;
    // Together with minimized, this is the state given to the fake window before the request.
    bool visible;
    bool minimized;
    std::vector<std::string> failing;  // queries that fail
    // The window operations expected before the event, in order; the event itself is not listed.
    std::vector<std::string> calls;
  };
  // A failed query counts as "visible" or "not minimized". So with visibility unknown the
  // minimized flag still triggers a restore, while with both unknown nothing is touched. A fight
  // without an id goes to "details" and is focused there, unlike a "row" request to the same
  // window.
  const std::vector<Case> cases = {
      {"visible live window", R"({"kind":"row"})", "details", true, false, {}, {}},
      {"hidden live window",
       R"({"kind":"row"})",
       "details",
       false,
       false,
       {},
       {"unminimize details", "show details", "focus details"}},
      {"minimized history",
       R"({"kind":"history"})",
       "history",
       true,
       true,
       {},
       {"unminimize history", "show history", "focus history"}},
      {"visibility unknown, minimized",
       R"({"kind":"history"})",
       "history",
       true,
       true,
       {"is_visible"},
       {"unminimize history", "show history", "focus history"}},
      {"both unknown",
       R"({"kind":"history"})",
       "history",
       true,
       true,
       {"is_visible", "is_minimized"},
       {}},
      {"visible fight without id",
       R"({"kind":"fight"})",
       "details",
       true,
       false,
       {},
       {"focus details"}},
      {"visible fight window",
       R"({"kind":"fight","fightId":"f-1"})",
       "details-f_1",
       true,
       false,
       {},
       {"focus details-f_1"}},
      {"hidden fight window",
       R"({"kind":"fight","fightId":"f-1"})",
       "details-f_1",
       false,
       false,
       {},
       {"unminimize details-f_1", "show details-f_1", "focus details-f_1"}},
  };
  for (const Case& c : cases) {
    CommandRig rig;
    // Adding the window beforehand is what selects the event path; otherwise the request would
    // create it and be parked.
    rig.shell().add_window(c.label);
    rig.shell().edit_window(c.label, [&](testing::FakeWindow& w) {
      w.visible = c.visible;
      w.minimized = c.minimized;
    });
    for (const std::string& query : c.failing) rig.shell().fail(query, c.label, "unknown");
    EXPECT_EQ(describe(rig.call("request_details_view", request_args(c.payload))), "reply null")
        << c.name;
    std::vector<std::string> calls = rig.shell().calls();
    // Stops the test here if nothing was recorded, because back() on an empty vector is undefined.
    ASSERT_FALSE(calls.empty()) << c.name;
    // Compares the start of the line only, as the payload differs from case to case.
    EXPECT_TRUE(calls.back().starts_with("emit " + std::string(c.label) + " details-request {"))
        << c.name << ": " << calls.back();
    // With the event removed, the rest must equal the expected operations exactly, which also
    // proves that the event was last.
    calls.pop_back();
    EXPECT_EQ(calls, c.calls) << c.name;
  }
}

// The shell's error text becomes the rejection as it is, with no prefix added.
TEST(DetailsRequests, AnEventThatCannotBeSentRejectsWithTheShellsText) {
  CommandRig rig;
  rig.shell().add_window("history");
  rig.shell().fail("emit", "history", "the page is gone");
  EXPECT_EQ(describe(rig.call("request_details_view", request_args(R"({"kind":"history"})"))),
            "rejected the page is gone");
}

TEST(DetailsRequests, AConfiguredMonitorThatIsNotConnectedLeavesNothingParked) {
  CommandRig rig;
  // The setting is text holding a monitor index. With two monitors connected the valid indices are
  // 0 and 1, so "5" names none of them.
  config::settings_set(*rig.state().settings, "dpsMeter.detailsMonitor", "5");
  shell::Monitor a, b;
  a.name = "A";
  b.name = "B";
  b.position = {1920, 0};
  rig.shell().set_monitors({a, b}, 0);
  EXPECT_EQ(describe(rig.call("request_details_view", request_args("{}"))),
            "rejected monitor 5 is not connected");
  // The rejection must leave neither a parked request nor a window, or a later opening of
  // "details" would pick up a request that was reported as failed.
  EXPECT_EQ(take(rig, "details"), "reply null");
  EXPECT_FALSE(rig.shell().window("details"));
}

TEST(DetailsRequests, AWindowTakesOnlyWhatWasParkedForIt) {
  CommandRig rig;
  ASSERT_EQ(describe(rig.call("request_details_view", request_args(R"({"kind":"history"})"))),
            "reply null");
  // The wrong window asks first. This shows both that it receives nothing and that its asking does
  // not use up the request parked for "history".
  EXPECT_EQ(take(rig, "details"), "reply null");
  EXPECT_EQ(take(rig, "history"), R"(reply {"kind":"history","seq":1})");
}

// Passing no name leaves the field unset, which is how the cases reach the "Display N" fallback.
shell::Monitor monitor(std::optional<std::string> name, std::int32_t x, std::int32_t y,
                       std::uint32_t width, std::uint32_t height, double scale = 1.0) {
  shell::Monitor m;
  m.name = std::move(name);
  m.position = {x, y};
  m.size = {width, height};
  m.scale_factor = scale;
  return m;
}

// Builds the expected JSON of one monitor with its keys in alphabetical order. The scale is text
// so that its spelling is fixed, as in 1.0, and the doubled braces are fmt's escape for literal
// ones. The name is not escaped, so it must not contain quotes or backslashes.
std::string entry(const char* name, int index, bool primary, const char* side, int x, int y,
                  int width, int height, const char* scale = "1.0") {
  return fmt::format(
      R"({{"height":{},"index":{},"isPrimary":{},"name":"{}","scaleFactor":{},"side":"{}",)"
      R"("width":{},"x":{},"y":{}}})",
      height, index, primary ? "true" : "false", name, scale, side, width, x, y);
}

// The primary monitor moves to the front, yet index keeps its place in the enumeration: B is
// listed first with index 1. Sides are measured from the primary, and touching edges count: U
// spans -1440 to 0 and is "above". RB lies both right and below and is "right", while the
// overlapping O has no side.
TEST(MonitorList, PrimaryFirstWithSidesAndNames) {
  struct Case {
    const char* name;
    std::vector<shell::Monitor> monitors;
    // Position in monitors, or nullopt for a shell that reports no primary; then the order is kept
    // and the sides are empty.
    std::optional<std::size_t> primary;
    std::vector<std::string> entries;
  };
  // Missing names become "Display" plus index + 1. In that case no entry is marked primary and the
  // order is unchanged, although the side of the first is still measured from the second: it ends
  // at x 800, where the other begins.
  const std::vector<Case> cases = {
      {"one monitor",
       {monitor("DP-1", 0, 0, 1920, 1080)},
       0,
       {entry("DP-1", 0, true, "", 0, 0, 1920, 1080)}},
      {"primary enumerated second",
       {monitor("A", 1920, 0, 1920, 1080), monitor("B", 0, 0, 1920, 1080)},
       1,
       {entry("B", 1, true, "", 0, 0, 1920, 1080),
        entry("A", 0, false, "right", 1920, 0, 1920, 1080)}},
      {"above, left, below, overlapping and right-below",
       {monitor("P", 0, 0, 1920, 1080), monitor("U", 0, -1440, 2560, 1440),
        monitor("L", -1280, 100, 1280, 1024), monitor("D", 0, 1080, 1920, 1080),
        monitor("O", 960, 540, 1920, 1080), monitor("RB", 1920, 1080, 800, 600, 1.5)},
       0,
       {entry("P", 0, true, "", 0, 0, 1920, 1080),
        entry("U", 1, false, "above", 0, -1440, 2560, 1440),
        entry("L", 2, false, "left", -1280, 100, 1280, 1024),
        entry("D", 3, false, "below", 0, 1080, 1920, 1080),
        entry("O", 4, false, "", 960, 540, 1920, 1080),
        entry("RB", 5, false, "right", 1920, 1080, 800, 600, "1.5")}},
      {"no primary",
       {monitor("A", 1920, 0, 1920, 1080), monitor("B", 0, 0, 1920, 1080)},
       std::nullopt,
       {entry("A", 0, false, "", 1920, 0, 1920, 1080), entry("B", 1, false, "", 0, 0, 1920, 1080)}},
      {"monitors without names",
       {monitor(std::nullopt, 0, 0, 800, 600), monitor(std::nullopt, 800, 0, 800, 600)},
       1,
       {entry("Display 1", 0, false, "left", 0, 0, 800, 600),
        entry("Display 2", 1, false, "", 800, 0, 800, 600)}},
  };
  for (const Case& c : cases) {
    CommandRig rig;
    rig.shell().set_monitors(c.monitors, c.primary);
    std::string expected = "reply [";
    for (std::size_t i = 0; i < c.entries.size(); ++i) {
      // The comma goes before every entry but the first, giving the compact array form.
      expected += (i > 0 ? "," : "") + c.entries[i];
    }
    expected += "]";
    EXPECT_EQ(describe(rig.call("list_monitors")), expected) << c.name;
  }
}

// Neither failure rejects the command. Without the primary the list looks like the one for no
// primary, and without the monitors it is empty.
TEST(MonitorList, FailedQueries) {
  CommandRig rig;
  // B is set as primary, so a working query would list it first; finding A first shows that the
  // failed query was not used.
  rig.shell().set_monitors({monitor("A", 1920, 0, 1920, 1080), monitor("B", 0, 0, 1920, 1080)}, 1);
  rig.shell().fail("primary_monitor", "", "no answer");
  EXPECT_EQ(describe(rig.call("list_monitors")),
            "reply [" + entry("A", 0, false, "", 1920, 0, 1920, 1080) + "," +
                entry("B", 1, false, "", 0, 0, 1920, 1080) + "]");
  rig.shell().fail("monitors", "", "no answer");
  EXPECT_EQ(describe(rig.call("list_monitors")), "reply []");
}

}  // namespace
}  // namespace korvane::app::commands
