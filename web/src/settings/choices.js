// The settings view's fixed choices.
import { toText } from '../lib/text.js';
import { t } from '../lib/translate.js';

export const LANGUAGES = [
  ['en', 'English'],
  ['de', 'Deutsch'],
  ['es', 'Español'],
  ['fr', 'Français'],
  ['ja', '日本語'],
  ['ko', '한국어'],
  ['pt', 'Português'],
  ['ru', 'Русский'],
  ['zh-Hant', '繁體中文'],
  ['zh-Hans', '简体中文'],
];
export const THEME_NAMES = {
  aion2: 'AION2',
  asmodian: 'Asmodian',
  cogni: 'Cogni',
  elyos: 'Elyos',
  ember: 'Ember',
  fera: 'Fera',
  frost: 'Frost',
  natura: 'Natura',
  obsidian: 'Obsidian',
  varian: 'Varian',
};
export const LAYOUTS = [
  ['beta', 'settings.meterLayout.beta', 'Beta UI'],
  ['betaSlim', 'settings.meterLayout.betaSlim', 'Beta Slim'],
  ['classic', 'settings.meterLayout.classic', 'Classic UI'],
  ['classicSlim', 'settings.meterLayout.classicSlim', 'Classic Slim'],
];
export const DEFAULT_MODES = [
  ['lastHitByMe', 'TARGET'],
  ['bossTargets', 'BOSS'],
  ['allTargets', 'ALL'],
  ['trainTargets', 'TRAIN'],
];
// The three Advanced choices: key, default, options [value, translation key, fallback].
export const ADVANCED = [
  {
    dropdown: '.targetWindowDropdown',
    key: 'dpsMeter.targetSelectionWindowMs',
    fallback: '5000',
    options: [
      ['5000', 'settings.targetWindow.options.5s', '5 seconds'],
      ['10000', 'settings.targetWindow.options.10s', '10 seconds'],
      ['15000', 'settings.targetWindow.options.15s', '15 seconds'],
      ['20000', 'settings.targetWindow.options.20s', '20 seconds'],
      ['30000', 'settings.targetWindow.options.30s', '30 seconds'],
    ],
  },
  {
    dropdown: '.allTargetsWindowDropdown',
    key: 'dpsMeter.allTargetsWindowMs',
    fallback: '120000',
    options: [
      ['30000', 'settings.allTargetsWindow.options.30s', '30 seconds'],
      ['60000', 'settings.allTargetsWindow.options.1m', '1 minute'],
      ['120000', 'settings.allTargetsWindow.options.2m', '2 minutes'],
      ['180000', 'settings.allTargetsWindow.options.3m', '3 minutes'],
      ['300000', 'settings.allTargetsWindow.options.5m', '5 minutes'],
    ],
  },
  {
    dropdown: '.trainingModeDropdown',
    key: 'dpsMeter.trainSelectionMode',
    fallback: 'all',
    options: [
      ['all', 'settings.trainingMode.options.all', 'All'],
      ['highestDamage', 'settings.trainingMode.options.highestDamage', 'Highest Damage'],
    ],
  },
];

// The look of a theme, read with the root's theme switched for a moment. Each switch makes the
// web view work out the style of the whole page again, so a theme's colours are read once per
// page (the style sheet does not change) and the picker, built again after every choice, takes
// them from there.
const seenColours = new Map();

export function themeColours(theme) {
  if (!seenColours.has(theme)) seenColours.set(theme, readThemeColours(theme));
  return seenColours.get(theme);
}

function readThemeColours(theme) {
  const root = document.documentElement;
  const previous = root.dataset.theme;
  root.dataset.theme = theme;
  const style = getComputedStyle(root);
  const read = (name, fallback) => style.getPropertyValue(name).trim() || fallback;
  const colours = {
    fill: read('--row-fill', '#2f2f2f'),
    text: read('--text-color', '#ffffff'),
    shadow: read('--player-name-shadow', 'none'),
  };
  if (previous === undefined) delete root.dataset.theme;
  else root.dataset.theme = previous;
  return colours;
}

export function monitorLabel(monitor, position) {
  const notes = [];
  if (monitor.isPrimary === true) notes.push(t('settings.detailsMonitor.primary', 'primary'));
  const side = toText(monitor.side);
  if (side) notes.push(t('settings.detailsMonitor.side.' + side, side));
  let label = position + 1 + ' — ' + Math.round(Number(monitor.width) || 0) + '×' + Math.round(Number(monitor.height) || 0);
  if (notes.length) label += ' (' + notes.join(', ') + ')';
  return label;
}
