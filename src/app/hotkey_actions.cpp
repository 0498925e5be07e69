/*
 * Carries out the reload, toggle and lock hotkeys and runs the thread that listens for them.
 * hotkey_bindings pairs each key with its action and with a callback that notes whether the key
 * could be taken; start_hotkey_thread moves those bindings into a detached thread. The actions
 * look the application state up when they fire, so they can be bound before it is registered.
 */
#include "app/hotkey_actions.h"

#include <system_error>
#include <thread>

#include "app/app_log.h"
#include "app/app_state.h"
#include "app/tool_windows.h"
#include "records/dps_snapshot.h"
#include "shell/shell.h"
#include "stats/dps_snapshot.h"

namespace korvane::app {

void reload_hotkey_action(const AppHandle& app) {
  app_log().info("Hotkey: reload triggered");
  // Without a state there is nothing to reset, but the windows still get both events and clear
  // their display.
  if (std::shared_ptr<AppState> state = app->state()) {
    {
      std::lock_guard lock(state->calculator.mutex);
      stats::reset_calculator(state->calculator.value);
    }
    // The calculator's mutex is released before the store's write lock is taken again.
    state->store->reset_nicknames();
  }
  shell::Shell& shell = app->shell();
  (void)shell.emit_all("combat-reset", "null");
  (void)shell.emit_all("dps-update", records::to_compact_json(stats::empty_dps_snapshot()));
}

void toggle_hotkey_action(const AppHandle& app) {
  shell::Shell& shell = app->shell();
  if (!shell.exists(kMeterLabel)) return;
  const shell::ShellResult<bool> visible = shell.is_visible(kMeterLabel);
  // A failed visibility query counts as hidden, so the key then shows the meter rather than doing
  // nothing.
  if (visible.ok() && visible.value()) {
    (void)shell.hide(kMeterLabel);
    return;
  }
  // Back where it was, above, and without the keyboard: the game keeps it.
  (void)shell.show_no_activate(kMeterLabel);
}

void lock_hotkey_action(const AppHandle& app, const ApplyOverlayLock& apply) {
  std::shared_ptr<AppState> state = app->state();
  // The opposite of the current lock.
  const bool wanted = state ? !state->overlay->locked.load() : true;
  // Locking needs the pointer (the watcher follows it); unlocking never does.
  if (!app->shell().cursor_position().ok() && wanted) return;
  if (apply) apply(app, wanted);
  (void)app->shell().emit_all("overlay-lock-changed", wanted ? "true" : "false");
}

namespace {

// Keeps in the application state whether the hotkey of `bit` was taken, for the pages.
std::function<void(bool)> note_registration(const AppHandle& app, std::uint32_t bit) {
  // Each hotkey has its own bit in one atomic word, and the atomic and/or leave the other bits
  // alone. With 0b101 refused, taking bit 0b001 leaves 0b100.
  return [app, bit](bool taken) {
    std::shared_ptr<AppState> state = app->state();
    if (!state) return;
    if (taken) {
      state->hotkeys_refused.fetch_and(~bit);
    } else {
      state->hotkeys_refused.fetch_or(bit);
    }
  };
}

}  // namespace

platform::HotkeyBindings hotkey_bindings(const AppHandle& app, const HotkeyChoice& keys,
                                         ApplyOverlayLock apply) {
  platform::HotkeyBindings bindings;
  bindings.reload = {keys.reload, [app] { reload_hotkey_action(app); },
                     note_registration(app, kReloadHotkeyBit)};
  bindings.toggle = {keys.toggle_window, [app] { toggle_hotkey_action(app); },
                     note_registration(app, kToggleHotkeyBit)};
  bindings.lock = {keys.lock, [app, apply = std::move(apply)] { lock_hotkey_action(app, apply); },
                   note_registration(app, kLockHotkeyBit)};
  return bindings;
}

void start_hotkey_thread(const std::shared_ptr<platform::StopSignal>& started,
                         platform::HotkeyBindings bindings,
                         platform::HotkeyBackendFactory make_backend) {
  // A flag that was already started makes a second call return without a thread.
  if (!started->start()) return;
  // The detached thread outlives this call, so it owns the flag, the bindings and the factory.
  std::thread([started, bindings = std::move(bindings), make_backend = std::move(make_backend)] {
    std::unique_ptr<platform::HotkeyBackend> backend = make_backend();
    // A null backend ends the thread with no hotkey registered.
    if (backend) platform::run_hotkey_loop(*backend, bindings, *started);
  }).detach();
}

}  // namespace korvane::app
