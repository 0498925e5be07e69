/*
 * Translates the settings' key codes and modifier bits into X11 keysyms and masks, using
 * arithmetic for digits and letters and a table for named keys. Both functions are pure lookups
 * with no state.
 */
#include "platform/linux/x11_keys.h"

#include <X11/keysym.h>
#include <xcb/xproto.h>

#include "platform/hotkeys.h"

namespace korvane::platform {
namespace {

struct KeyRow {
  std::uint32_t virtual_key;
  std::uint32_t keysym;
};

constexpr KeyRow kNamedKeys[] = {
    {0x70, XK_F1},     {0x71, XK_F2},     {0x72, XK_F3},        {0x73, XK_F4},
    {0x74, XK_F5},     {0x75, XK_F6},     {0x76, XK_F7},        {0x77, XK_F8},
    {0x78, XK_F9},     {0x79, XK_F10},    {0x7A, XK_F11},       {0x7B, XK_F12},
    {0x26, XK_Up},     {0x28, XK_Down},   {0x25, XK_Left},      {0x27, XK_Right},
    {0x24, XK_Home},   {0x23, XK_End},    {0x21, XK_Page_Up},   {0x22, XK_Page_Down},
    {0x2D, XK_Insert}, {0x2E, XK_Delete}, {0x09, XK_Tab},       {0x1B, XK_Escape},
    {0x0D, XK_Return}, {0x20, XK_space},  {0x08, XK_BackSpace},
};

// The header spells the mask in plain numbers and so needs no XCB include; this ties them to XCB's
// constants.
static_assert(kX11HotkeyModifiers ==
              (XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4));

}  // namespace

std::optional<std::uint32_t> keysym_for_virtual_key(std::uint32_t virtual_key) {
  if (virtual_key >= '0' && virtual_key <= '9') return XK_0 + (virtual_key - '0');
  // The code for C is 2 past A, giving XK_a + 2, which is XK_c.
  if (virtual_key >= 'A' && virtual_key <= 'Z') return XK_a + (virtual_key - 'A');
  for (const KeyRow& row : kNamedKeys) {
    if (row.virtual_key == virtual_key) return row.keysym;
  }
  return std::nullopt;
}

// Control with Shift gives 4 | 1 = 5. Bits other than these four are dropped.
std::uint16_t x11_modifier_mask(std::uint32_t modifiers) {
  std::uint16_t mask = 0;
  if (modifiers & kModAlt) mask |= XCB_MOD_MASK_1;
  if (modifiers & kModControl) mask |= XCB_MOD_MASK_CONTROL;
  if (modifiers & kModShift) mask |= XCB_MOD_MASK_SHIFT;
  if (modifiers & kModWin) mask |= XCB_MOD_MASK_4;
  return mask;
}

}  // namespace korvane::platform
