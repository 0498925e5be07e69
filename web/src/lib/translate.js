// Texts of the current language from the translation service (i18n.js publishes it), with the
// caller's fallback when the service is missing or has no text for the key.

function service() {
  return window.i18n || null;
}

function fill(template, vars) {
  const values = vars || {};
  return String(template).replace(/\{(\w+)\}/g, (_, word) => (values[word] === undefined || values[word] === null ? '' : String(values[word])));
}

// The text of a dotted key; the fallback when there is none or it is empty.
export function t(key, fallback) {
  const i18n = service();
  if (!i18n || typeof i18n.t !== 'function') return fallback;
  const text = i18n.t(key, fallback);
  return typeof text === 'string' && text !== '' ? text : fallback;
}

// The text with its {placeholders} replaced from vars (missing values as "").
export function format(key, vars, fallback) {
  const i18n = service();
  if (i18n && typeof i18n.format === 'function') return i18n.format(key, vars, fallback);
  return fill(fallback, vars);
}

export function currentLanguage() {
  const i18n = service();
  return i18n && typeof i18n.getLanguage === 'function' ? String(i18n.getLanguage() || 'en') : 'en';
}

// Whether the current language's interface texts are there (without a service: English is).
export function languageHasOwnTexts() {
  const i18n = service();
  return !i18n || typeof i18n.hasOwnTexts !== 'function' || i18n.hasOwnTexts() === true;
}

// The service's other look-ups, each with the caller's fallback.
export function npcName(id, fallback) {
  const i18n = service();
  return i18n && typeof i18n.getNpcName === 'function' ? String(i18n.getNpcName(id, fallback)) : fallback;
}

export function skillName(code, fallback) {
  const i18n = service();
  return i18n && typeof i18n.getSkillName === 'function' ? String(i18n.getSkillName(code, fallback)) : fallback;
}

export function dungeonLabel(dungeonId) {
  const i18n = service();
  return i18n && typeof i18n.getDungeonLabel === 'function' ? String(i18n.getDungeonLabel(dungeonId) || '') : '';
}

export function dungeonDifficulty(dungeonId) {
  const i18n = service();
  return i18n && typeof i18n.getDungeonDifficulty === 'function' ? i18n.getDungeonDifficulty(dungeonId) : null;
}

export function translateMarkup(root) {
  const i18n = service();
  if (i18n && typeof i18n.translateMarkup === 'function') i18n.translateMarkup(root);
}

// Registers a language-change listener; answers the function that removes it.
export function onLanguageChange(listener) {
  const i18n = service();
  return i18n && typeof i18n.onChange === 'function' ? i18n.onChange(listener) : () => {};
}
