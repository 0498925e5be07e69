// The meter's hover tooltip: the top five skills of the row under the pointer, asked of the
// details model once per hovered row. Answers can come late and out of order; only the latest
// one for the row still hovered is drawn.
import { toText } from '../lib/text.js';
import { t } from '../lib/translate.js';
import { element } from '../lib/dom.js';
import { formatPlain } from '../lib/formats.js';
import { classColor, hasClassIcon, classIconUrl } from '../lib/classes.js';
import { tooltipLeft } from '../lib/tooltipPlace.js';
import { skillIcons, PLACEHOLDER_IMAGE } from '../icons/iconAccess.js';

const TOOLTIP_SKILLS = 5;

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

// What the tooltip shows of a row: a new snapshot that changes any of it asks for the skills
// again, so that the list belongs to the figures above it.
function figuresOf(row) {
  return [row.name, row.job, row.dps, row.totalDamage, !!row.isSupporter].join('\n');
}

export class HoverTooltip {
  constructor(app) {
    this.app = app;
    this.tooltip = null;
    // cache: row id → { figures, skills } of the last answer; asked: the figures of the hovered
    // row the skills shown or asked for belong to; point: where the pointer was last reported
    // over a row.
    this.hover = { rowId: null, pinnedRowId: null, clickedRowId: null, cache: new Map(), requests: new Map(), inFlight: new Set(), asked: null, point: null };
  }

  // The row as the meter shows it now, or null when it shows no such row.
  currentRow(id) {
    const ui = this.app.meter && this.app.meter.meterUI;
    return ui && typeof ui.getRowById === 'function' ? ui.getRowById(id) : null;
  }

  isShowing() {
    return !!(this.tooltip && this.tooltip.classList.contains('isVisible'));
  }

  create() {
    const container = document.querySelector('.container');
    if (!container) return;
    const tooltip = element('div', 'hoverDetailsTooltip');
    tooltip.setAttribute('aria-hidden', 'true');
    container.appendChild(tooltip);
    this.tooltip = tooltip;
    // Another window taking the focus (the details window a click opened) may leave the
    // pointer's leave unreported.
    window.addEventListener('blur', () => {
      this.hover.rowId = null;
      this.hideHoverTooltip();
    });
  }

  isDetailsPanelOpenHere() {
    const details = this.app.detailsUI;
    return !!(details && typeof details.isOpen === 'function' && details.isOpen());
  }

  isRowPinnedHere() {
    return this.hover.pinnedRowId !== null && this.isDetailsPanelOpenHere();
  }

  openHoverDetailsRow(row, event) {
    if (event && Number.isFinite(event.clientX) && Number.isFinite(event.clientY)) this.hover.point = { x: event.clientX, y: event.clientY };
    if (!row || this.isRowPinnedHere() || !(Number(row.id) > 0)) return;
    // A clicked row has its details open elsewhere: no tooltip until the pointer comes back.
    if (this.hover.clickedRowId === row.id) return;
    const same = this.hover.rowId === row.id;
    this.hover.rowId = row.id;
    // Hovering never opens or closes the details panel.
    if (this.isDetailsPanelOpenHere()) return;
    if (same && this.isShowing()) return;
    this.applyHoverTooltip(row, { forceRefresh: !same });
  }

  // The tooltip for a row, from the row as the meter shows it now: its skills from the cache
  // when they were asked for the same figures, asked for anew when refreshing or when not.
  applyHoverTooltip(row, opts) {
    const refresh = !!(opts && opts.forceRefresh);
    const id = row.id;
    const list = this.app.meter.elements.list;
    const rowElement = list ? [...list.querySelectorAll('.item')].find((el) => el.dataset.rowId === String(id)) : null;
    if (!rowElement) return;
    const shown = this.currentRow(id) || row;
    const cached = this.hover.cache.get(id);
    const fresh = cached && cached.figures === figuresOf(shown) ? cached.skills : null;
    this.hover.asked = figuresOf(shown);
    this.drawHoverTooltip(shown, fresh);
    if (fresh && !refresh) return;
    if (!refresh && this.hover.inFlight.has(id)) return;
    this.requestSkills(shown);
  }

  // The meter drew its rows. Rows that moved under a still pointer hand the tooltip to the row
  // now under it. A hovered row whose figures changed has its skills asked for again; the
  // answer is drawn with those figures, so the list and the figures above it always come from
  // one snapshot (the tooltip shows the last such pair until then).
  onRowsDrawn(reordered) {
    const hover = this.hover;
    if (hover.rowId === null || !this.isShowing()) return;
    if (reordered && hover.point) {
      const at = document.elementFromPoint(hover.point.x, hover.point.y);
      const item = at && at.closest('.list .item');
      const under = item ? this.currentRow(item.dataset.rowId) : null;
      if (!under) {
        this.onLeaveHoverRow(this.currentRow(hover.rowId));
        return;
      }
      if (String(under.id) !== String(hover.rowId)) {
        this.openHoverDetailsRow(under);
        return;
      }
    }
    const row = this.currentRow(hover.rowId);
    if (row && figuresOf(row) !== hover.asked) this.requestSkills(row);
  }

  requestSkills(row) {
    const id = row.id;
    const hover = this.hover;
    const figures = figuresOf(row);
    hover.asked = figures;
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
          hover.cache.set(id, { figures, skills });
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
    tooltip.style.left = tooltipLeft(this.app.meter.elements.meter) + 'px';
    tooltip.style.top = '0px';
    tooltip.classList.add('isVisible');
  }

  onLeaveHoverRow(row) {
    if (row && this.hover.clickedRowId === row.id) this.hover.clickedRowId = null;
    this.hover.rowId = null;
    requestAnimationFrame(() => {
      if (this.hover.rowId === null) this.hideHoverTooltip();
    });
  }

  // A click on a row: its details take over from the tooltip.
  hideAfterClick(row) {
    this.hover.clickedRowId = row ? row.id : null;
    this.hover.rowId = null;
    this.hideHoverTooltip();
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
    this.hover.clickedRowId = null;
    this.hideHoverTooltip();
  }
}
