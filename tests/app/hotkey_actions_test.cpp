/*
 * Runs the reload, toggle and lock hotkey actions against a fake shell that records window calls
 * and emitted events, so no real key press or window is involved. An action reads the registered
 * state or the window's visibility, makes its change, and tells the pages through events sent to
 * "*". The tests compare those records whole and in order, which is why they clear them between
 * steps. Rigs without a registered state cover a hotkey pressed early in start-up.
 */
#include "app/hotkey_actions.h"

#include <gtest/gtest.h>

#include "app/app_rig.h"
#include "records/dps_snapshot.h"
#include "stats/dps_snapshot.h"
#include "support/log_capture.h"
#include "support/store_state_access.h"

namespace korvane::app {
namespace {

using korvane::testing::EmittedEvent;
using korvane::testing::LogCapture;
using testing::AppRig;

// Nickname 5 is written straight into the store's state and is lost on reload, while the pinned
// nickname 6 survives. The reset event has to come before the empty snapshot, as the event list is
// compared in order.
TEST(HotkeyActions, ReloadResetsCombatAndNicknamesThenBlanksTheMeter) {
  AppRig rig;
  auto state = rig.register_state();
  state->store->pin_nickname(6, "Pinned");
  korvane::testing::write_state(*state->store, [](store::detail::StoreState& s) {
    s.nicknames[5] = "Alice";
    s.targets[9].total_damage = 100;
  });
  ASSERT_EQ(state->store->get_nickname(5), "Alice");
  LogCapture logs;
  reload_hotkey_action(rig.app);
  EXPECT_TRUE(logs.contains(logging::Level::Info, "Hotkey: reload triggered"));
  EXPECT_FALSE(state->store->get_nickname(5));
  EXPECT_EQ(state->store->get_nickname(6), "Pinned");
  EXPECT_TRUE(state->store->snapshot_targets().empty());
  const std::string empty = records::to_compact_json(stats::empty_dps_snapshot());
  EXPECT_EQ(rig.shell->events(),
            (std::vector<EmittedEvent>{{"*", "combat-reset", "null"}, {"*", "dps-update", empty}}));

  // Without a registered state the events still go out.
  AppRig bare;
  reload_hotkey_action(bare.app);
  EXPECT_EQ(bare.shell->events().size(), 2u);
}

// Shown again, the meter keeps above but leaves the keyboard with the game.
TEST(HotkeyActions, ToggleHidesAVisibleMeterAndShowsItOnTopWithoutFocus) {
  AppRig rig;
  toggle_hotkey_action(rig.app);  // no meter: nothing
  EXPECT_TRUE(rig.shell->calls().empty());
  korvane::testing::FakeWindow& meter = rig.shell->add_window("main");
  meter.visible = false;
  meter.focused = false;
  rig.shell->clear_records();
  // The window was made hidden and unfocused above, so this press shows it, and the focus flag
  // must still be false afterwards.
  toggle_hotkey_action(rig.app);
  EXPECT_EQ(rig.shell->calls(), (std::vector<std::string>{"show_no_activate main"}));
  EXPECT_FALSE(rig.shell->window("main")->focused);
  rig.shell->clear_records();
  toggle_hotkey_action(rig.app);
  EXPECT_EQ(rig.shell->calls(), (std::vector<std::string>{"hide main"}));
  // A visibility query that fails counts as hidden.
  rig.shell->fail("is_visible", "main", "gone");
  rig.shell->clear_records();
  toggle_hotkey_action(rig.app);
  EXPECT_EQ(rig.shell->calls().front(), "show_no_activate main");
}

TEST(HotkeyActions, LockFlipsTheOverlayAndSaysSo) {
  AppRig rig;
  auto state = rig.register_state();
  std::vector<bool> applied;
  // Stores the flag as well as noting it, because the action picks the opposite of the stored
  // value. Without the store the second press would ask for true again, not false.
  const ApplyOverlayLock apply = [&](const AppHandle& app, bool locked) {
    applied.push_back(locked);
    app->state()->overlay->locked.store(locked);
  };
  lock_hotkey_action(rig.app, apply);
  lock_hotkey_action(rig.app, apply);
  EXPECT_EQ(applied, (std::vector<bool>{true, false}));
  EXPECT_EQ(rig.shell->events(),
            (std::vector<EmittedEvent>{{"*", "overlay-lock-changed", "true"},
                                       {"*", "overlay-lock-changed", "false"}}));

  // Without the pointer a lock is not made, an unlock still is.
  rig.shell->clear_records();
  // The failure stays in force for both presses below: the first, from unlocked, sends no event;
  // the second, from locked, sends one.
  rig.shell->fail("cursor_position", "", "no pointer");
  lock_hotkey_action(rig.app, apply);
  EXPECT_TRUE(rig.shell->events().empty());
  state->overlay->locked.store(true);
  lock_hotkey_action(rig.app, apply);
  EXPECT_EQ(applied.back(), false);
  EXPECT_EQ(rig.shell->events().size(), 1u);

  // Before the state is registered the wanted state is "locked".
  AppRig bare;
  // There is no state to store a flag in here, so this callback only notes what was asked for.
  std::vector<bool> bare_applied;
  lock_hotkey_action(bare.app,
                     [&](const AppHandle&, bool locked) { bare_applied.push_back(locked); });
  EXPECT_EQ(bare_applied, (std::vector<bool>{true}));
}

TEST(HotkeyActions, BindingsCarryTheChosenKeysAndRunTheirActions) {
  AppRig rig;
  rig.register_state();
  rig.shell->add_window("main");
  // The three choices differ from one another, so a binding given another action's keys would fail
  // the comparisons below.
  const HotkeyChoice keys{{0x3, 0x52}, {0x3, 0x26}, {0x7, 0x4C}};
  int applied = 0;
  platform::HotkeyBindings bindings =
      hotkey_bindings(rig.app, keys, [&](const AppHandle&, bool) { ++applied; });
  EXPECT_EQ(bindings.reload.spec, keys.reload);
  EXPECT_EQ(bindings.toggle.spec, keys.toggle_window);
  EXPECT_EQ(bindings.lock.spec, keys.lock);
  rig.shell->clear_records();
  bindings.reload.action();
  bindings.toggle.action();
  bindings.lock.action();
  EXPECT_EQ(applied, 1);
  // Reload sends two events and lock one, while toggle sends none; index 2 is therefore the lock
  // event.
  const auto events = rig.shell->events();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].event, "combat-reset");
  EXPECT_EQ(events[2].event, "overlay-lock-changed");
  // Window calls and emits share one record, so this also checks the order across the three
  // actions. The snapshot's text is taken from the event itself, as its content is checked in the
  // reload test.
  EXPECT_EQ(rig.shell->calls(),
            (std::vector<std::string>{"emit_all combat-reset null",
                                      "emit_all dps-update " + events[1].payload_json, "hide main",
                                      "emit_all overlay-lock-changed true"}));
}

}  // namespace
}  // namespace korvane::app
