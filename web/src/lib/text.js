// Plain value helpers shared by every page module.

// null and undefined as "", anything else as its text.
export function toText(value) {
  return value === null || value === undefined ? '' : String(value);
}

export function isFiniteNumber(value) {
  return typeof value === 'number' && Number.isFinite(value);
}

export function numberOr(value, fallback) {
  return isFiniteNumber(value) ? value : fallback;
}

// Number(value) when that is finite, else 0 (numeric text counts, so does true).
export function numberFrom(value) {
  const n = Number(value);
  return Number.isFinite(n) ? n : 0;
}

// Names written in Chinese, Japanese or Korean letters get the CJK font stack.
const CJK_LETTER = /[\u3400-\u9fff\uf900-\ufaff]/;

export function hasCjkLetter(text) {
  return CJK_LETTER.test(toText(text));
}

export const LOG = '[Korvane]';

// A rejection's text for the user: the string itself, an error's message, else its text.
export function errorText(err) {
  if (typeof err === 'string') return err;
  if (err && typeof err.message === 'string') return err.message;
  return String(err);
}
