// The settings view's capture device: automatic choice, or a device picked from the list.
import { toText } from '../lib/text.js';
import { parseObject, parseList } from '../lib/json.js';
import { callBridge } from '../lib/bridge.js';
import { fillDropdown } from './dropdown.js';

const q = (selector) => document.querySelector(selector);

function autoDetect() {
  const box = q('.autoDetectDeviceCheckbox');
  return !box || box.checked;
}

// The device the capture has locked onto, from the capture status.
function lockedDevice() {
  const text = callBridge('getConnectionInfo');
  return typeof text === 'string' ? toText(parseObject(text).device) : '';
}

export class CaptureDevice {
  constructor(settings) {
    this.settings = settings;
    this.devices = [];
    this.selectedDevice = undefined;
  }

  get app() {
    return this.settings.app;
  }

  wire() {
    const box = q('.autoDetectDeviceCheckbox');
    const manual = toText(this.app.safeGetSetting('dpsMeter.manualDevice')).trim();
    if (box) {
      box.checked = manual === '';
      box.addEventListener('change', () => {
        this.updateDropdownState();
        if (box.checked) {
          callBridge('setManualDevice', '');
          this.app.identity.refreshConnectionInfo();
        } else {
          this.load();
        }
      });
    }
    this.updateDropdownState();
  }

  // While the choice is automatic the list cannot be opened.
  updateDropdownState() {
    const root = q('.deviceDropdown');
    const button = root ? root.querySelector('.settingsDropdownBtn') : null;
    const auto = autoDetect();
    if (button) button.disabled = auto;
    if (root && auto) root.classList.remove('isOpen');
  }

  load() {
    return Promise.resolve(callBridge('loadAvailableDevices'))
      .then(
        (list) => list,
        () => parseList(callBridge('getAvailableDevices')),
      )
      .then((list) => {
        const devices = parseList(list)
          .map(toText)
          .filter((name) => name !== '');
        if (devices.length === 0) return this.devices;
        this.devices = devices;
        this.fill();
        return devices;
      });
  }

  // Shows the chosen device, else the locked or the stored one (in that order while automatic).
  fill(selected) {
    const auto = autoDetect();
    const manual = toText(this.app.safeGetSetting('dpsMeter.manualDevice')).trim();
    const locked = lockedDevice();
    const has = (name) => name !== '' && this.devices.includes(name);
    let current = selected;
    if (current === undefined) {
      const order = auto ? [locked, manual] : [manual, locked];
      current = order.find(has) || this.devices[0] || '';
    }
    this.selectedDevice = current;
    const button = q('.deviceDropdown .settingsDropdownBtn');
    fillDropdown(
      q('.deviceDropdown'),
      this.devices.map((name) => ({ value: name, label: name })),
      current,
      (name) => {
        callBridge('setManualDevice', name);
        this.fill(name);
        this.app.identity.refreshConnectionInfo();
      },
    );
    // While automatic, the button names the device the capture found, and none before that.
    if (button && auto) button.textContent = locked || '-';
    this.updateDropdownState();
  }

  refill() {
    if (this.devices.length) this.fill(this.selectedDevice);
  }

  // After a connection read-out: the button follows the lock while the choice is automatic.
  showLocked() {
    if (!autoDetect()) return;
    const button = q('.deviceDropdown .settingsDropdownBtn');
    if (button) button.textContent = lockedDevice() || '-';
  }
}
