#pragma once
// The three global hotkeys as set-up reads them from the settings, each with its fallback
// when its text is unset or does not parse.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "config/settings.h"

namespace korvane::app {

// Modifiers: alt 1, control 2, shift 4, super 8; key: a Windows virtual-key code.
struct HotkeySpec {
  std::uint32_t modifiers = 0;
  std::uint32_t key = 0;
  bool operator==(const HotkeySpec&) const = default;
};

using HotkeyParser = std::function<std::optional<HotkeySpec>(std::string_view text)>;

inline constexpr HotkeySpec kReloadHotkeyFallback{3, 0x52};  // Ctrl+Alt+R
inline constexpr HotkeySpec kToggleHotkeyFallback{3, 0x26};  // Ctrl+Alt+Up
inline constexpr HotkeySpec kLockHotkeyFallback{3, 0x4C};    // Ctrl+Alt+L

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
