// The window and overlay commands against a fake window shell: what each asks of the shell,
// in order, and what it answers.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/app_state.h"
#include "app/overlay_state.h"
#include "logging/level.h"
#include "support/command_rig.h"
#include "support/log_capture.h"

namespace korvane::app::commands {
namespace {

using testing::CommandRig;
using testing::describe;
using testing::LogCapture;

// Positions are signed because a monitor may lie left of or above the origin, while sizes are
// unsigned. Fields not set here keep the defaults of shell::Monitor.
shell::Monitor monitor(const char* name, std::int32_t x, std::int32_t y, std::uint32_t width,
                       std::uint32_t height) {
  shell::Monitor m;
  m.name = name;
  m.position = {x, y};
  m.size = {width, height};
  return m;
}

// For commands sent from a named window. The argument is evaluated first, so the call is already
// queued when run_all works through the queue, and the answer is read only after that.
std::string answer_of(CommandRig& rig, const std::shared_ptr<testing::CallAnswer>& sent) {
  rig.runtime().run_all();
  return describe(*sent);
}

TEST(WindowCommands, ResizeIsPhysicalOnlyWithAUsableScale) {
  struct Case {
    const char* args;
    const char* call;
  };
  // A missing, null, zero or negative scale leaves the size logical and unmultiplied. Otherwise
  // each side is multiplied, rounded and held within 32 unsigned bits: 333 at 1.5 is 499.5 and
  // becomes 500, 300.5 at 1.25 is 375.625 and becomes 376, -20 becomes 0 and 1e12 becomes
  // 4294967295.
  const std::vector<Case> cases = {
      {R"({"width":400,"height":300})", "set_size main logical 400x300"},
      {R"({"width":400,"height":300,"scale":null})", "set_size main logical 400x300"},
      {R"({"width":400,"height":300,"scale":0})", "set_size main logical 400x300"},
      {R"({"width":400,"height":300,"scale":-1})", "set_size main logical 400x300"},
      {R"({"width":400,"height":300,"scale":2})", "set_size main physical 800x600"},
      {R"({"width":333,"height":100,"scale":1.5})", "set_size main physical 500x150"},
      {R"({"width":300.5,"height":120,"scale":1.25})", "set_size main physical 376x150"},
      {R"({"width":-20,"height":1e12,"scale":1})", "set_size main physical 0x4294967295"},
  };
  for (const Case& c : cases) {
    CommandRig rig;
    EXPECT_EQ(describe(rig.call("resize_window", c.args)), "reply null") << c.args;
    EXPECT_EQ(rig.shell().calls(), std::vector<std::string>{c.call}) << c.args;
  }
}

TEST(WindowCommands, CommandsOnAMissingWindowDoNothing) {
  struct Case {
    const char* name;
    const char* args;
  };
  // A window that is not there counts as nothing to do and not as an error, so the page gets the
  // same null reply as on success.
  const std::vector<Case> cases = {
      {"resize_window", R"({"width":400,"height":300,"scale":2})"},
      {"start_drag", "{}"},
      {"tool_window_ready", R"({"label":"nowhere"})"},
      {"close_settings_window", "{}"},
      {"close_details_window", "{}"},
  };
  for (const Case& c : cases) {
    CommandRig rig;
    ASSERT_TRUE(rig.shell().close("main"));
    // Closing main is itself recorded as a call; without this the list checked below would not be
    // empty.
    rig.shell().clear_records();
    EXPECT_EQ(describe(rig.call(c.name, c.args)), "reply null") << c.name;
    EXPECT_TRUE(rig.shell().calls().empty()) << c.name;
  }
}

TEST(WindowCommands, LockButtonRectangleAndItsScale) {
  CommandRig rig;
  EXPECT_EQ(describe(rig.call("set_lock_button_rect",
                              R"({"x":4,"y":-2,"width":30,"height":20,"scale":0})")),
            "reply null");
  // A scale of 0 is replaced by 1.0, while the negative y is kept as it came.
  EXPECT_EQ(rig.state().overlay->lock_button_rect, (LockButtonRect{4, -2, 30, 20, 1.0}));
  EXPECT_EQ(describe(rig.call("set_lock_button_rect",
                              R"({"x":1,"y":2,"width":3,"height":4,"scale":1.25})")),
            "reply null");
  EXPECT_EQ(rig.state().overlay->lock_button_rect, (LockButtonRect{1, 2, 3, 4, 1.25}));
  // Unlike in resize_window, the scale is required here. The rejection comes before anything is
  // stored, so the rectangle of the previous call stays whole.
  EXPECT_EQ(describe(rig.call("set_lock_button_rect", R"({"x":9,"y":9,"width":9,"height":9})")),
            "rejected invalid args `scale` for command `set_lock_button_rect`: command "
            "set_lock_button_rect missing required key scale");
  EXPECT_EQ(rig.state().overlay->lock_button_rect, (LockButtonRect{1, 2, 3, 4, 1.25}));
}

TEST(WindowCommands, DragMovesTheOverlayOnlyWhileUnlocked) {
  CommandRig rig;
  rig.shell().add_window("settings");
  rig.state().overlay->locked.store(true);
  // Sent from the settings window while locked: the request is dropped silently, with a null reply
  // and no call to the shell.
  EXPECT_EQ(answer_of(rig, rig.send("start_drag", "{}", "settings")), "reply null");
  EXPECT_TRUE(rig.shell().calls().empty());
  EXPECT_EQ(describe(rig.call("is_overlay_locked")), "reply true");
  rig.state().overlay->locked.store(false);
  EXPECT_EQ(answer_of(rig, rig.send("start_drag", "{}", "settings")), "reply null");
  // The drag moves main although settings sent the command, so the target is fixed and does not
  // follow the caller.
  EXPECT_EQ(rig.shell().calls(), std::vector<std::string>{"start_drag main"});
  EXPECT_EQ(describe(rig.call("is_overlay_locked")), "reply false");
}

TEST(WindowCommands, LockSupportNeedsThePointerAndInputShapes) {
  struct Case {
    bool pointer;
    bool shapes;
    const char* reply;
  };
  const std::vector<Case> cases = {
      {true, true, "reply true"},
      {false, true, "reply false"},
      {true, false, "reply false"},
  };
  for (const Case& c : cases) {
    CommandRig rig;
    // A failing cursor query is how the command learns that there is no pointer. It turns the
    // failure into a false reply and not a rejection.
    if (!c.pointer) rig.shell().fail("cursor_position", "", "no pointer device");
    rig.shell().set_input_shape_supported(c.shapes);
    EXPECT_EQ(describe(rig.call("overlay_lock_supported")), c.reply)
        << c.pointer << " " << c.shapes;
  }
}

TEST(WindowCommands, SettingsWindowIsBuiltOnceThenRaisedAndTold) {
  CommandRig rig;
  EXPECT_EQ(describe(rig.call("open_settings_window")), "reply null");
  auto settings = rig.shell().window("settings");
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->spec.title, "Korvane DPS Meter — Settings");
  EXPECT_EQ(settings->spec.inner_size, (shell::LogicalSize{760, 820}));
  EXPECT_EQ(settings->spec.min_size, (shell::LogicalSize{520, 420}));
  // The script sets the view name as a global in the new window, which lets the page know which
  // view it is to show.
  EXPECT_EQ(settings->spec.init_scripts,
            std::vector<std::string>{"window.__KV_VIEW__ = 'settings';"});
  // Building sends no event; settings-shown goes out only when an existing window is raised again,
  // as below.
  EXPECT_TRUE(rig.shell().events().empty());

  // Minimized so that the raise starts from a window the user cannot see. The records are then
  // cleared to leave only the calls of the second open.
  rig.shell().edit_window("settings", [](testing::FakeWindow& w) { w.minimized = true; });
  rig.shell().clear_records();
  EXPECT_EQ(describe(rig.call("open_settings_window")), "reply null");
  // The order is part of the check: the window is shown and restored before it takes the focus,
  // and the event goes last, once the window is up.
  EXPECT_EQ(rig.shell().calls(),
            (std::vector<std::string>{"show settings", "unminimize settings",
                                      "set_always_on_top settings true", "focus settings",
                                      "emit settings settings-shown null"}));
  EXPECT_EQ(rig.shell().events(),
            (std::vector<testing::EmittedEvent>{{"settings", "settings-shown", "null"}}));

  // Failures of the raise are passed over.
  rig.shell().fail("show", "settings", "gone");
  rig.shell().fail("emit", "settings", "gone");
  EXPECT_EQ(describe(rig.call("open_settings_window")), "reply null");
}

TEST(WindowCommands, ASettingsWindowThatCannotBeBuiltRejectsWithTheShellsText) {
  CommandRig rig;
  // Unlike a failed raise, a failed build leaves no window to fall back on, so the shell's error
  // text goes to the caller unchanged.
  rig.shell().fail("create_window", "settings", "no visual for the window");
  EXPECT_EQ(describe(rig.call("open_settings_window")), "rejected no visual for the window");
}

TEST(WindowCommands, ClosingAndRevealing) {
  struct Case {
    const char* name;
    const char* args;
    const char* from;
    std::vector<std::string> calls;
  };
  // close_tool_window closes whichever window sent it, main included. The settings and details
  // commands close a fixed label whoever asks, and tool_window_ready goes by the label in its
  // arguments.
  const std::vector<Case> cases = {
      {"close_tool_window", "{}", "history", {"close history"}},
      {"close_tool_window", "{}", "main", {"close main"}},
      {"close_settings_window", "{}", "main", {"close settings"}},
      {"close_details_window", "{}", "settings", {"close details"}},
      {"tool_window_ready", R"({"label":"history"})", "history", {"show history", "focus history"}},
  };
  for (const Case& c : cases) {
    CommandRig rig;
    // All three exist in each case, so a command that closed or showed the wrong one would appear
    // in the list of calls.
    for (const char* label : {"settings", "details", "history"}) rig.shell().add_window(label);
    EXPECT_EQ(answer_of(rig, rig.send(c.name, c.args, c.from)), "reply null") << c.name;
    EXPECT_EQ(rig.shell().calls(), c.calls) << c.name << " from " << c.from;
  }
}

TEST(WindowCommands, ReadyDetailsWindowsAreShownAndOnlyThePlacedLiveOneIsTold) {
  struct Case {
    const char* name;
    bool open_on_monitor;  // open_details_window {monitorIndex 1} first
    bool plain_request;    // then a details request that builds it without a monitor
    const char* from;
    std::vector<testing::EmittedEvent> events;
  };
  // Expected for monitorIndex 1: the number is the index plus one, so 2, the size is that of
  // monitor B, and isPrimary is false because index 0 is given as the primary one below.
  const std::string placed = R"({"height":1440,"isPrimary":false,"number":2,"width":2560})";
  const std::vector<Case> cases = {
      {"placed on monitor 1", true, false, "details", {{"details", "details-placed", placed}}},
      {"a fight window", true, false, "details-f1", {}},
      {"never placed", false, false, "details", {}},
      {"built by a plain request", true, true, "details", {}},
  };
  for (const Case& c : cases) {
    CommandRig rig;
    rig.shell().set_monitors({monitor("A", 0, 0, 1920, 1080), monitor("B", 1920, 0, 2560, 1440)},
                             0);
    if (c.open_on_monitor) {
      ASSERT_EQ(describe(rig.call("open_details_window", R"({"monitorIndex":1})")), "reply null");
      if (c.plain_request) {
        // The placed window has to go first, or the plain request would find it open and have
        // nothing to build. The new window must not inherit the earlier placement.
        ASSERT_TRUE(rig.shell().close("details"));
      }
    }
    if (c.plain_request) {
      ASSERT_EQ(describe(rig.call("request_details_view", R"({"payload":{}})")), "reply null");
    }
    // Covers the fight window and the case without any open request, where no command has built
    // the window that reports ready.
    if (!rig.shell().window(c.from)) rig.shell().add_window(c.from);
    // Hidden by hand so that the visible flag checked below can only come from the ready command.
    // Clearing the records then removes the events of the opening itself.
    rig.shell().edit_window(c.from, [](testing::FakeWindow& w) { w.visible = false; });
    rig.shell().clear_records();
    LogCapture logs;
    EXPECT_EQ(answer_of(rig, rig.send("details_window_ready", "{}", c.from)), "reply null")
        << c.name;
    EXPECT_TRUE(rig.shell().window(c.from)->visible) << c.name;
    EXPECT_EQ(rig.shell().events(), c.events) << c.name;
    EXPECT_TRUE(logs.contains(logging::Level::Info,
                              std::string(c.from) + " window revealed (frontend ready)"))
        << c.name;
  }
}

TEST(WindowCommands, DetailsWindowOnAMonitorThatIsNotThere) {
  CommandRig rig;
  rig.shell().set_monitors({monitor("A", 0, 0, 1920, 1080), monitor("B", 1920, 0, 1920, 1080)}, 0);
  // With two monitors the valid indexes are 0 and 1. The index is refused before a window is
  // built, and the placed monitor stays at -1, which means none.
  EXPECT_EQ(describe(rig.call("open_details_window", R"({"monitorIndex":7})")),
            "rejected monitor 7 is not connected");
  EXPECT_FALSE(rig.shell().window("details"));
  EXPECT_EQ(rig.state().details_placed_monitor.load(), -1);
}

TEST(WindowCommands, QuitEndsTheApplicationWithZero) {
  CommandRig rig;
  EXPECT_EQ(describe(rig.call("quit_app")), "reply null");
  // The fake shell only records the exit, so the test runs on and can read the code.
  EXPECT_EQ(rig.shell().exit_code(), 0);
}

TEST(WindowCommands, SetOverlayLockedLocksAndUnlocks) {
  CommandRig rig;
  auto overlay = rig.state().overlay;
  // Replaced before the lock, because locking starts the watcher that calls it. Yielding in place
  // of a real pause lets the watcher notice the unlock quickly.
  overlay->watcher_pause = [] { std::this_thread::yield(); };
  LogCapture logs;
  EXPECT_EQ(describe(rig.call("set_overlay_locked", R"({"locked":true})")), "reply null");
  EXPECT_EQ(describe(rig.call("is_overlay_locked")), "reply true");
  EXPECT_TRUE(rig.shell().window("main")->ignore_cursor);
  // Unlocking gives the cursor back to main at once, while the watcher may still be running for a
  // moment; that is why its end is waited for separately below.
  EXPECT_EQ(describe(rig.call("set_overlay_locked", R"({"locked":false})")), "reply null");
  EXPECT_FALSE(rig.shell().window("main")->ignore_cursor);
  EXPECT_TRUE(logs.contains(logging::Level::Info, "Overlay locked (click-through)"));
  EXPECT_TRUE(logs.contains(logging::Level::Info, "Overlay unlocked"));
  // The watcher stops on its own after the unlock, at a moment the test cannot know. The deadline
  // keeps a watcher that does not stop from hanging the run, and the check after the loop turns
  // that case into a failure. The steady clock is not moved by changes to the system time.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (overlay->watcher_running.load() && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::yield();
  }
  EXPECT_FALSE(overlay->watcher_running.load());
}

}  // namespace
}  // namespace korvane::app::commands
