// The per-target models of the all-targets view merged into one model.
import { numberFrom } from '../lib/text.js';
import { formatBattleTime } from '../lib/formats.js';
import { pct } from './model.js';

const HIT_KINDS = ['crit', 'parry', 'back', 'perfect', 'double', 'smite', 'powershard'];

// Damage and regen over all rows; hits and hit kinds over the direct hits; multi-hits over all.
function sumSkills(parts) {
  const skills = [];
  const sums = { dmg: 0, regen: 0, hits: 0, mhCount: 0, mhDamage: 0, mhHits: 0 };
  for (const kind of HIT_KINDS) sums[kind] = 0;
  for (const part of parts) {
    for (const s of part.skills || []) {
      skills.push(s);
      sums.dmg += numberFrom(s.dmg);
      sums.regen += numberFrom(s.regen);
      sums.mhCount += numberFrom(s.multiHitCount);
      sums.mhDamage += numberFrom(s.multiHitDamage);
      sums.mhHits += numberFrom(s.multiHitHits);
      if (!s.isDot) {
        sums.hits += numberFrom(s.time);
        for (const kind of HIT_KINDS) sums[kind] += numberFrom(s[kind]);
      }
    }
  }
  return { skills, sums };
}

function sumPerActor(parts) {
  const perActor = new Map();
  for (const part of parts) {
    for (const a of part.perActorStats || []) {
      const found = perActor.get(a.actorId);
      if (!found) {
        perActor.set(a.actorId, { ...a });
        continue;
      }
      for (const [key, value] of Object.entries(a)) {
        if (key !== 'actorId' && typeof value === 'number' && typeof found[key] === 'number') found[key] += value;
      }
      if (!found.job && a.job) found.job = a.job;
    }
  }
  return [...perActor.values()].sort((a, b) => b.totalDmg - a.totalDmg);
}

export function buildCombinedDetails(models, actors, filter) {
  const parts = models.filter(Boolean);
  const { skills, sums } = sumSkills(parts);
  const maxHp = parts.reduce((top, part) => Math.max(top, numberFrom(part.maxHp)), 0);
  const battle = parts.reduce((total, part) => total + numberFrom(part.battleTimeMs), 0);
  // The parts' own totals, each from the reply its skills came from.
  const targetTotal = parts.reduce((s, part) => s + numberFrom(part.targetTotalDamage), 0);
  const chosen = (actors || []).filter((a) => !filter || filter.includes(Number(a.actorId)));
  return {
    skills,
    healSkills: [],
    totalDmg: sums.dmg,
    totalHits: sums.hits,
    totalCritPct: pct(sums.crit, sums.hits),
    totalParryPct: pct(sums.parry, sums.hits),
    totalBackPct: pct(sums.back, sums.hits),
    totalPerfectPct: pct(sums.perfect, sums.hits),
    totalDoublePct: pct(sums.double, sums.hits),
    totalSmitePct: pct(sums.smite, sums.hits),
    totalPowershardPct: pct(sums.powershard, sums.hits),
    multiHitCount: sums.mhCount,
    multiHitDamage: sums.mhDamage,
    multiHitPct: pct(sums.mhHits, sums.hits),
    totalRegen: sums.regen,
    contributionPct: targetTotal > 0 ? (sums.dmg / targetTotal) * 100 : 0,
    targetTotalDamage: targetTotal,
    combatTime: formatBattleTime(battle),
    battleTimeMs: battle,
    maxHp,
    totalHeal: NaN,
    healTicks: NaN,
    healHotTicks: NaN,
    healSkillCount: NaN,
    healPerSecText: '-',
    totalPartyHeal: chosen.reduce((s, a) => s + numberFrom(a.partyHeal), 0),
    totalDamageReceived: chosen.reduce((s, a) => s + numberFrom(a.damageReceived), 0),
    perActorStats: sumPerActor(parts),
    showCombinedTotals: !filter,
    showSkillIcons: !filter,
    pingHistory: [],
  };
}
