// The details view's fetches: one model per chosen target, merged when there are several, and
// for an actor filter the all-actors model beside it.
import { numberFrom } from '../lib/text.js';
import { buildCombinedDetails } from './combined.js';

// targets: null for the meter's current target, else the context targets to ask for.
async function fetchFor(v, row, filter, targets) {
  const icons = !filter;
  if (targets === null) return v.getDetails(row, { attackerIds: filter, showSkillIcons: icons });
  if (targets.length === 1) {
    const only = targets[0];
    const total = only.totalDamage === undefined ? null : numberFrom(only.totalDamage);
    return v.getDetails(row, { targetId: only.targetId, attackerIds: filter, totalTargetDamage: total, showSkillIcons: icons });
  }
  const parts = await Promise.all(
    targets.map((target) => v.getDetails(row, { targetId: target.targetId, attackerIds: filter, totalTargetDamage: numberFrom(target.totalDamage), showSkillIcons: icons })),
  );
  return buildCombinedDetails(parts, v.s.actors, filter);
}

// The targets to fetch: all positive ones the filtered actors damaged, or the chosen one.
function chosenTargets(v, positive) {
  const s = v.s;
  const filter = s.filter;
  if (s.targetId === null) {
    const selectable = positive.filter((x) => !filter || filter.some((id) => numberFrom(x.actorDamage && x.actorDamage[String(id)]) > 0));
    return selectable.length ? selectable : null;
  }
  const one = s.targets.find((x) => Number(x.targetId) === Number(s.targetId));
  return [one || { targetId: s.targetId, totalDamage: undefined }];
}

// Fetches and renders; a call whose generation (gen) is no longer current renders nothing,
// and gen null always renders.
export async function refreshDetailsView(v, gen) {
  const s = v.s;
  const row = s.lastRow || { id: null, job: '', name: '' };
  const stale = () => gen !== null && gen !== s.openSeq;
  if (!s.context) {
    const only = await v.getDetails(row, { attackerIds: s.filter, showSkillIcons: !s.filter });
    if (!stale()) v.render(only, row);
    return;
  }
  const filter = s.filter;
  const positive = s.targets.filter((x) => Number(x.targetId) > 0);
  const choice = chosenTargets(v, positive);
  const unfilteredTargets = s.targetId === null ? (positive.length ? positive : null) : choice;
  const unfiltered = filter ? fetchFor(v, row, null, unfilteredTargets).catch(() => null) : Promise.resolve(null);
  const [details, all] = await Promise.all([fetchFor(v, row, filter, choice), unfiltered]);
  if (stale()) return;
  if (all && Array.isArray(all.skills) && all.skills.length > 0) s.lastUnfilteredDetails = all;
  v.render(details, row);
}
