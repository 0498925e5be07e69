// JSON texts handed between page objects, read without ever throwing.

// An object (not a list) from JSON text; {} for anything else.
export function parseObject(text) {
  if (typeof text !== 'string') return {};
  try {
    const value = JSON.parse(text);
    return value && typeof value === 'object' && !Array.isArray(value) ? value : {};
  } catch (_) {
    return {};
  }
}

// A record: an object as it is, or parsed from JSON text; null for anything else.
export function parseRecord(value) {
  if (value && typeof value === 'object') return value;
  if (typeof value !== 'string') return null;
  try {
    const record = JSON.parse(value);
    return record && typeof record === 'object' ? record : null;
  } catch (_) {
    return null;
  }
}

// A list: a list as it is, or parsed from JSON text; [] for anything else.
export function parseList(value) {
  if (Array.isArray(value)) return value;
  if (typeof value !== 'string') return [];
  try {
    const list = JSON.parse(value);
    return Array.isArray(list) ? list : [];
  } catch (_) {
    return [];
  }
}

// A reply as JSON text: text as it is, undefined as null, anything else serialised.
export function asJsonText(value) {
  if (value === undefined) return null;
  if (typeof value === 'string') return value;
  try {
    return JSON.stringify(value);
  } catch (_) {
    return null;
  }
}
