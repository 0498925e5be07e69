// Look-ups in the loaded tables: interface texts, skill and NPC names, dungeon names and
// difficulties.

const THEOSTONE_FIRST = 3000000;
const THEOSTONE_LAST = 3099999;
const LEVEL_GROUP_SIZE = 9;
const DIGIT_DIFFICULTY = { 1: 'exploration', 2: 'normal', 3: 'hard' };

function lookup(table, key) {
  let node = table;
  for (const part of String(key).split('.')) {
    if (!node || typeof node !== 'object' || !Object.prototype.hasOwnProperty.call(node, part)) return undefined;
    node = node[part];
  }
  return node;
}

function isBlank(value) {
  return typeof value !== 'string' || value.trim() === '';
}

// The text of a dotted key in the language's table, else in English, else the fallback.
export function text(state, key, fallback) {
  const own = lookup(state.tables.ui, key);
  if (typeof own === 'string') return own;
  if (state.current !== state.defaultLanguage && state.englishUi) {
    const english = lookup(state.englishUi, key);
    if (typeof english === 'string') return english;
  }
  return fallback;
}

export function fillTemplate(template, fallback, vars) {
  const chosen = template === '' ? fallback : template;
  const values = vars || {};
  return String(chosen).replace(/\{(\w+)\}/g, (_, word) => {
    const value = values[word];
    return value === undefined || value === null ? '' : String(value);
  });
}

// A theostone's damage-over-time code names the skill it came from.
export function skillName(state, code, fallback) {
  const key = String(code).trim();
  const own = state.tables.skills[key];
  if (!isBlank(own)) return own;
  const n = Number(key);
  if (Number.isInteger(n) && n >= THEOSTONE_FIRST && n <= THEOSTONE_LAST) {
    const base = state.tables.skills[String(n * 10 + 1)];
    if (!isBlank(base)) return base;
  }
  return fallback;
}

export function npcName(state, id, fallback) {
  const entry = state.tables.npcs[String(id).trim()];
  if (!isBlank(entry)) return entry;
  if (entry && typeof entry === 'object' && !isBlank(entry.name)) return entry.name;
  return fallback;
}

function dungeonEntry(state, dungeonId) {
  const id = Math.trunc(Number(dungeonId));
  if (!Number.isFinite(id)) return null;
  const entry = state.tables.dungeons[String(id)];
  return entry && typeof entry === 'object' ? { id, entry } : null;
}

// A group of nine or more ids reads "Level n"; else the entry's difficulty or the id's digit.
export function dungeonDifficulty(state, dungeonId) {
  const found = dungeonEntry(state, dungeonId);
  if (!found) return null;
  const { id, entry } = found;
  const digit = id % 10;
  const group = id - digit;
  let members = 0;
  for (const key of Object.keys(state.tables.dungeons)) {
    const other = Number(key);
    if (Number.isInteger(other) && other - (other % 10) === group) members += 1;
  }
  if (members >= LEVEL_GROUP_SIZE) {
    const label = fillTemplate(text(state, 'dungeon.difficulty.level', ''), '', { n: digit });
    return label ? { key: 'level', label } : null;
  }
  const key = !isBlank(entry.difficulty) ? entry.difficulty : DIGIT_DIFFICULTY[digit];
  if (!key) return null;
  const label = text(state, 'dungeon.difficulty.' + key, '');
  return label ? { key, label } : null;
}

export function dungeonName(state, dungeonId) {
  const found = dungeonEntry(state, dungeonId);
  if (!found || isBlank(found.entry.name)) return '';
  const difficulty = dungeonDifficulty(state, dungeonId);
  return difficulty ? found.entry.name + ' (' + difficulty.label + ')' : found.entry.name;
}

// Elements with data-i18n get their text, and data-i18n-tip, -title, -placeholder and
// -aria-label their attribute; the element's own text or attribute is the fallback.
export function translateMarkup(state, root) {
  const scope = root || document;
  for (const node of scope.querySelectorAll('[data-i18n]')) {
    const value = text(state, node.getAttribute('data-i18n'), node.textContent);
    if (value) node.textContent = value;
  }
  const attributes = [
    ['data-i18n-tip', 'data-tip'],
    ['data-i18n-title', 'title'],
    ['data-i18n-placeholder', 'placeholder'],
    ['data-i18n-aria-label', 'aria-label'],
  ];
  for (const [source, target] of attributes) {
    for (const node of scope.querySelectorAll('[' + source + ']')) {
      const value = text(state, node.getAttribute(source), node.getAttribute(target) || '');
      if (value) node.setAttribute(target, value);
    }
  }
}
