// The meter snapshot read into rows and fields.
import { toText, isFiniteNumber, numberOr } from '../lib/text.js';

export const DEFAULT_PLAYER_LIMIT = 6;

export function parsePlayerLimit(value) {
  const text = toText(value).trim();
  if (!/^\d+$/.test(text)) return DEFAULT_PLAYER_LIMIT;
  const n = Number(text);
  return n >= 1 ? n : DEFAULT_PLAYER_LIMIT;
}

// Two entries under one name (the game re-numbers actors): keep the better-known one in the
// place of the first.
function mergeByName(rows) {
  const score = (row) => (row.job !== '' ? 2 : 0) + (row.isIdentifying ? 0 : 1);
  const kept = new Map();
  const order = [];
  for (const row of rows) {
    const held = kept.get(row.name);
    if (!held) {
      kept.set(row.name, row);
      order.push(row.name);
      continue;
    }
    const a = score(row);
    const b = score(held);
    if (a > b || (a === b && Number(row.id) > Number(held.id))) kept.set(row.name, row);
  }
  return order.map((name) => kept.get(name));
}

function rowFromEntry(key, value, userName, showSupporters) {
  const entry = value && typeof value === 'object' ? value : { dps: value };
  let dps = entry.dps;
  if (dps === null) dps = 0;
  if (typeof dps !== 'number' || Number.isNaN(dps)) return null;
  const nickname = typeof entry.nickname === 'string' ? entry.nickname : '';
  const named = nickname !== '' && nickname !== key;
  const name = named ? nickname : key;
  const share = Number(entry.damageContribution);
  const noShare = entry.damageContribution === undefined || entry.damageContribution === null || Number.isNaN(share);
  return {
    id: key,
    name,
    job: typeof entry.job === 'string' ? entry.job : '',
    dps: Math.trunc(dps),
    totalDamage: Math.trunc(Number(entry.amount)) || 0,
    damageContribution: noShare ? NaN : Math.round(share * 10) / 10,
    combatPower: Math.trunc(Number(entry.combatPower)) || 0,
    isUser: name === userName,
    isIdentifying: !named,
    isSupporter: entry.isSupporter === true && showSupporters,
  };
}

// Rows from one snapshot's map, one per name (see mergeByName); ids of 0 and below are no actors.
export function rowsFromSnapshot(snapshot, userName, showSupporters) {
  const map = snapshot.map && typeof snapshot.map === 'object' && !Array.isArray(snapshot.map) ? snapshot.map : {};
  const rows = [];
  for (const key of Object.keys(map)) {
    const asNumber = Number(key);
    if (key.trim() !== '' && !Number.isNaN(asNumber) && asNumber <= 0) continue;
    const row = rowFromEntry(key, map[key], userName, showSupporters);
    if (row) rows.push(row);
  }
  return mergeByName(rows);
}

// The fields of a snapshot the meter reads, each with its default.
export function snapshotFields(snapshot) {
  return {
    mode: typeof snapshot.targetMode === 'string' ? snapshot.targetMode : '',
    targetName: typeof snapshot.targetName === 'string' ? snapshot.targetName : '',
    targetId: numberOr(snapshot.targetId, 0),
    battleTime: isFiniteNumber(snapshot.battleTime) ? snapshot.battleTime : null,
    dungeonId: Math.trunc(numberOr(snapshot.dungeonId, 0)),
    maxHp: numberOr(snapshot.targetMaxHp, 0),
    totalDamage: numberOr(snapshot.targetTotalDamage, 0),
    currentHp: numberOr(snapshot.targetCurrentHp, -1),
  };
}
