// A saved fight as the details view shows it: one synthetic target over the stored reply.
import { toText, numberFrom } from '../lib/text.js';

// The context of a record: its target with each actor's damage summed from the stored rows.
export function historyContext(r) {
  const actors = (Array.isArray(r.actors) ? r.actors : []).filter((a) => a && Number(a.actorId) > 0);
  const stored = r.details && typeof r.details === 'object' ? r.details : {};
  const actorDamage = {};
  for (const skill of Array.isArray(stored.skills) ? stored.skills : []) {
    const id = Number(skill && skill.actorId);
    if (id > 0) actorDamage[String(id)] = (actorDamage[String(id)] || 0) + numberFrom(String(skill.dmg).replace(/,/g, ''));
  }
  const target = {
    targetId: r.targetId,
    targetName: r.bossName,
    totalDamage: r.totalDamage,
    battleTime: r.durationMs,
    lastDamageTime: numberFrom(r.startTimeMs) + numberFrom(r.durationMs),
    actorDamage,
  };
  return { context: { currentTargetId: r.targetId, targets: [target], actors }, stored };
}

export function historyTitleData(s, r) {
  s.fightStartMs = numberFrom(r.startTimeMs);
  s.fightBossName = toText(r.bossName) || (Number(r.targetId) > 0 ? 'Mob #' + r.targetId : '');
  s.fightDungeonId = numberFrom(r.dungeonId);
}
