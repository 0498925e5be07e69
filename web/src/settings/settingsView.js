// The settings view: the panel of every window that sets what the meter shows, the capture
// device and connection read-out, the user's name and actor id, the details monitor, the
// diagnostics switches and the reset of every setting.
import { toText } from '../lib/text.js';
import { callBridge } from '../lib/bridge.js';
import { ADVANCED } from './choices.js';
import { closeAllMenus } from './dropdown.js';
import { buildSettingsDropdowns } from './settingsDropdowns.js';
import { DetailsMonitorChoice } from './detailsMonitor.js';
import { CaptureDevice } from './captureDevice.js';
import { wireSwitches, wireSliders } from './switches.js';
import { wireIdentityFields } from './identityFields.js';
import { wirePanelButtons, updateSettingsFooter, createVersionDisplay } from './panelButtons.js';
import { setupConsoleDebugging } from './consoleDebugging.js';

function panel() {
  return document.querySelector('.settingsPanel');
}

// A settings file the back end could not read is kept as it is, and changes last only until
// the meter closes: one line at the top of the panel says so, in the back end's words.
function showKeptSettingsFile(status) {
  const notice = status && typeof status.settingsKept === 'string' ? status.settingsKept : '';
  let line = document.querySelector('.settingsFileKept');
  if (!line) {
    const body = document.querySelector('.settingsBody');
    if (!notice || !body) return;
    line = document.createElement('div');
    line.className = 'settingsHint settingsFileKept';
    line.setAttribute('role', 'status');
    line.style.color = 'var(--warning-fill)';
    body.prepend(line);
  }
  line.textContent = notice;
  line.title = notice;
  line.hidden = !notice;
}

function isPanelOpen() {
  const found = panel();
  return !!(found && found.classList.contains('isOpen'));
}

export class SettingsView {
  constructor(app) {
    this.app = app;
    this.wired = false;
    this.monitors = [];
    // The languages the capture status says the resource data folder holds names for; null
    // until it says.
    this.resourceLanguages = null;
    this.detailsMonitor = new DetailsMonitorChoice(this);
    this.captureDevice = new CaptureDevice(this);
    this.updateSettingsVersion = createVersionDisplay();
  }

  // Settings older pages stored differently, and defaults stored once.
  migrateSettings() {
    const app = this.app;
    const get = (key) => app.safeGetSetting(key);
    if (get('dpsMeter.migration.opacityReset1') !== 'done') {
      app.safeSetSetting('dpsMeter.meterFillOpacity', '80');
      app.safeSetSetting('dpsMeter.migration.opacityReset1', 'done');
    }
    this.setDebugLogging(get('dpsMeter.debugLoggingEnabled') === 'true', { persist: false });
    for (const key of ['dpsMeter.mainPlayerNamesBold', 'dpsMeter.mainPlayerDpsBold']) {
      const value = get(key);
      if (value === null || value === undefined || value === '') app.safeSetSetting(key, 'true');
    }
    for (const choice of ADVANCED) {
      const value = toText(get(choice.key));
      const valid = choice.options.some(([option]) => option === value);
      app.safeSetSetting(choice.key, valid ? value : choice.fallback);
    }
  }

  // Once at start, in every window: the stored settings applied, every control wired.
  setupSettingsPanel() {
    if (this.wired) return;
    this.wired = true;
    const app = this.app;
    this.migrateSettings();
    wireSwitches(app);
    wireSliders(app);
    wireIdentityFields(app);
    app.keybinds.setupKeybindButtons();
    this.captureDevice.wire();
    wirePanelButtons(app);
    setupConsoleDebugging();
    document.addEventListener('click', (event) => {
      const target = event.target instanceof Element ? event.target : null;
      if (!target || !target.closest('.settingsDropdown')) closeAllMenus(null);
    });
    this.initializeSettingsDropdowns();
    this.refreshMonitorList().then(() => {
      this.initializeSettingsDropdowns();
      this.detailsMonitor.restore();
    });
    updateSettingsFooter();
    this.updateSettingsVersion();
    // Until here the controls showed the markup's blanks, not the stored values.
    const found = panel();
    if (found) found.classList.add('isReady');
  }

  initializeSettingsDropdowns() {
    buildSettingsDropdowns(this);
  }

  refreshMonitorList() {
    return Promise.resolve(callBridge('listMonitors'))
      .then((list) => {
        this.monitors = Array.isArray(list) ? list : [];
        return this.monitors;
      })
      .catch(() => {
        this.monitors = [];
        return this.monitors;
      });
  }

  applyDetailsMonitor(value, opts) {
    return this.detailsMonitor.applyDetailsMonitor(value, opts);
  }

  loadDeviceDropdown() {
    return this.captureDevice.load();
  }

  // After every connection read-out: the device button follows the lock while auto-detect is
  // on, the language choice offers what the resource data folder holds, the keybinds say
  // which hotkeys another program holds, a kept settings file is named, and an open panel
  // shows the version. `status` is the capture status the read-out parsed.
  afterConnectionInfo(status) {
    this.captureDevice.showLocked();
    showKeptSettingsFile(status);
    const languages = Array.isArray(status.languages) ? status.languages.map(toText) : null;
    if (languages && JSON.stringify(languages) !== JSON.stringify(this.resourceLanguages)) {
      this.resourceLanguages = languages;
      this.initializeSettingsDropdowns();
    }
    this.app.keybinds.paintKeybindNotes();
    this.app.account.applyAccountService();
    if (isPanelOpen()) this.updateSettingsVersion();
  }

  setDebugLogging(on, opts) {
    if (opts && opts.persist) this.app.safeSetSetting('dpsMeter.debugLoggingEnabled', on ? 'true' : 'false');
    callBridge('setDebugLoggingEnabled', !!on);
  }

  setPinMeToTop(on, opts) {
    this.app.meter.pinMeToTop = !!on;
    if (opts && opts.persist) this.app.safeSetSetting('dpsMeter.pinMeToTop', on ? 'true' : 'false');
    this.app.meter.renderCurrentRows();
  }

  refreshSettingsPanelIfOpen() {
    if (!isPanelOpen()) return;
    this.app.identity.refreshConnectionInfo();
    this.app.keybinds.refreshKeybindLabels();
    this.initializeSettingsDropdowns();
  }

  // The panel in place (the meter window opens the Settings window instead).
  toggleSettingsPanel() {
    const app = this.app;
    const found = panel();
    if (!found) return;
    if (found.classList.contains('isOpen')) {
      this.closeSettingsPanel();
      return;
    }
    found.classList.add('isOpen');
    if (app.detailsUI && app.detailsUI.isOpen()) app.detailsUI.close();
    app.identity.refreshConnectionInfo();
    app.keybinds.refreshKeybindLabels();
    this.loadDeviceDropdown();
  }

  closeSettingsPanel() {
    const found = panel();
    if (found) found.classList.remove('isOpen');
    closeAllMenus(null);
  }
}
