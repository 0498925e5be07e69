// The keybind recorder of the settings view: a click on a keybind button records the next key
// pressed with at least one modifier and stores it as the hotkey's accelerator text, which the
// back end reads at its next start.
import { callBridge } from '../lib/bridge.js';
import { t } from '../lib/translate.js';

const NEED_MODIFIER_MS = 1200;
const MODIFIER_CODES = new Set([16, 17, 18, 91, 92, 93, 224]);
const MOD_ALT = 1;
const MOD_CTRL = 2;
const MOD_SHIFT = 4;
const MOD_WIN = 8;
const KEY_LABELS = {
  8: 'Backspace',
  9: 'Tab',
  13: 'Enter',
  19: 'Pause',
  20: 'CapsLock',
  27: 'Esc',
  32: 'Space',
  33: 'PgUp',
  34: 'PgDn',
  35: 'End',
  36: 'Home',
  37: 'Left',
  38: 'Up',
  39: 'Right',
  40: 'Down',
  45: 'Insert',
  46: 'Delete',
  106: 'Num*',
  107: 'Num+',
  109: 'Num-',
  110: 'Num.',
  111: 'Num/',
  144: 'NumLock',
  145: 'ScrollLock',
  186: ';',
  187: '=',
  188: ',',
  189: '-',
  190: '.',
  191: '/',
  192: '`',
  219: '[',
  220: '\\',
  221: ']',
  222: "'",
};
// Button, the bridge's getter and setter of its accelerator text.
const BINDINGS = [
  ['.reloadKeybindBtn', 'getCurrentHotKey', 'setHotkey'],
  ['.toggleKeybindBtn', 'getCurrentToggleWindowHotKey', 'setToggleWindowHotkey'],
  ['.lockKeybindBtn', 'getCurrentLockHotKey', 'setLockHotkey'],
];

function keyLabel(code) {
  if ((code >= 65 && code <= 90) || (code >= 48 && code <= 57)) return String.fromCharCode(code);
  if (code >= 112 && code <= 123) return 'F' + (code - 111);
  if (code >= 96 && code <= 105) return 'Num' + (code - 96);
  return KEY_LABELS[code] || 'Key' + code;
}

function modifierNames(mods) {
  const names = [];
  if (mods & MOD_CTRL) names.push('Ctrl');
  if (mods & MOD_ALT) names.push('Alt');
  if (mods & MOD_SHIFT) names.push('Shift');
  if (mods & MOD_WIN) names.push('Win');
  return names;
}

// The label the page shows for a binding; "—" for none at all.
export function hotkeyLabel(mods, code) {
  const parts = modifierNames(mods);
  if (code) parts.push(keyLabel(code));
  return parts.length ? parts.join('+') : '—';
}

function modifiersOf(event) {
  return (event.altKey ? MOD_ALT : 0) | (event.ctrlKey ? MOD_CTRL : 0) | (event.shiftKey ? MOD_SHIFT : 0) | (event.metaKey ? MOD_WIN : 0);
}

export class KeybindRecorder {
  constructor(app) {
    this.app = app;
    this.wired = false;
    this.recording = null;
    this.messageTimer = 0;
  }

  setupKeybindButtons() {
    if (this.wired) return;
    this.wired = true;
    for (const [selector, , setter] of BINDINGS) {
      const button = document.querySelector(selector);
      if (!button) continue;
      button.dataset.setter = setter;
      button.addEventListener('click', (event) => {
        event.stopPropagation();
        if (this.recording === button) this.stopKeybindRecording();
        else this.startKeybindRecording(button);
      });
    }
    // Taken before anything else while a button records: the key belongs to the binding.
    window.addEventListener('keydown', (event) => this.onKeybindKey(event), true);
    document.addEventListener('click', (event) => {
      if (!this.recording) return;
      const target = event.target instanceof Element ? event.target : null;
      if (!target || !target.closest('.keybindBtn')) this.stopKeybindRecording();
    });
    this.refreshKeybindLabels();
  }

  refreshKeybindLabels() {
    for (const [selector, getter] of BINDINGS) {
      const button = document.querySelector(selector);
      if (!button || button === this.recording) continue;
      const text = callBridge(getter);
      if (typeof text === 'string' && text) button.textContent = text;
    }
  }

  clearMessageTimer() {
    if (this.messageTimer) clearTimeout(this.messageTimer);
    this.messageTimer = 0;
  }

  startKeybindRecording(button) {
    if (this.recording) this.stopKeybindRecording();
    this.recording = button;
    button.classList.add('recording');
    button.textContent = t('settings.keybind.pressKeys', 'Press keys...');
  }

  stopKeybindRecording() {
    const button = this.recording;
    this.recording = null;
    this.clearMessageTimer();
    if (button) button.classList.remove('recording');
    this.refreshKeybindLabels();
  }

  // A key without a modifier says so for a moment and keeps recording.
  needModifier(button) {
    button.textContent = t('settings.keybind.needModifiers', 'Need 1+ modifier');
    this.clearMessageTimer();
    this.messageTimer = setTimeout(() => {
      this.messageTimer = 0;
      if (this.recording === button) button.textContent = t('settings.keybind.pressKeys', 'Press keys...');
    }, NEED_MODIFIER_MS);
  }

  onKeybindKey(event) {
    const button = this.recording;
    if (!button) return;
    event.preventDefault();
    event.stopPropagation();
    event.stopImmediatePropagation();
    const code = Number(event.keyCode) || 0;
    const mods = modifiersOf(event);
    if (code === 27 && mods === 0) {
      this.stopKeybindRecording();
      return;
    }
    if (MODIFIER_CODES.has(code)) {
      const held = modifierNames(mods);
      button.textContent = held.length ? held.join('+') + '+...' : t('settings.keybind.pressKeys', 'Press keys...');
      return;
    }
    if (mods === 0) {
      this.needModifier(button);
      return;
    }
    callBridge(button.dataset.setter, mods, code);
    this.recording = null;
    this.clearMessageTimer();
    button.classList.remove('recording');
    button.textContent = hotkeyLabel(mods, code);
  }
}
