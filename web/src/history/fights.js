// What the history list shows of a fight summary.
import { toText } from '../lib/text.js';
import { t, dungeonLabel, dungeonDifficulty } from '../lib/translate.js';
import { formatDateTime } from '../lib/formats.js';
import { CLASS_KEYS } from '../lib/classes.js';

const LIVE_WINDOW_MS = 60000;

export const jobsOf = (fight) => (Array.isArray(fight.jobs) ? fight.jobs.filter((j) => typeof j === 'string' && j !== '') : []);
export const startOf = (fight) => Number(fight.startTimeMs) || 0;

export function localDate(fight) {
  const text = formatDateTime(fight.startTimeMs);
  return text === '-' ? '' : text.slice(0, 10);
}

export function classLabel(name) {
  const key = CLASS_KEYS[name];
  return key ? t('classes.' + key, key) : name;
}

export function bossTitle(fight) {
  const name = toText(fight.bossName);
  return name !== '' ? name : 'Boss #' + toText(fight.targetId);
}

export function dungeonTitle(fight) {
  const id = Number(fight.dungeonId);
  if (!id) return t('history.openWorld', 'Open world');
  return dungeonLabel(id) || '#' + toText(fight.dungeonId);
}

export function difficultyOf(fight) {
  const id = Number(fight.dungeonId);
  return id ? dungeonDifficulty(id) : null;
}

// A live entry is a fight still going on: it offers neither upload nor delete.
export function isLiveNow(fight) {
  if (fight.isLive !== true) return false;
  return startOf(fight) + (Number(fight.durationMs) || 0) > Date.now() - LIVE_WINDOW_MS;
}

// The summaries of a list reply (a list or JSON text); anything else is no fight.
export function parseFightList(value) {
  let list = value;
  if (typeof value === 'string') {
    try {
      list = JSON.parse(value);
    } catch (_) {
      return [];
    }
  }
  return Array.isArray(list) ? list.filter((fight) => fight && typeof fight === 'object') : [];
}
