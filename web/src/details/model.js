// The details model: the back end's per-target breakdown turned into what the details view
// and the hover tooltip draw (readable names, DOT entries apart from direct hits, totals over
// the chosen actors, per-actor figures, heal entries).
import { toText, isFiniteNumber } from '../lib/text.js';
import { format, skillName } from '../lib/translate.js';
import { formatAbbreviatedNumber, formatBattleTime } from '../lib/formats.js';

const HIT_KINDS = ['crit', 'parry', 'back', 'perfect', 'double', 'smite', 'powershard'];
const PCT_NAMES = {
  crit: 'totalCritPct',
  parry: 'totalParryPct',
  back: 'totalBackPct',
  perfect: 'totalPerfectPct',
  double: 'totalDoublePct',
  smite: 'totalSmitePct',
  powershard: 'totalPowershardPct',
};

// Reply numbers: anything not a finite number (or numeric text) is 0.
function num(value) {
  if (isFiniteNumber(value)) return value;
  if (typeof value === 'string' && value.trim() !== '') {
    const n = Number(value);
    return Number.isFinite(n) ? n : 0;
  }
  return 0;
}

// A damage value: thousands commas dropped, truncated toward zero.
function wholeDamage(value) {
  const n = typeof value === 'string' ? Number(value.replace(/,/g, '')) : Number(value);
  return Number.isFinite(n) ? Math.trunc(n) : 0;
}

export function pct(part, whole) {
  if (!(whole > 0)) return 0;
  return Math.round((part / whole) * 1000) / 10;
}

function parseReply(reply) {
  let value = reply;
  if (typeof value === 'string') {
    try {
      value = JSON.parse(value);
    } catch (_) {
      value = {};
    }
  }
  return value && typeof value === 'object' && !Array.isArray(value) ? value : {};
}

function numericActorId(entry) {
  if (entry.actorId === null || entry.actorId === undefined || entry.actorId === '') return null;
  const n = Number(entry.actorId);
  return Number.isFinite(n) ? n : null;
}

// The back end names a DOT entry after its skill with this suffix, in every language; the
// page names it itself, in the page's language, from the skill's own name.
const BACK_END_DOT_SUFFIX = ' - DOT';

function sentBaseName(raw, isDot) {
  const sent = toText(raw.name).trim();
  return isDot && sent.endsWith(BACK_END_DOT_SUFFIX) ? sent.slice(0, -BACK_END_DOT_SUFFIX.length).trim() : sent;
}

function skillEntry(raw) {
  const code = toText(raw.code);
  const isDot = raw.isDot === true;
  let base = skillName(code, sentBaseName(raw, isDot));
  if (base.startsWith('Theostone:')) base = 'Theo:' + base.slice('Theostone:'.length);
  if (!base) base = format('skills.fallback', { code }, 'Skill {code}');
  return {
    code: isDot ? code + '-dot' : code,
    name: isDot ? format('skills.dot', { name: base }, '{name} - DOT') : base,
    time: num(raw.time),
    crit: num(raw.crit),
    parry: num(raw.parry),
    back: num(raw.back),
    frontal: num(raw.frontal),
    perfect: num(raw.perfect),
    double: num(raw.double),
    smite: num(raw.smite),
    powershard: num(raw.powershard),
    regen: num(raw.regen),
    multiHitCount: num(raw.multiHitCount),
    multiHitDamage: num(raw.multiHitDamage),
    multiHitHits: num(raw.multiHitHits),
    minDmg: num(raw.minDmg),
    maxDmg: num(raw.maxDmg),
    dmg: wholeDamage(raw.dmg),
    job: toText(raw.job),
    actorId: numericActorId(raw),
    isDot,
    hitTimestamps: Array.isArray(raw.hitTimestamps) ? raw.hitTimestamps.map(num) : [],
    specs: Array.isArray(raw.specs) ? raw.specs.map((flag) => flag === true) : null,
  };
}

function healEntry(raw) {
  const sent = raw.code;
  const codeText = toText(sent).trim();
  const code = codeText !== '' && Number.isFinite(Number(codeText)) ? Number(codeText) : sent;
  let name = skillName(codeText, toText(raw.name).trim());
  if (!name) name = 'Skill ' + codeText;
  return {
    actorId: numericActorId(raw),
    code,
    name,
    dmg: num(raw.dmg),
    time: num(raw.time),
    isDot: raw.isDot === true,
    job: toText(raw.job),
    crit: 0,
    parry: 0,
    back: 0,
    frontal: 0,
    perfect: 0,
    double: 0,
    smite: 0,
    powershard: 0,
    regen: 0,
    multiHitCount: 0,
    multiHitDamage: 0,
    multiHitHits: 0,
    minDmg: 0,
    maxDmg: 0,
    specs: null,
    hitTimestamps: [],
  };
}

function perActorStats(skills, baseTotal, combatTime) {
  const byActor = new Map();
  for (const s of skills) {
    if (s.actorId === null) continue;
    let a = byActor.get(s.actorId);
    if (!a) {
      a = { actorId: s.actorId, job: '', totalDmg: 0, totalRegen: 0, multiHitCount: 0, multiHitDamage: 0, totalTimes: 0, totalHits: 0 };
      for (const kind of HIT_KINDS) a['total' + kind[0].toUpperCase() + kind.slice(1)] = 0;
      byActor.set(s.actorId, a);
    }
    if (!a.job && s.job) a.job = s.job;
    a.totalDmg += s.dmg;
    a.totalRegen += s.regen;
    a.multiHitCount += s.multiHitCount;
    a.multiHitDamage += s.multiHitDamage;
    if (!s.isDot) {
      a.totalTimes += s.time;
      a.totalHits += s.time;
      for (const kind of HIT_KINDS) a['total' + kind[0].toUpperCase() + kind.slice(1)] += s[kind];
    }
  }
  const list = [...byActor.values()];
  for (const a of list) {
    a.contributionPct = baseTotal > 0 ? (a.totalDmg / baseTotal) * 100 : 0;
    for (const kind of HIT_KINDS) a[PCT_NAMES[kind]] = pct(a['total' + kind[0].toUpperCase() + kind.slice(1)], a.totalTimes);
    a.combatTime = combatTime;
  }
  list.sort((x, y) => y.totalDmg - x.totalDmg);
  return list;
}

// The kept skill entries of a reply and their totals; DOT hits count in no hit total.
function collectSkills(data, passes) {
  const skills = [];
  const totals = { dmg: 0, regen: 0, hits: 0, multiHitCount: 0, multiHitDamage: 0, multiHitHits: 0 };
  for (const kind of HIT_KINDS) totals[kind] = 0;
  for (const raw of Array.isArray(data.skills) ? data.skills : []) {
    if (!raw || typeof raw !== 'object' || !passes(raw)) continue;
    const s = skillEntry(raw);
    if (!(s.dmg > 0)) continue;
    totals.dmg += s.dmg;
    totals.regen += s.regen;
    if (!s.isDot) {
      totals.hits += s.time;
      for (const kind of HIT_KINDS) totals[kind] += s[kind];
      totals.multiHitCount += s.multiHitCount;
      totals.multiHitDamage += s.multiHitDamage;
      totals.multiHitHits += s.multiHitHits;
    }
    skills.push(s);
  }
  return { skills, totals };
}

// The kept heal entries of a reply and their sums.
function collectHeals(data, passes) {
  const healSkills = [];
  const sums = { totalHeal: 0, healTicks: 0, healHotTicks: 0 };
  for (const raw of Array.isArray(data.healSkills) ? data.healSkills : []) {
    if (!raw || typeof raw !== 'object' || Array.isArray(raw) || !passes(raw)) continue;
    const h = healEntry(raw);
    if (!(h.dmg > 0)) continue;
    sums.totalHeal += h.dmg;
    sums.healTicks += h.time;
    if (h.isDot) sums.healHotTicks += h.time;
    healSkills.push(h);
  }
  return { healSkills, ...sums, healSkillCount: healSkills.length };
}

// The largest entries first when a limit is asked for; the totals still cover every entry.
function limitSkills(skills, maxSkills) {
  const limit = Number(maxSkills);
  if (!isFiniteNumber(maxSkills) || !(limit > 0) || skills.length <= limit) return skills;
  return skills
    .slice()
    .sort((a, b) => b.dmg - a.dmg)
    .slice(0, limit);
}

// A rate: whole numbers below a thousand, abbreviated above.
function perSecondText(value) {
  return formatAbbreviatedNumber(Math.abs(value) < 1000 ? Math.round(value) : value);
}

// The model of one reply. `env.filter` is the actor list the page applies itself (null: none);
// `env.clockText` the battle clock's text for a reply without a battle time.
export function buildDetailsModel(reply, row, options, env) {
  const o = options || {};
  const e = env || {};
  const data = parseReply(reply);
  const filter = Array.isArray(e.filter) && e.filter.length > 0 ? e.filter.map(Number) : null;
  const passes = (raw) => {
    if (!filter) return true;
    const id = numericActorId(raw);
    return id !== null && filter.includes(id);
  };
  const collected = collectSkills(data, passes);
  const totals = collected.totals;
  const skills = limitSkills(collected.skills, o.maxSkills);

  // The share is of the target's total in the same reply as the skills: a total the caller
  // read earlier (the details context's, fetched a refresh before) lags the skills while the
  // fight goes on. The caller's total counts only for a reply without one.
  const replyTotal = isFiniteNumber(data.totalTargetDamage) && data.totalTargetDamage > 0 ? data.totalTargetDamage : null;
  const baseTotal = replyTotal !== null ? replyTotal : o.totalTargetDamage;
  const hasBase = isFiniteNumber(baseTotal) && baseTotal > 0;
  let contributionPct;
  if (hasBase) contributionPct = (totals.dmg / baseTotal) * 100;
  else contributionPct = row && isFiniteNumber(row.damageContribution) ? row.damageContribution : NaN;
  const combatTime = isFiniteNumber(data.battleTime) ? formatBattleTime(data.battleTime) : toText(e.clockText || '00:00');
  const battleTimeMs = isFiniteNumber(data.battleTime) ? data.battleTime : 0;
  const heals = collectHeals(data, passes);

  const model = {
    skills,
    totalDmg: totals.dmg,
    totalHits: totals.hits,
    multiHitCount: totals.multiHitCount,
    multiHitDamage: totals.multiHitDamage,
    multiHitPct: pct(totals.multiHitHits, totals.hits),
    totalRegen: totals.regen,
    contributionPct,
    // What contributionPct is a share of (0: none); merged models add these up.
    targetTotalDamage: hasBase ? baseTotal : 0,
    combatTime,
    battleTimeMs,
    maxHp: isFiniteNumber(data.maxHp) ? data.maxHp : 0,
    ...heals,
    healPerSecText: battleTimeMs > 0 ? perSecondText((heals.totalHeal / battleTimeMs) * 1000) : '-',
    perActorStats: perActorStats(skills, hasBase ? baseTotal : 0, combatTime),
    showCombinedTotals: !Array.isArray(o.attackerIds),
    showSkillIcons: !!o.showSkillIcons,
    pingHistory: Array.isArray(data.pingHistory) ? data.pingHistory.filter((p) => p && typeof p === 'object') : [],
  };
  for (const kind of HIT_KINDS) model[PCT_NAMES[kind]] = pct(totals[kind], totals.hits);
  return model;
}
