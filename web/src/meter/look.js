// The look settings of every window: theme, meter layout and boldness, opacities and the
// target-label size. Each applier takes the value and {persist}; with persist the setting is
// stored.
import { toText, isFiniteNumber } from '../lib/text.js';

export const THEMES = ['aion2', 'asmodian', 'cogni', 'elyos', 'ember', 'fera', 'frost', 'natura', 'obsidian', 'varian'];

function rootProperty(name) {
  return parseFloat(getComputedStyle(document.documentElement).getPropertyValue(name));
}

export class MeterLook {
  constructor(app) {
    this.app = app;
  }

  store(key, value, opts) {
    if (opts && opts.persist) this.app.safeSetSetting(key, value);
  }

  meterElement() {
    return document.querySelector('.meter');
  }

  applyTheme(id, opts) {
    const theme = THEMES.includes(id) ? id : 'aion2';
    document.documentElement.dataset.theme = theme;
    this.store('dpsMeter.theme', theme, opts);
    return theme;
  }

  setBetaUi(on, opts) {
    document.body.classList.toggle('legacyUi', !on);
    this.store('dpsMeter.betaUi', on ? 'true' : 'false', opts);
    this.app.meter.fitBossName();
  }

  setSlimMode(on, opts) {
    const meter = this.meterElement();
    if (meter) meter.classList.toggle('slim', !!on);
    this.store('dpsMeter.slimMode', on ? 'true' : 'false', opts);
    this.app.meter.fitBossName();
  }

  getMeterLayout() {
    const beta = !document.body.classList.contains('legacyUi');
    const meter = this.meterElement();
    const slim = !!(meter && meter.classList.contains('slim'));
    return (beta ? 'beta' : 'classic') + (slim ? 'Slim' : '');
  }

  setMeterLayout(name, opts) {
    const text = toText(name);
    this.setBetaUi(text.startsWith('beta'), opts);
    this.setSlimMode(text.endsWith('Slim'), opts);
    return this.getMeterLayout();
  }

  setBodyFlag(cls, checkboxSelector, key, on, opts) {
    document.body.classList.toggle(cls, !!on);
    const box = document.querySelector(checkboxSelector);
    if (box && document.activeElement !== box) box.checked = !!on;
    this.store(key, on ? 'true' : 'false', opts);
  }

  setMainPlayerNamesBold(on, opts) {
    this.setBodyFlag('mainPlayerNamesBold', '.playerNamesBoldCheckbox', 'dpsMeter.mainPlayerNamesBold', on, opts);
  }

  setMainPlayerDpsBold(on, opts) {
    this.setBodyFlag('mainPlayerDpsBold', '.playerDpsBoldCheckbox', 'dpsMeter.mainPlayerDpsBold', on, opts);
  }

  applyMeterFillOpacity(p, opts) {
    const value = isFiniteNumber(p) ? Math.min(100, Math.max(10, Math.round(p))) : 100;
    document.documentElement.style.setProperty('--meter-fill-opacity', String(value / 100));
    this.store('dpsMeter.meterFillOpacity', String(value), opts);
    return value;
  }

  applyBossNameSize(px, opts) {
    const value = isFiniteNumber(px) ? Math.min(20, Math.max(8, Math.round(px * 2) / 2)) : 15;
    document.documentElement.style.setProperty('--boss-name-size', value + 'px');
    this.store('dpsMeter.bossNameSize', String(value), opts);
    this.app.meter.fitBossName();
    return value;
  }

  applyWindowOpacity(p, opts) {
    const value = isFiniteNumber(p) ? Math.min(100, Math.max(0, Math.round(p))) : 40;
    document.documentElement.style.setProperty('--window-opacity', String(value / 100));
    this.store('dpsMeter.windowOpacity', String(value), opts);
    return value;
  }

  // The style sheet's own defaults, for the settings view's sliders.
  getStyleDefaultFillOpacity() {
    const value = rootProperty('--meter-fill-opacity');
    return Number.isFinite(value) ? Math.round(value * 100) : 100;
  }

  getStyleDefaultBossNameSize() {
    const value = rootProperty('--boss-name-size');
    return Number.isFinite(value) ? value : 15;
  }
}
