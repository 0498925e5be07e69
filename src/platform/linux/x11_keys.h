#pragma once
// The settings' key vocabulary (Windows virtual-key codes and modifier bits) in X11 terms.

#include <cstdint>
#include <optional>

namespace korvane::platform {

// The keysym of a virtual-key code that parse_hotkey can produce; none for others. Letters
// give their lower-case keysym, as keyboards list it first.
std::optional<std::uint32_t> keysym_for_virtual_key(std::uint32_t virtual_key);

// The X11 modifier mask of kModAlt/kModControl/kModShift/kModWin bits.
std::uint16_t x11_modifier_mask(std::uint32_t modifiers);

// The modifiers a hotkey match looks at; Lock, NumLock and the rest are ignored.
inline constexpr std::uint16_t kX11HotkeyModifiers =
    0x1 | 0x4 | 0x8 | 0x40;  // Shift Ctrl Mod1 Mod4

}  // namespace korvane::platform
