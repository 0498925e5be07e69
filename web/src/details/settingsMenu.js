// The details panel's settings menu: background opacity, font and skill icon size, the
// screenshot choices and the skill-table columns. Every choice is a stored setting.
import { toText } from '../lib/text.js';
import { callBridge } from '../lib/bridge.js';
import { keepPresses } from '../lib/dom.js';

const TOGGLE_COLUMNS = ['hit', 'dmg', 'dmgpct', 'mhit', 'mdmg', 'crit', 'parry', 'perfect', 'double', 'back', 'powershard', 'regen', 'mindmg', 'avgdmg', 'maxdmg'];
// Columns that start hidden until the user touches their toggles.
const HIDDEN_UNTIL_SEEN = ['powershard', 'regen'];
const KEYS = {
  opacity: 'dpsMeter.detailsBackgroundOpacity',
  font: 'dpsMeter.detailsFontSize',
  icon: 'dpsMeter.detailsIconSize',
  includeMeter: 'dpsMeter.detailsIncludeMeterScreenshot',
  saveToFolder: 'dpsMeter.detailsSaveScreenshotToFolder',
  folder: 'dpsMeter.detailsScreenshotFolder',
  hidden: 'dpsMeter.detailsHiddenColumns',
  seen: 'dpsMeter.detailsSeenColumns',
};

function clamp(v, lo, hi) {
  return Math.min(hi, Math.max(lo, v));
}

// A stored number: empty or not a number gives the default, else clamped.
function storedNumber(text, fallback, lo, hi) {
  if (text === null || text === undefined || String(text).trim() === '') return fallback;
  const n = Number(text);
  return Number.isFinite(n) ? clamp(n, lo, hi) : fallback;
}

// A slider's value, clamped; null for an empty or non-numeric one.
function sliderNumber(raw, lo, hi) {
  return Number.isFinite(Number(raw)) && String(raw).trim() !== '' ? clamp(Number(raw), lo, hi) : null;
}

function columnList(text) {
  try {
    const list = JSON.parse(String(text));
    return Array.isArray(list) ? list.filter((x) => typeof x === 'string' && x !== '') : [];
  } catch (_) {
    return [];
  }
}

function rootFontPx() {
  const v = parseFloat(getComputedStyle(document.documentElement).getPropertyValue('--font'));
  return Number.isFinite(v) && v > 0 ? v : 16;
}

function sliderTable(app, panel) {
  const q = (selector) => panel.querySelector(selector);
  const fontDefault = clamp(rootFontPx(), 11, 20);
  return [
    {
      input: q('.detailsOpacityInput'),
      label: q('.detailsOpacityValue'),
      key: KEYS.opacity,
      read: (text) => storedNumber(text, 0.8, 0, 1),
      fromSlider: (raw) => {
        const n = Number(raw);
        return Number.isFinite(n) ? clamp(n / 100, 0, 1) : 1;
      },
      toSlider: (v) => Math.round(v * 100),
      // The details window's page paints its whole window with it, beyond the panel's width.
      apply: (v) => {
        panel.style.setProperty('--details-bg-opacity', String(v));
        document.documentElement.style.setProperty('--details-bg-opacity', String(v));
      },
      text: (v) => Math.round(v * 100) + '%',
    },
    {
      input: q('.detailsFontSizeInput'),
      label: q('.detailsFontSizeValue'),
      key: KEYS.font,
      read: (text) => storedNumber(text, fontDefault, 11, 20),
      fromSlider: (raw) => sliderNumber(raw, 11, 20),
      toSlider: (v) => v,
      apply: (v) => {
        panel.style.setProperty('--details-font-size', v + 'px');
        if (app.detailsUI) app.detailsUI.updateGridColumns();
      },
      text: (v) => Math.round(v) + 'px',
    },
    {
      input: q('.detailsIconSizeInput'),
      label: q('.detailsIconSizeValue'),
      key: KEYS.icon,
      read: (text) => storedNumber(text, 36, 20, 56),
      fromSlider: (raw) => sliderNumber(raw, 20, 56),
      toSlider: (v) => v,
      apply: (v) => {
        panel.style.setProperty('--details-skill-icon-size', v + 'px');
        document.documentElement.style.setProperty('--tooltip-skill-icon-size', Math.round(clamp(v * 0.56, 16, 28)) + 'px');
        if (app.detailsUI) app.detailsUI.updateGridColumns();
      },
      text: (v) => Math.round(v) + 'px',
    },
  ];
}

function wireSliders(app, panel) {
  for (const slider of sliderTable(app, panel)) {
    const value = slider.read(app.safeGetSetting(slider.key));
    slider.apply(value);
    if (slider.label) slider.label.textContent = slider.text(value);
    if (!slider.input) continue;
    if (document.activeElement !== slider.input) slider.input.value = String(slider.toSlider(value));
    keepPresses(slider.input);
    slider.input.addEventListener('input', () => {
      const next = slider.fromSlider(slider.input.value);
      if (next === null) return;
      slider.apply(next);
      if (slider.label) slider.label.textContent = slider.text(next);
      app.safeSetSetting(slider.key, String(next));
    });
  }
}

// The folder shown is the chosen one, else the back end's default, else the stored one.
function wireScreenshotChoices(app, panel) {
  const q = (selector) => panel.querySelector(selector);
  const get = (key) => app.safeGetSetting(key);
  const set = (key, value) => app.safeSetSetting(key, value);
  const include = q('.detailsIncludeMeterCheckbox');
  const save = q('.detailsSaveScreenshotCheckbox');
  const folderRow = q('.detailsSettingsFolder');
  const folderPath = q('.detailsSettingsFolderPath');
  const folderBtn = q('.detailsSettingsFolderBtn');
  const defaultFolder = () => toText(callBridge('getDefaultScreenshotFolder')) || toText(get(KEYS.folder));
  let folder = toText(get(KEYS.folder)) || defaultFolder();
  const showFolder = () => {
    if (folderRow) folderRow.hidden = !(save && save.checked);
    if (folderPath) folderPath.textContent = folder || defaultFolder() || '-';
  };
  if (include) {
    include.checked = get(KEYS.includeMeter) === 'true';
    include.addEventListener('change', () => set(KEYS.includeMeter, include.checked ? 'true' : 'false'));
  }
  if (save) {
    save.checked = get(KEYS.saveToFolder) === 'true';
    save.addEventListener('change', () => {
      if (save.checked && !folder) folder = defaultFolder();
      set(KEYS.saveToFolder, save.checked ? 'true' : 'false');
      if (folder) set(KEYS.folder, folder);
      showFolder();
    });
  }
  if (folderBtn) {
    folderBtn.addEventListener('click', async () => {
      let chosen = null;
      try {
        chosen = await callBridge('chooseScreenshotFolder', folder || defaultFolder());
      } catch (_) {
        chosen = null;
      }
      if (typeof chosen !== 'string' || chosen === '') return;
      folder = chosen;
      set(KEYS.folder, folder);
      showFolder();
    });
  }
  showFolder();
}

// Hidden columns are the panel's "hide-col-<key>" classes.
function wireColumns(app, panel) {
  const hidden = new Set(columnList(app.safeGetSetting(KEYS.hidden)));
  const seen = new Set(columnList(app.safeGetSetting(KEYS.seen)));
  for (const key of HIDDEN_UNTIL_SEEN) if (!seen.has(key)) hidden.add(key);
  const applyColumns = () => {
    for (const key of TOGGLE_COLUMNS) panel.classList.toggle('hide-col-' + key, hidden.has(key));
    if (app.detailsUI) app.detailsUI.updateGridColumns();
  };
  for (const toggle of panel.querySelectorAll('.detailsColumnToggle')) {
    const key = toggle.dataset.column;
    toggle.checked = !hidden.has(key);
    toggle.addEventListener('change', () => {
      if (toggle.checked) hidden.delete(key);
      else hidden.add(key);
      seen.add(key);
      app.safeSetSetting(KEYS.hidden, JSON.stringify([...hidden]));
      app.safeSetSetting(KEYS.seen, JSON.stringify([...seen]));
      applyColumns();
    });
  }
  applyColumns();
}

// The menu opens on its button and closes on any click outside it.
function wireMenu(panel) {
  const menu = panel.querySelector('.detailsSettingsMenu');
  const button = panel.querySelector('.detailsSettingsBtn');
  if (!button || !menu) return;
  button.addEventListener('click', (event) => {
    event.stopPropagation();
    menu.classList.toggle('isOpen');
  });
  menu.addEventListener('click', (event) => event.stopPropagation());
  document.addEventListener('click', () => menu.classList.remove('isOpen'));
}

export function setupDetailsPanelSettings(app) {
  const panel = document.querySelector('.detailsPanel');
  if (!panel) return;
  wireSliders(app, panel);
  wireScreenshotChoices(app, panel);
  wireColumns(app, panel);
  wireMenu(panel);
}
