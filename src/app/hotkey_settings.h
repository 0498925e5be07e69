#pragma once
// The three global hotkeys as set-up reads them from the settings, each with its fallback
// when its text is unset or does not parse.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "config/settings.h"
#include "platform/hotkeys.h"

namespace korvane::app {

using HotkeySpec = platform::HotkeySpec;

using HotkeyParser = std::function<std::optional<HotkeySpec>(std::string_view text)>;

inline constexpr HotkeySpec kReloadHotkeyFallback = platform::kDefaultReloadHotkey;
inline constexpr HotkeySpec kToggleHotkeyFallback = platform::kDefaultToggleHotkey;
inline constexpr HotkeySpec kLockHotkeyFallback = platform::kDefaultLockHotkey;

struct HotkeyChoice {
  HotkeySpec reload;
  HotkeySpec toggle_window;
  HotkeySpec lock;
  bool operator==(const HotkeyChoice&) const = default;
};

// "dpsMeter.hotkey", "dpsMeter.toggleWindowHotkey", "dpsMeter.lockHotkey"; an unset key
// is parsed as empty text.
HotkeyChoice read_hotkey_settings(const config::SettingsStore& settings, const HotkeyParser& parse);

}  // namespace korvane::app
