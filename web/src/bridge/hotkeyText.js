// The accelerator texts the back end reads for its three hotkeys.

// The back end registers Ctrl+Alt+R when nothing is stored; the page shows the same.
export const DEFAULT_HOTKEYS = {
  reload: 'Ctrl+Alt+R',
  toggle: 'Ctrl+Alt+Up',
  lock: 'Ctrl+Alt+L',
};

const KEY_NAMES = {
  0x08: 'Backspace',
  0x09: 'Tab',
  0x0d: 'Enter',
  0x1b: 'Esc',
  0x20: 'Space',
  0x21: 'PageUp',
  0x22: 'PageDown',
  0x23: 'End',
  0x24: 'Home',
  0x25: 'Left',
  0x26: 'Up',
  0x27: 'Right',
  0x28: 'Down',
  0x2d: 'Insert',
  0x2e: 'Delete',
};

// Modifier bits (Alt 0x01, Ctrl 0x02, Shift 0x04) and a virtual-key code: "Ctrl+Shift+R".
export function buildHotkeyLabel(mods, vk) {
  const bits = Number(mods) | 0;
  const code = Number(vk) | 0;
  const parts = [];
  if (bits & 0x02) parts.push('Ctrl');
  if (bits & 0x01) parts.push('Alt');
  if (bits & 0x04) parts.push('Shift');
  let key;
  if (KEY_NAMES[code]) key = KEY_NAMES[code];
  else if (code >= 0x70 && code <= 0x7b) key = 'F' + (code - 0x6f);
  else key = String.fromCharCode(code);
  parts.push(key);
  return parts.join('+');
}
