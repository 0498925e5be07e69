// The translation service of the pages: the interface texts of the chosen language and the
// game's skill, NPC and dungeon names. Texts missing from a language's table show the English
// text, since most languages ship without their own translations.
import { LOG } from '../lib/text.js';
import { bridge } from '../lib/bridge.js';
import { storageGet, storageSet } from '../lib/storage.js';
import { loadTable, isFilledObject } from './tables.js';
import { text, fillTemplate, skillName, npcName, dungeonDifficulty, dungeonName, translateMarkup } from './lookups.js';

const TABLES = ['ui', 'skills', 'npcs', 'dungeons'];

// The setting through the bridge, else the page's local storage, else the default.
function storedLanguage(state) {
  const b = bridge();
  let value = null;
  try {
    if (b && typeof b.getSetting === 'function') value = b.getSetting(state.storageKey);
  } catch (_) {
    value = null;
  }
  return value || storageGet(state.storageKey) || state.defaultLanguage;
}

function persistLanguage(state, code) {
  const b = bridge();
  try {
    if (b && typeof b.setSetting === 'function') b.setSetting(state.storageKey, code);
  } catch (_) {
    /* the bridge is optional */
  }
  storageSet(state.storageKey, code);
}

function tellListeners(state, code) {
  for (const listener of Array.from(state.listeners)) {
    try {
      listener(code);
    } catch (err) {
      console.error(LOG + ' language listener', err);
    }
  }
}

// The four tables of the code load in parallel; a switch that a newer one overtook stops.
async function setLanguage(state, lang, opts) {
  const persist = !opts || opts.persist !== false;
  const code = state.supportedLanguages.includes(lang) ? lang : state.defaultLanguage;
  state.current = code;
  const mine = ++state.generation;
  if (persist) persistLanguage(state, code);
  const loads = TABLES.map((name) => loadTable('./i18n/' + name + '/' + code + '.json'));
  if (code !== state.defaultLanguage && !state.englishUi) loads.push(loadTable('./i18n/ui/' + state.defaultLanguage + '.json'));
  const loaded = await Promise.all(loads);
  if (mine !== state.generation) return code;
  state.tables = { ui: loaded[0], skills: loaded[1], npcs: loaded[2], dungeons: loaded[3] };
  if (code === state.defaultLanguage) state.englishUi = loaded[0];
  else if (loaded[4] && !state.englishUi && isFilledObject(loaded[4])) state.englishUi = loaded[4];
  document.documentElement.setAttribute('lang', code);
  translateMarkup(state);
  tellListeners(state, code);
  return code;
}

export function createI18n(options) {
  const state = {
    defaultLanguage: options.defaultLanguage || 'en',
    storageKey: options.storageKey || 'dpsMeter.language',
    supportedLanguages: options.supportedLanguages.slice(),
    current: options.defaultLanguage || 'en',
    tables: { ui: {}, skills: {}, npcs: {}, dungeons: {} },
    englishUi: null,
    generation: 0,
    listeners: new Set(),
  };
  const t = (key, fallback = '') => text(state, key, fallback);
  return {
    supportedLanguages: state.supportedLanguages.slice(),
    init: () => setLanguage(state, storedLanguage(state), { persist: false }),
    setLanguage: (lang, opts) => setLanguage(state, lang, opts),
    t,
    format: (key, vars, fallback = '') => fillTemplate(t(key, fallback), fallback, vars),
    getSkillName: (code, fallback = '') => skillName(state, code, fallback),
    getNpcName: (id, fallback = '') => npcName(state, id, fallback),
    getDungeonDifficulty: (dungeonId) => dungeonDifficulty(state, dungeonId),
    getDungeonLabel: (dungeonId) => dungeonName(state, dungeonId),
    getLanguage: () => state.current,
    // Whether the current language shows texts of its own: English always does; any other
    // only with an interface table that holds some.
    hasOwnTexts: () => state.current === state.defaultLanguage || isFilledObject(state.tables.ui),
    translateMarkup: (root) => translateMarkup(state, root),
    onChange(listener) {
      if (typeof listener !== 'function') return () => {};
      state.listeners.add(listener);
      return () => state.listeners.delete(listener);
    },
  };
}
