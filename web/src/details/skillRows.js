// The skills table's figures: rows of the same name and kind merged, DOT rows folded under
// their direct hits, the sort, the percent base and the cell texts. Plain functions over the
// details model's entries, used by the skills table and the timeline.
import { numberOr } from '../lib/text.js';

const NO_DIRECT_HIT = 2147483647;
const COUNTS = ['time', 'crit', 'parry', 'back', 'frontal', 'perfect', 'double', 'smite', 'powershard', 'regen', 'multiHitCount', 'multiHitDamage', 'multiHitHits', 'dmg'];

// Columns in display order: key, header key and text, tooltip key and text, grid track.
export const COLUMNS = [
  ['name', 'details.skills.skill', 'Skill', 'details.skills.skillTooltip', 'Skill Name', 'minmax(90px, 3fr)'],
  ['hit', 'details.skills.hits', 'Casts', 'details.skills.hitsTooltip', 'Casts', 'minmax(38px, 0.75fr)'],
  ['dmg', 'details.skills.dmg', 'Dmg', 'details.skills.dmgTooltip', 'Damage', 'minmax(36px, 1.0fr)'],
  ['dmgpct', 'details.skills.dmgPct', 'D%', 'details.skills.dmgPctTooltip', 'Damage %', 'minmax(26px, 0.85fr)'],
  ['mhit', 'details.skills.multiHit', 'MH%', 'details.skills.multiHitTooltip', 'Multi-hit %', 'minmax(20px, 0.6fr)'],
  ['mdmg', 'details.skills.multiHitDamage', 'MHD', 'details.skills.multiHitDamageTooltip', 'Multi-hit Damage', 'minmax(30px, 0.9fr)'],
  ['crit', 'details.skills.crit', 'Crit', 'details.skills.critTooltip', 'Crit %', 'minmax(24px, 0.65fr)'],
  ['parry', 'details.skills.parry', 'Par', 'details.skills.parryTooltip', 'Parry %', 'minmax(20px, 0.6fr)'],
  ['perfect', 'details.skills.perfect', 'Per', 'details.skills.perfectTooltip', 'Perfect %', 'minmax(22px, 0.65fr)'],
  ['double', 'details.skills.double', 'Dbl', 'details.skills.doubleTooltip', 'Double %', 'minmax(22px, 0.65fr)'],
  ['back', 'details.skills.back', 'Back', 'details.skills.backTooltip', 'Back Attack %', 'minmax(18px, 0.6fr)'],
  ['frontal', 'details.skills.frontal', 'Front', 'details.skills.frontalTooltip', 'Frontal %', 'minmax(20px, 0.72fr)'],
  ['powershard', 'details.skills.powershard', 'PS', 'details.skills.powershardTooltip', 'PowerShard %', 'minmax(20px, 0.6fr)'],
  ['regen', 'details.skills.regen', 'Reg', 'details.skills.regenTooltip', 'Life-steal Regen', 'minmax(28px, 0.8fr)'],
  ['mindmg', 'details.skills.minDmg', 'Min', 'details.skills.minDmgTooltip', 'Min Damage', 'minmax(28px, 0.8fr)'],
  ['avgdmg', 'details.skills.avgDmg', 'Avg', 'details.skills.avgDmgTooltip', 'Avg Damage', 'minmax(28px, 0.8fr)'],
  ['maxdmg', 'details.skills.maxDmg', 'Max', 'details.skills.maxDmgTooltip', 'Max Damage', 'minmax(28px, 0.8fr)'],
].map(([key, labelKey, label, tipKey, tip, track]) => ({ key, labelKey, label, tipKey, tip, track }));

const RATE_FIELD = { crit: 'crit', parry: 'parry', perfect: 'perfect', double: 'double', back: 'back', frontal: 'frontal', powershard: 'powershard', mhit: 'multiHitHits' };

const n = (value) => numberOr(value, 0);

function smallerPositive(a, b) {
  if (a > 0 && b > 0) return Math.min(a, b);
  if (a > 0) return a;
  return b > 0 ? b : 0;
}

function mergeInto(group, row) {
  for (const key of COUNTS) group[key] = n(group[key]) + n(row[key]);
  group.maxDmg = Math.max(n(group.maxDmg), n(row.maxDmg));
  group.minDmg = smallerPositive(n(group.minDmg), n(row.minDmg));
  if (Array.isArray(row.specs)) {
    const mine = Array.isArray(group.specs) ? group.specs : [];
    group.specs = [0, 1, 2, 3, 4].map((i) => !!mine[i] || !!row.specs[i]);
  }
  if (!group.job && row.job) group.job = row.job;
  if (group.actorId !== row.actorId) group.actorId = null;
  group.hitTimestamps = group.hitTimestamps.concat(Array.isArray(row.hitTimestamps) ? row.hitTimestamps : []);
}

// Rows of the same name and DOT flag as one row each, in first-appearance order.
export function groupRows(rows) {
  const groups = new Map();
  for (const row of rows || []) {
    if (!row || typeof row !== 'object') continue;
    const key = String(row.name) + '\u0000' + (row.isDot ? 1 : 0);
    const found = groups.get(key);
    if (found) {
      mergeInto(found, row);
      continue;
    }
    const copy = { ...row, isDot: !!row.isDot, hitTimestamps: Array.isArray(row.hitTimestamps) ? row.hitTimestamps.slice() : [] };
    copy.specs = Array.isArray(row.specs) ? [0, 1, 2, 3, 4].map((i) => !!row.specs[i]) : null;
    groups.set(key, copy);
  }
  return [...groups.values()];
}

// The DOT suffix of a "skills.dot" template: what it adds after {name}.
export function dotSuffix(template) {
  const text = String(template || '{name} - DOT');
  const at = text.indexOf('{name}');
  return at < 0 ? '' : text.slice(at + '{name}'.length);
}

// Display entries {row, dot, combinedDmg}: each DOT group under the direct-hit group of its
// base name; lone DOT groups after the parents.
export function foldDots(groups, suffix) {
  const direct = groups.filter((g) => !g.isDot);
  const byName = new Map(direct.map((g) => [String(g.name), g]));
  const entries = direct.map((row) => ({ row, dot: null, combinedDmg: n(row.dmg) }));
  const byRow = new Map(entries.map((e) => [e.row, e]));
  const lone = [];
  for (const g of groups) {
    if (!g.isDot) continue;
    const name = String(g.name);
    const base = suffix && name.endsWith(suffix) ? name.slice(0, name.length - suffix.length) : name;
    const parent = byName.get(base);
    const entry = parent ? byRow.get(parent) : null;
    if (entry && !entry.dot) {
      entry.dot = g;
      entry.combinedDmg += n(g.dmg);
    } else {
      lone.push({ row: g, dot: null, combinedDmg: n(g.dmg) });
    }
  }
  return entries.concat(lone);
}

function ratio(part, hits) {
  return hits > 0 ? part / hits : 0;
}

// The sort value of an entry (or a plain row) for a column key.
function sortValue(entry, key) {
  const row = entry.row || entry;
  const hits = n(row.time);
  const combined = entry.combinedDmg !== undefined ? entry.combinedDmg : n(row.dmg);
  switch (key) {
    case 'name':
      return String(row.name || '').toLowerCase();
    case 'hit':
      return hits;
    case 'dmg':
    case 'dmgpct':
      return combined;
    case 'mdmg':
      return n(row.multiHitDamage);
    case 'regen':
      return n(row.regen);
    case 'mindmg':
      return n(row.minDmg);
    case 'avgdmg':
      return ratio(n(row.dmg), hits);
    case 'maxdmg':
      return n(row.maxDmg);
    default:
      return RATE_FIELD[key] ? ratio(n(row[RATE_FIELD[key]]), hits) : combined;
  }
}

export function compareSkillSort(a, b, key, dir) {
  const va = sortValue(a, key);
  const vb = sortValue(b, key);
  let order;
  if (key === 'name') order = va.localeCompare(vb);
  else order = va - vb;
  if (dir === 'desc') order = -order;
  if (order !== 0) return order;
  return n((b.row || b).dmg) - n((a.row || a).dmg);
}

export function percentBase(entries, model, mode) {
  const sum = entries.reduce((s, e) => s + e.combinedDmg, 0);
  if (mode === 'dmg' && model && n(model.totalDmg) > 0) return model.totalDmg;
  return sum;
}

function shownMin(value) {
  return n(value) >= NO_DIRECT_HIT ? 0 : n(value);
}

function rate(part, hits) {
  return Math.round(ratio(n(part), n(hits)) * 100) + '%';
}

// Cell texts of one display line: folded: the parent covering its DOT in Dmg, D%, Min, Avg
// and Max; else the row's own figures.
export function cellTexts(row, base, compact, coverDot) {
  const dmg = n(row.dmg) + (coverDot ? n(coverDot.dmg) : 0);
  const hits = n(row.time) + (coverDot ? n(coverDot.time) : 0);
  const min = coverDot ? smallerPositive(shownMin(row.minDmg), shownMin(coverDot.minDmg)) : shownMin(row.minDmg);
  const max = coverDot ? Math.max(n(row.maxDmg), n(coverDot.maxDmg)) : n(row.maxDmg);
  const share = base > 0 ? (dmg / base) * 100 : 0;
  return {
    hit: String(n(row.time)),
    dmg: compact(dmg),
    dmgpct: share.toFixed(1) + '%',
    mhit: rate(row.multiHitHits, row.time),
    mdmg: compact(n(row.multiHitDamage)),
    crit: rate(row.crit, row.time),
    parry: rate(row.parry, row.time),
    perfect: rate(row.perfect, row.time),
    double: rate(row.double, row.time),
    back: rate(row.back, row.time),
    frontal: rate(row.frontal, row.time),
    powershard: rate(row.powershard, row.time),
    regen: compact(n(row.regen)),
    mindmg: compact(min),
    avgdmg: compact(hits > 0 ? Math.round(dmg / hits) : 0),
    maxdmg: compact(max),
    fill: base > 0 ? Math.min(1, Math.max(0, dmg / base)) : 0,
  };
}
