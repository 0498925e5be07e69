// The details view's stats block: twelve slots, six of them in heal mode.
import { toText } from '../lib/text.js';
import { t } from '../lib/translate.js';
import { element } from '../lib/dom.js';
import { formatCompactDamage, formatPercent } from '../lib/formats.js';
import { classColor } from '../lib/classes.js';
import { actorJob } from './actors.js';

// Label key, fallback, model field, format.
const STATUS = [
  ['details.stats.totalDamage', 'Total Damage', 'totalDmg', 'compact'],
  ['details.stats.contribution', 'Contribution', 'contributionPct', 'percent'],
  ['details.stats.combatTime', 'Combat Time', 'combatTime', 'text'],
  ['details.skills.hits', 'Hits', 'totalHits', 'count'],
  ['details.stats.multiHitHits', 'Multi-Hits', 'multiHitPct', 'percent'],
  ['details.stats.multiHitDamage', 'Multi-Hit Damage', 'multiHitDamage', 'compact'],
  ['details.stats.critRate', 'Crit Rate', 'totalCritPct', 'percent'],
  ['details.stats.perfectRate', 'Perfect Rate', 'totalPerfectPct', 'percent'],
  ['details.stats.doubleRate', 'Double Rate', 'totalDoublePct', 'percent'],
  ['details.stats.parryRate', 'Parry Rate', 'totalParryPct', 'percent'],
  ['details.stats.powershardRate', 'P.Shard Rate', 'totalPowershardPct', 'percent'],
  ['details.stats.regen', 'Regen', 'totalRegen', 'compact'],
];
const HEAL_STATUS = [
  ['details.stats.totalHealing', 'Total Healing', 'totalHeal', 'compact'],
  ['details.stats.hps', 'HPS', 'healPerSecText', 'text'],
  ['details.stats.combatTime', 'Combat Time', 'combatTime', 'text'],
  ['details.stats.healTicks', 'Heal Ticks', 'healTicks', 'count'],
  ['details.stats.hotTicks', 'HoT Ticks', 'healHotTicks', 'count'],
  ['details.stats.healSkills', 'Skills', 'healSkillCount', 'count'],
];

function ensureStatSlots(v) {
  const statsEl = v.els.stats;
  if (!statsEl || v.statSlots.length) return;
  for (let i = 0; i < STATUS.length; i += 1) {
    const slot = element('div', 'detailsStat');
    const label = element('div', 'detailsStatLabel');
    const value = element('div', 'detailsStatValue', '-');
    slot.append(label, value);
    statsEl.appendChild(slot);
    v.statSlots.push({ slot, label, value });
  }
}

function statText(v, model, field, kind) {
  if (!model) return '-';
  const value = model[field];
  if (kind === 'text') return toText(value) || '-';
  if (typeof value !== 'number' || Number.isNaN(value)) return '-';
  if (kind === 'percent') return formatPercent(value);
  if (kind === 'count') return v.count(value);
  return formatCompactDamage(value);
}

// With an actor filter every value reads the actor's figure, " / " and the all-actors figure.
export function renderStats(v, details) {
  const s = v.s;
  ensureStatSlots(v);
  const heal = s.detailsMode === 'heal';
  const list = heal ? HEAL_STATUS : STATUS;
  const split = !heal && s.filter && s.lastUnfilteredDetails && s.lastUnfilteredDetails !== details;
  const color = split && s.filter.length === 1 ? classColor(actorJob(v, s.filter[0])) : '';
  v.statSlots.forEach((view, i) => {
    const spec = list[i];
    view.slot.hidden = !spec;
    if (!spec) return;
    const [key, fallback, field, kind] = spec;
    view.label.textContent = t(key, fallback);
    view.value.replaceChildren();
    if (!split) {
      view.value.textContent = statText(v, details, field, kind);
      return;
    }
    const mine = element('span', 'detailsStatMine', statText(v, details, field, kind));
    if (color) mine.style.color = color;
    view.value.append(mine, element('span', 'detailsStatSep', ' / '), element('span', 'detailsStatAll', statText(v, s.lastUnfilteredDetails, field, kind)));
  });
}

// "-" in every value and no skill row, until the figures arrive.
export function clearValues(v) {
  ensureStatSlots(v);
  for (const view of v.statSlots) view.value.textContent = '-';
  for (const view of v.rowViews) view.root.hidden = true;
}

export function showEveryStatSlot(v) {
  for (const view of v.statSlots) view.slot.hidden = false;
}
