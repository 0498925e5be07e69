// The details view's party bars: one per actor (at most eight) and "All".
import { toText, numberFrom, hasCjkLetter } from '../lib/text.js';
import { t } from '../lib/translate.js';
import { element } from '../lib/dom.js';
import { formatCompactDamage } from '../lib/formats.js';
import { classColor, hasClassIcon, classIconUrl } from '../lib/classes.js';
import { crownBadge } from '../lib/crown.js';
import { actorJob, actorName, contextActor } from './actors.js';

const MAX_BARS = 8;

function add(sums, id, amount) {
  if (id > 0) sums.set(id, (sums.get(id) || 0) + numberFrom(amount));
}

// Heal mode: the heal entries per actor of the all-actors model.
function healSums(v, details) {
  const sums = new Map();
  const source = v.s.lastUnfilteredDetails || details;
  for (const h of (source && source.healSkills) || []) add(sums, Number(h.actorId), h.dmg);
  return { sums, battle: numberFrom(source && source.battleTimeMs) };
}

// Damage mode: each actor's damage over the chosen target, or every target.
function damageSums(v) {
  const s = v.s;
  const sums = new Map();
  let battle = 0;
  const chosen = s.targetId === null ? null : s.targets.find((x) => Number(x.targetId) === Number(s.targetId));
  const targets = chosen ? [chosen] : s.targets.filter((x) => Number(x.targetId) > 0);
  for (const target of targets) {
    if (!(Number(target.targetId) > 0)) continue;
    battle = Math.max(battle, numberFrom(target.battleTime));
    const damage = target.actorDamage && typeof target.actorDamage === 'object' ? target.actorDamage : {};
    for (const [key, value] of Object.entries(damage)) add(sums, Number(key), value);
  }
  return { sums, battle };
}

function buildPartyBarStats(v, details) {
  const heal = v.s.detailsMode === 'heal';
  let { sums, battle } = heal ? healSums(v, details) : damageSums(v);
  if (sums.size === 0 && details) {
    for (const a of details.perActorStats || []) sums.set(Number(a.actorId), numberFrom(a.totalDmg));
    battle = numberFrom(details.battleTimeMs);
  } else if (heal) {
    // The party of damage mode stays, those who healed nothing at 0, so anyone can be picked.
    for (const id of damageSums(v).sums.keys()) if (!sums.has(id)) sums.set(id, 0);
  }
  // The picked actors keep their bars while they healed nothing: the bar shows the filter.
  if (heal && v.s.filter) {
    for (const id of v.s.filter) if (id > 0 && !sums.has(id)) sums.set(id, 0);
  }
  const all = [...sums.values()].reduce((x, y) => x + y, 0);
  const entries = [...sums.entries()].map(([actorId, total]) => ({ actorId, job: actorJob(v, actorId), total, share: all > 0 ? (total / all) * 100 : 0 }));
  entries.sort((a, b) => b.total - a.total);
  return { entries, battle };
}

function allBar(v) {
  const bar = element('div', 'detailsPartyBar isAll');
  const fill = element('div', 'detailsPartyFill');
  fill.style.transform = 'scaleX(1)';
  bar.append(fill, element('span', 'detailsPartyName', t('details.all', 'All')));
  bar.classList.toggle('isSelected', !v.s.filter);
  bar.addEventListener('click', () => v.selectActor(null));
  return bar;
}

function classIcon(job) {
  const icon = element('img', 'detailsPartyClassIcon');
  icon.alt = '';
  if (hasClassIcon(job)) icon.src = classIconUrl(job);
  else icon.hidden = true;
  icon.addEventListener('error', () => {
    icon.hidden = true;
  });
  return icon;
}

function actorBar(v, entry, top, battle) {
  const bar = element('div', 'detailsPartyBar');
  bar.dataset.actorId = String(entry.actorId);
  const fill = element('div', 'detailsPartyFill');
  fill.style.transform = 'scaleX(' + Math.min(1, Math.max(0, entry.total / top)) + ')';
  const color = classColor(entry.job);
  if (color) fill.style.background = color;
  const actor = contextActor(v, entry.actorId);
  const name = actor && toText(actor.nickname) ? toText(actor.nickname) : actorName(v, entry.actorId);
  const nameEl = element('span', 'detailsPartyName', name);
  if (color) nameEl.style.color = color;
  if (hasCjkLetter(name)) nameEl.classList.add('isCjk');
  const supporter = !!(actor && actor.isSupporter === true);
  if (supporter) nameEl.classList.add('isSupporter');
  const perSec = battle > 0 ? formatCompactDamage((entry.total / battle) * 1000) + t('meter.dpsSuffix', '/s') : '-';
  bar.append(fill, classIcon(entry.job), nameEl);
  if (supporter) bar.append(crownBadge());
  bar.append(
    element('span', 'detailsPartyDps', perSec),
    element('span', 'detailsPartyTotal', formatCompactDamage(entry.total)),
    element('span', 'detailsPartyShare', entry.share.toFixed(1) + '%'),
  );
  bar.classList.toggle('isSelected', !!(v.s.filter && v.s.filter.includes(entry.actorId)));
  bar.addEventListener('click', () => v.selectActor(entry.actorId));
  return bar;
}

export function renderPartyBars(v, details) {
  const partyEl = v.els.party;
  if (!partyEl) return;
  partyEl.replaceChildren();
  const { entries, battle } = buildPartyBarStats(v, details);
  if (entries.length === 0) return;
  partyEl.appendChild(allBar(v));
  const top = Math.max(1, ...entries.map((e) => e.total));
  for (const entry of entries.slice(0, MAX_BARS)) partyEl.appendChild(actorBar(v, entry, top, battle));
}
