// The settings view's checkboxes and sliders: each shows its setting, stores its new value,
// then runs what the setting changes, as a user's action and a remote change alike.
import { callBridge } from '../lib/bridge.js';
import { storageGet } from '../lib/storage.js';
import { keepPresses } from '../lib/dom.js';

const q = (selector) => document.querySelector(selector);

// Selector, setting, on by default, what a change does.
function switchTable(app) {
  const meter = app.meter;
  return [
    ['.pinMeToTopCheckbox', 'dpsMeter.pinMeToTop', false, (on) => app.settings.setPinMeToTop(on)],
    // Off unless stored "true", as the back end's auto-hide reads it; the value also goes to
    // the back end on its own.
    ['.autoHideMeterCheckbox', 'dpsMeter.autoHideMeter', false, (on) => callBridge('setAutoHideMeter', on ? 'true' : 'false')],
    [
      '.showPingCheckbox',
      'dpsMeter.showPing',
      true,
      (on) => {
        meter.showPing = on;
        meter.updatePing();
      },
    ],
    [
      '.showTotalDpsCheckbox',
      'dpsMeter.showTotalDps',
      true,
      (on) => {
        meter.showTotalDps = on;
        meter.renderCurrentRows();
      },
    ],
    [
      '.roundDpsCheckbox',
      'dpsMeter.roundDps',
      true,
      (on) => {
        meter.roundDps = on;
        meter.renderCurrentRows();
      },
    ],
    [
      '.showSupporterColorsCheckbox',
      'dpsMeter.showSupporterColors',
      true,
      (on) => {
        meter.showSupporterColors = on;
        // The supporter marks come with the rows: build them again from the snapshot.
        meter.lastSnapshotText = null;
        meter.fetchDps();
      },
    ],
    ['.playerNamesBoldCheckbox', 'dpsMeter.mainPlayerNamesBold', true, (on) => app.look.setMainPlayerNamesBold(on)],
    ['.playerDpsBoldCheckbox', 'dpsMeter.mainPlayerDpsBold', true, (on) => app.look.setMainPlayerDpsBold(on)],
    ['.debugLoggingCheckbox', 'dpsMeter.debugLoggingEnabled', false, (on) => app.settings.setDebugLogging(on, { persist: false })],
    ['.saveRawPacketsCheckbox', 'dpsMeter.saveRawPackets', false, (on) => callBridge('setSaveRawPackets', on)],
  ];
}

export function wireSwitches(app) {
  for (const [selector, key, defaultOn, apply] of switchTable(app)) {
    const box = q(selector);
    if (!box) continue;
    const value = app.safeGetSetting(key);
    box.checked = defaultOn ? value !== 'false' : value === 'true';
    box.addEventListener('change', () => {
      app.safeSetSetting(key, box.checked ? 'true' : 'false');
      apply(box.checked);
    });
  }
}

function storedNumber(value, fallback) {
  const n = value === null || value === undefined || value === '' ? NaN : Number(value);
  return Number.isFinite(n) ? n : fallback;
}

function bindSlider(slider, label, unit, read, apply) {
  const show = () => {
    const min = Number(slider.min);
    const max = Number(slider.max);
    const pct = max > min ? ((Number(slider.value) - min) / (max - min)) * 100 : 0;
    slider.style.setProperty('--range-pct', pct + '%');
    if (label) label.textContent = slider.value + unit;
  };
  slider.value = String(read());
  show();
  for (const type of ['input', 'change']) {
    slider.addEventListener(type, () => {
      show();
      apply(Number(slider.value));
    });
  }
  keepPresses(slider);
}

export function wireSliders(app) {
  const look = app.look;
  const get = (key) => app.safeGetSetting(key);
  const sliders = [
    ['.windowOpacityInput', '.windowOpacityValue', '%', () => storedNumber(storageGet('dpsMeter.windowOpacity'), 40), (v) => look.applyWindowOpacity(v, { persist: true })],
    ['.meterOpacityInput', '.meterOpacityValue', '%', () => storedNumber(get('dpsMeter.meterFillOpacity'), 80), (v) => look.applyMeterFillOpacity(v, { persist: true })],
    ['.bossNameSizeInput', '.bossNameSizeValue', 'px', () => storedNumber(get('dpsMeter.bossNameSize'), 15), (v) => look.applyBossNameSize(v, { persist: true })],
  ];
  for (const [selector, labelSelector, unit, read, apply] of sliders) {
    const slider = q(selector);
    if (slider) bindSlider(slider, q(labelSelector), unit, read, apply);
  }
}
