#pragma once
// System-wide key combinations: the accelerator texts of the settings ("Ctrl+Alt+R"), and
// the loop that registers three combinations with the window system and runs an action for
// each press. Modifier bits and key codes are the Windows ones (the settings' vocabulary);
// a window system's backend translates them.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "platform/stop_signal.h"

namespace korvane::platform {

inline constexpr std::uint32_t kModAlt = 0x1;
inline constexpr std::uint32_t kModControl = 0x2;
inline constexpr std::uint32_t kModShift = 0x4;
inline constexpr std::uint32_t kModWin = 0x8;

struct HotkeySpec {
  std::uint32_t modifiers = 0;  // OR of kMod*; never 0 in a parsed spec
  std::uint32_t key = 0;        // virtual-key code; never 0 in a parsed spec
  bool operator==(const HotkeySpec&) const = default;
};

// "Ctrl+Alt+Shift+R", modifiers and keys in any case, blanks around the whole and every piece
// allowed. None when a piece is not a modifier or key, when there is no key, or no modifier.
std::optional<HotkeySpec> parse_hotkey(std::string_view text);

// The combinations used when a setting is missing or does not parse.
inline constexpr HotkeySpec kDefaultReloadHotkey{kModControl | kModAlt, 0x52};  // Ctrl+Alt+R
inline constexpr HotkeySpec kDefaultToggleHotkey{kModControl | kModAlt, 0x26};  // Ctrl+Alt+Up
inline constexpr HotkeySpec kDefaultLockHotkey{kModControl | kModAlt, 0x4C};    // Ctrl+Alt+L

// The setting's text parsed, or the fallback when it is missing or does not parse.
HotkeySpec hotkey_from_setting(const std::optional<std::string>& text, HotkeySpec fallback);

// Identifiers of the three combinations.
enum class HotkeyId : int { Reload = 1, Toggle = 2, Lock = 3 };

struct HotkeyBinding {
  HotkeySpec spec;               // key 0: not registered at all
  std::function<void()> action;  // runs on the hotkey thread
  // Told once, on the hotkey thread, whether the combination was taken; never for key 0.
  std::function<void(bool taken)> registered;
};

struct HotkeyBindings {
  HotkeyBinding reload;
  HotkeyBinding toggle;
  HotkeyBinding lock;
};

// The window system's side of the loop. Used by one thread only.
class HotkeyBackend {
 public:
  virtual ~HotkeyBackend() = default;

  // Takes the combination for `id`; false when another program holds it or it cannot be
  // taken at all (no such key on this keyboard, no display).
  virtual bool register_hotkey(HotkeyId id, HotkeySpec spec) = 0;
  // Why the last registration failed, as the warning says it.
  virtual std::string failure_cause() const { return std::string(kHotkeyTakenCause); }
  static constexpr std::string_view kHotkeyTakenCause = "already in use by another app";
  virtual void unregister_hotkey(HotkeyId id) = 0;
  // The next press of a registered combination, none when nothing is queued. Holding a
  // combination gives one press: the keyboard's auto-repeat never reaches the caller.
  virtual std::optional<HotkeyId> next_press() = 0;
  // Returns when the window system has sent something, when `stop` is stopped, or, while a
  // key's release still has to show it was no auto-repeat, once the window system has stayed
  // quiet for `quiet_period`. Without a release to tell, it has no time limit.
  virtual void wait(std::chrono::milliseconds quiet_period, const StopSignal& stop) = 0;
};

inline constexpr std::string_view kHotkeysLogTarget =
    "korvane_dps_meter_lib::platform::os::hotkeys";
// How long the window system stays quiet after a key's release before it counts as a true
// one rather than an auto-repeat.
inline constexpr std::chrono::milliseconds kHotkeyQuietPeriod{50};

// Registers the bindings in the order reload, toggle, lock (each logged), then runs the
// action of every press until `running` is stopped (which wakes the wait), then gives the
// combinations back. An action that throws is ignored; the loop carries on.
void run_hotkey_loop(HotkeyBackend& backend, const HotkeyBindings& bindings,
                     const StopSignal& running);

using HotkeyBackendFactory = std::function<std::unique_ptr<HotkeyBackend>()>;

// The hotkey thread: the backend is made on it, so registration and the loop share it.
class HotkeyThread {
 public:
  // Starts the loop unless `running` is already started (one loop per flag); null then.
  static std::unique_ptr<HotkeyThread> spawn(std::shared_ptr<StopSignal> running,
                                             HotkeyBindings bindings,
                                             HotkeyBackendFactory make_backend);
  // Stops the flag, which wakes the loop's wait, and waits for the loop to end.
  ~HotkeyThread();
  HotkeyThread(const HotkeyThread&) = delete;
  HotkeyThread& operator=(const HotkeyThread&) = delete;

 private:
  HotkeyThread() = default;
  std::shared_ptr<StopSignal> running_;
  std::thread thread_;
};

// The backend of this desktop's window system, on the display `display_name` names (empty:
// the default one). Without a display every registration fails and waiting waits for the stop
// alone.
std::unique_ptr<HotkeyBackend> make_hotkey_backend(const std::string& display_name = {});

}  // namespace korvane::platform
