// The details view's context: the targets and actors to choose from, the classes learnt from
// rows and details, and the actor filter.
import { toText, numberFrom } from '../lib/text.js';
import { npcName } from '../lib/translate.js';

export function learn(v, actorId, job) {
  const id = Number(actorId);
  if (id > 0 && job && job !== 'Unknown') v.detectedJobByActorId.set(id, String(job));
}

export function contextActor(v, id) {
  return v.s.actors.find((a) => Number(a.actorId) === Number(id)) || null;
}

export function actorJob(v, id, fallback) {
  const learnt = v.detectedJobByActorId.get(Number(id));
  if (learnt) return learnt;
  const actor = contextActor(v, id);
  return (actor && actor.job) || fallback || '';
}

// The context nickname when it is set and differs from the id, else "#" and the id.
export function actorName(v, id) {
  const actor = contextActor(v, id);
  const nick = actor ? toText(actor.nickname) : '';
  return nick && nick !== String(id) ? nick : '#' + id;
}

// The NPC name of the current language, else the target's name, else "Mob #" and its id.
export function targetLabel(target) {
  if (!target) return '';
  const id = Number(target.targetId);
  let name = toText(target.targetName).trim();
  if (id > 0) name = npcName(id, name).trim();
  return name || 'Mob #' + toText(target.targetId);
}

export function chosenTarget(v) {
  const s = v.s;
  if (s.targetId === null) return s.targets[0] || null;
  return s.targets.find((x) => Number(x.targetId) === Number(s.targetId)) || s.targets[0] || null;
}

// Takes a context; a missing one empties the choices only when asked to.
export function applyContext(v, context, emptyWhenMissing) {
  const s = v.s;
  if (!context || typeof context !== 'object') {
    if (emptyWhenMissing) {
      s.context = null;
      s.targets = [];
      s.actors = [];
    }
    return;
  }
  s.context = context;
  s.targets = Array.isArray(context.targets) ? context.targets.filter((x) => x && typeof x === 'object') : [];
  s.actors = Array.isArray(context.actors) ? context.actors.filter((x) => x && typeof x === 'object') : [];
  for (const a of s.actors) learn(v, a.actorId, a.job);
}

// Every context actor whose nickname equals the label becomes the filter, when there is one.
export function rederiveFilter(v) {
  const s = v.s;
  if (!s.filter || s.actors.length === 0) return;
  const label = toText(s.label).trim().toLowerCase();
  const matches = s.actors.filter((a) => toText(a.nickname).trim().toLowerCase() === label).map((a) => Number(a.actorId));
  if (matches.length > 0) s.filter = matches;
}

// The target choice of an open: all, the asked one, the context's current one, or the first.
export function initialTargetId(v, options) {
  const s = v.s;
  if (options.defaultTargetAll) return null;
  if (Number(options.defaultTargetId) > 0) return Number(options.defaultTargetId);
  if (s.context && Number(s.context.currentTargetId) > 0) return Number(s.context.currentTargetId);
  if (s.targets.length) return Number(s.targets[0].targetId);
  return null;
}

// What the title shows for a live open: the chosen (or first) target's start and name.
export function liveTitleData(v, row) {
  const s = v.s;
  const target = chosenTarget(v);
  if (target) {
    s.fightStartMs = Math.max(0, numberFrom(target.lastDamageTime) - numberFrom(target.battleTime));
    s.fightBossName = targetLabel(target);
  } else {
    s.fightStartMs = 0;
    s.fightBossName = row ? toText(row.name) : '';
  }
}
