#pragma once
// What the three global hotkeys do, and the hotkey thread set-up starts with them.

#include <functional>
#include <memory>

#include "app/application.h"
#include "app/hotkey_settings.h"
#include "platform/hotkeys.h"

namespace korvane::app {

// Stores the lock, re-applies the meter's click-through, logs it and starts the lock
// watcher when locking.
using ApplyOverlayLock = std::function<void(const AppHandle&, bool locked)>;

// Reload: resets the combat data and the nicknames, then "combat-reset" and an empty
// "dps-update" to every window.
void reload_hotkey_action(const AppHandle& app);
// Toggle: hides a visible meter; otherwise shows it on top and focused.
void toggle_hotkey_action(const AppHandle& app);
// Lock: flips the overlay lock (locks while the state is not registered yet) and sends
// "overlay-lock-changed". A lock is not made when the pointer cannot be read.
void lock_hotkey_action(const AppHandle& app, const ApplyOverlayLock& apply);

// The bindings of the three hotkeys, each action holding its own handle of the application.
platform::HotkeyBindings hotkey_bindings(const AppHandle& app, const HotkeyChoice& keys,
                                         ApplyOverlayLock apply);

// Starts the hotkey thread once per flag; it lives as long as the process (nothing stops
// the flag). The backend is made on the thread.
void start_hotkey_thread(const std::shared_ptr<platform::StopSignal>& started,
                         platform::HotkeyBindings bindings,
                         platform::HotkeyBackendFactory make_backend);

}  // namespace korvane::app
