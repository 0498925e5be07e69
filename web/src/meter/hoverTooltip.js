// The meter's hover tooltip: the top five skills of the row under the pointer, asked of the
// details model once per hovered row. Answers can come late and out of order; only the latest
// one for the row still hovered is drawn.
import { toText } from '../lib/text.js';
import { t } from '../lib/translate.js';
import { element } from '../lib/dom.js';
import { formatPlain } from '../lib/formats.js';
import { classColor, hasClassIcon, classIconUrl } from '../lib/classes.js';
import { skillIcons, PLACEHOLDER_IMAGE } from '../icons/iconAccess.js';

const TOOLTIP_SKILLS = 5;
const TOOLTIP_LEFT_PX = 372;

function plainNumber(value) {
  const n = Number(value);
  return formatPlain(Number.isFinite(n) ? n : 0);
}

// Every name goes in as text, never as markup: names come from other players.
function tooltipHeader(row) {
  const header = element('div', 'hoverTooltipHeader');
  const job = toText(row.job);
  if (hasClassIcon(job)) {
    const icon = element('img', 'hoverTooltipClassIcon');
    icon.alt = '';
    icon.addEventListener('error', () => {
      icon.hidden = true;
    });
    icon.src = classIconUrl(job);
    header.appendChild(icon);
  }
  const name = element('span', 'hoverTooltipName', toText(row.name));
  if (row.isSupporter) {
    const supporter = element('span', 'isSupporter');
    supporter.appendChild(name);
    header.appendChild(supporter);
  } else {
    header.appendChild(name);
  }
  return header;
}

function tooltipStats(row) {
  const stats = element('div', 'hoverTooltipStats');
  stats.append(
    element('span', 'hoverTooltipStat', t('header.display.dps', 'DPS') + ': ' + plainNumber(row.dps) + t('meter.dpsSuffix', '/s')),
    element('span', 'hoverTooltipStat', t('details.stats.totalDamage', 'Total Damage') + ': ' + plainNumber(row.totalDamage)),
  );
  return stats;
}

function skillIcon(skill) {
  const icons = skillIcons();
  const img = element('img', 'hoverTooltipSkillIcon isPlaceholder');
  img.alt = '';
  img.src = PLACEHOLDER_IMAGE;
  img.addEventListener('error', () => {
    if (icons) icons.handleImgError(img);
    else img.hidden = true;
  });
  if (!icons) {
    // Nothing would ever fill the placeholder.
    img.hidden = true;
    return img;
  }
  try {
    icons.applyIconToImage(img, skill);
  } catch (_) {
    /* the placeholder stays */
  }
  return img;
}

function skillLine(skill, at, rowJob) {
  const icons = skillIcons();
  const line = element('div', 'hoverTooltipSkill');
  const name = element('span', 'hoverTooltipSkillName', toText(skill.name));
  const gem = icons ? icons.getTheostoneNameColor(skill) : '';
  const color = gem || classColor(skill.job) || classColor(rowJob);
  if (color) name.style.color = color;
  line.append(element('span', 'hoverTooltipSkillRank', at + 1 + '.'), skillIcon(skill), name, element('span', 'hoverTooltipSkillDmg', plainNumber(skill.dmg)));
  return line;
}

function tooltipSkills(row, skills) {
  const body = element('div', 'hoverTooltipSkills');
  if (!skills || skills.length === 0) {
    body.appendChild(element('div', 'hoverTooltipLoading', t('details.refresh.loading', 'Loading...')));
    return body;
  }
  skills.slice(0, TOOLTIP_SKILLS).forEach((skill, at) => body.appendChild(skillLine(skill, at, toText(row.job))));
  return body;
}

export class HoverTooltip {
  constructor(app) {
    this.app = app;
    this.tooltip = null;
    this.hover = { rowId: null, pinnedRowId: null, cache: new Map(), requests: new Map(), inFlight: new Set() };
  }

  create() {
    const container = document.querySelector('.container');
    if (!container) return;
    const tooltip = element('div', 'hoverDetailsTooltip');
    tooltip.setAttribute('aria-hidden', 'true');
    container.appendChild(tooltip);
    this.tooltip = tooltip;
  }

  isDetailsPanelOpenHere() {
    const details = this.app.detailsUI;
    return !!(details && typeof details.isOpen === 'function' && details.isOpen());
  }

  isRowPinnedHere() {
    return this.hover.pinnedRowId !== null && this.isDetailsPanelOpenHere();
  }

  openHoverDetailsRow(row, event) {
    void event;
    if (!row || this.isRowPinnedHere() || !(Number(row.id) > 0)) return;
    const same = this.hover.rowId === row.id;
    this.hover.rowId = row.id;
    // Hovering never opens or closes the details panel.
    if (this.isDetailsPanelOpenHere()) return;
    if (same && this.tooltip && this.tooltip.classList.contains('isVisible')) return;
    this.applyHoverTooltip(row, { forceRefresh: !same });
  }

  applyHoverTooltip(row, opts) {
    const refresh = !!(opts && opts.forceRefresh);
    const id = row.id;
    const list = this.app.meter.elements.list;
    const rowElement = list ? [...list.querySelectorAll('.item')].find((el) => el.dataset.rowId === String(id)) : null;
    if (!rowElement) return;
    const cached = this.hover.cache.get(id);
    this.drawHoverTooltip(row, cached || null);
    if (cached && !refresh) return;
    if (!refresh && this.hover.inFlight.has(id)) return;
    this.requestSkills(row);
  }

  requestSkills(row) {
    const id = row.id;
    const hover = this.hover;
    const number = (hover.requests.get(id) || 0) + 1;
    hover.requests.set(id, number);
    hover.inFlight.add(id);
    const latest = () => hover.requests.get(id) === number && hover.rowId === id;
    Promise.resolve()
      .then(() => this.app.getDetails(row, { targetId: null, attackerIds: null, totalTargetDamage: null, showSkillIcons: false, maxSkills: TOOLTIP_SKILLS }))
      .then(
        (model) => {
          hover.inFlight.delete(id);
          if (!latest()) return;
          const skills = model && Array.isArray(model.skills) ? model.skills.slice(0, TOOLTIP_SKILLS) : [];
          hover.cache.set(id, skills);
          this.drawHoverTooltip(row, skills);
        },
        () => {
          hover.inFlight.delete(id);
          if (latest()) this.drawHoverTooltip(row, null);
        },
      );
  }

  drawHoverTooltip(row, skills) {
    const tooltip = this.tooltip;
    if (!tooltip) return;
    tooltip.replaceChildren(tooltipHeader(row), tooltipStats(row), tooltipSkills(row, skills));
    tooltip.style.left = TOOLTIP_LEFT_PX + 'px';
    tooltip.style.top = '0px';
    tooltip.classList.add('isVisible');
  }

  onLeaveHoverRow(row) {
    void row;
    this.hover.rowId = null;
    requestAnimationFrame(() => {
      if (this.hover.rowId === null) this.hideHoverTooltip();
    });
  }

  hideHoverTooltip() {
    const tooltip = this.tooltip;
    if (!tooltip) return;
    tooltip.classList.remove('isVisible');
    tooltip.replaceChildren();
  }

  clearTooltipCache() {
    this.hover.cache.clear();
  }

  unpinAndUnhover() {
    this.hover.pinnedRowId = null;
    this.hover.rowId = null;
    this.hideHoverTooltip();
  }
}
