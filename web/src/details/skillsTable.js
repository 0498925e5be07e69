// The details view's skills table: one reusable row view per displayed skill, the DOT fold,
// the name column's measured width and the sort header.
import { toText } from '../lib/text.js';
import { t } from '../lib/translate.js';
import { element } from '../lib/dom.js';
import { formatCompactDamage } from '../lib/formats.js';
import { classColor } from '../lib/classes.js';
import { skillIcons, PLACEHOLDER_IMAGE } from '../icons/iconAccess.js';
import { COLUMNS, groupRows, dotSuffix, foldDots, compareSkillSort, percentBase, cellTexts } from './skillRows.js';
import { actorJob } from './actors.js';

const DEFAULT_ICON_PX = 36;
const BULLET = '\u2022 ';

function iconPx(v) {
  const value = parseFloat(v.panel.style.getPropertyValue('--details-skill-icon-size'));
  return Number.isFinite(value) && value > 0 ? value : DEFAULT_ICON_PX;
}

// The widest name in bold at the list's font size, plus the icon, its margin, the fold arrow
// and padding; null when nothing can be measured.
function measureNames(v, names) {
  const skillsEl = v.els.skills;
  if (!skillsEl || names.length === 0) return null;
  const style = getComputedStyle(skillsEl);
  const size = parseFloat(style.fontSize) * 0.875 * 0.92;
  if (!v.measureCanvas) v.measureCanvas = document.createElement('canvas');
  const ctx = v.measureCanvas.getContext('2d');
  if (!ctx) return null;
  ctx.font = 'bold ' + size + 'px ' + style.fontFamily;
  let widest = 0;
  for (const name of names) widest = Math.max(widest, ctx.measureText(name).width);
  return Math.ceil(iconPx(v) + 6 + 14 + widest + 4);
}

export function updateGridColumns(v) {
  const { table: tableEl, skills: skillsEl } = v.els;
  if (!tableEl) return;
  const visible = COLUMNS.filter((c) => !v.panel.classList.contains('hide-col-' + c.key));
  const tracks = visible.map((c) => (c.key === 'name' && v.s.nameColumnPx !== null ? v.s.nameColumnPx + 'px' : c.track));
  tableEl.style.setProperty('--skill-grid-cols', tracks.join(' '));
  if (skillsEl) tableEl.style.setProperty('--scrollbar-w', Math.max(0, skillsEl.offsetWidth - skillsEl.clientWidth) + 'px');
}

function markSortHeader(v) {
  const headerEl = v.els.header;
  if (!headerEl) return;
  for (const cell of headerEl.querySelectorAll('[data-sort-key]')) {
    const on = cell.dataset.sortKey === v.s.skillSortKey;
    cell.classList.toggle('isSorted', on);
    if (on) cell.setAttribute('data-sort-dir', v.s.skillSortDir);
    else cell.removeAttribute('data-sort-dir');
  }
}

function skillIconImage() {
  const icon = element('img', 'skillIcon isPlaceholder');
  icon.alt = '';
  icon.src = PLACEHOLDER_IMAGE;
  icon.addEventListener('error', () => {
    const icons = skillIcons();
    if (icons) icons.handleImgError(icon);
    else icon.hidden = true;
  });
  return icon;
}

function makeRowView(v) {
  const root = element('div', 'skillRow');
  const fill = element('div', 'skillFill');
  const cells = {};
  root.appendChild(fill);
  for (const column of COLUMNS) {
    cells[column.key] = element('div', 'skillCell col-' + column.key);
    root.appendChild(cells[column.key]);
  }
  const icon = skillIconImage();
  const arrow = element('span', 'skillFoldArrow', '\u25bc');
  const spacer = element('span', 'skillSubSpacer');
  const name = element('span', 'skillName');
  const specs = element('span', 'skillSpecs');
  for (let i = 0; i < 5; i += 1) specs.appendChild(element('span', 'specDot'));
  cells.name.append(icon, arrow, spacer, name, specs);
  const view = { root, fill, cells, icon, arrow, spacer, name, specs, entry: null };
  // A parent with a folded DOT row opens or closes it.
  root.addEventListener('click', () => {
    if (!view.entry || !view.entry.dot || view.isSub) return;
    const key = String(view.entry.row.name);
    if (v.expandedDotParents.has(key)) v.expandedDotParents.delete(key);
    else v.expandedDotParents.add(key);
    renderSkills(v, v.s.lastDetails);
  });
  return view;
}

function paintName(v, view, row) {
  const icons = skillIcons();
  const job = row.job || actorJob(v, row.actorId);
  const gem = icons ? icons.getTheostoneNameColor(row) : '';
  view.name.style.color = gem || classColor(job) || '';
  if (icons) icons.applyIconToImage(view.icon, { code: row.code, job, isDot: row.isDot });
  else view.icon.hidden = true;
  const specs = Array.isArray(row.specs) ? row.specs : null;
  view.specs.hidden = !(specs && specs.some(Boolean));
  [...view.specs.children].forEach((dot, i) => dot.classList.toggle('isActive', !!(specs && specs[i])));
}

function fillRowView(v, view, line, texts) {
  const { row, entry, sub, folded } = line;
  view.entry = entry;
  view.isSub = sub;
  view.root.hidden = false;
  view.root.classList.toggle('isDotSub', sub);
  view.root.classList.toggle('hasDot', !sub && !!entry.dot);
  view.root.classList.toggle('isFolded', !sub && !!entry.dot && folded);
  view.root.dataset.skillName = toText(row.name);
  view.fill.style.transform = 'scaleX(' + texts.fill + ')';
  view.arrow.hidden = sub || !entry.dot;
  view.spacer.hidden = !sub;
  view.name.textContent = sub ? BULLET + toText(row.name) : toText(row.name);
  paintName(v, view, row);
  for (const column of COLUMNS) {
    if (column.key !== 'name') view.cells[column.key].textContent = texts[column.key];
  }
}

function displayEntries(v, details) {
  const s = v.s;
  const rows = details ? (s.detailsMode === 'heal' ? details.healSkills : details.skills) || [] : [];
  const entries = foldDots(groupRows(rows), dotSuffix(t('skills.dot', '{name} - DOT')));
  entries.sort((a, b) => compareSkillSort(a, b, s.skillSortKey, s.skillSortDir));
  return entries;
}

// A parent line per entry; an unfolded DOT gets a line of its own under its parent.
function displayLines(v, entries) {
  const lines = [];
  for (const entry of entries) {
    const expanded = !!entry.dot && v.expandedDotParents.has(String(entry.row.name));
    lines.push({ row: entry.row, entry, sub: false, folded: !expanded, cover: entry.dot && !expanded ? entry.dot : null });
    if (entry.dot && expanded) lines.push({ row: entry.dot, entry, sub: true, folded: false, cover: null });
  }
  return lines;
}

export function renderSkills(v, details) {
  const skillsEl = v.els.skills;
  if (!skillsEl) return;
  const entries = displayEntries(v, details);
  const base = percentBase(entries, details, v.s.detailsMode);
  const lines = displayLines(v, entries);
  lines.forEach((line, i) => {
    if (!v.rowViews[i]) {
      v.rowViews[i] = makeRowView(v);
      skillsEl.appendChild(v.rowViews[i].root);
    }
    fillRowView(v, v.rowViews[i], line, cellTexts(line.row, base, formatCompactDamage, line.cover));
  });
  for (let i = lines.length; i < v.rowViews.length; i += 1) v.rowViews[i].root.hidden = true;
  const width = measureNames(
    v,
    lines.map((l) => (l.sub ? BULLET : '') + toText(l.row.name)),
  );
  if (width !== null) v.s.nameColumnPx = width;
  updateGridColumns(v);
  markSortHeader(v);
}

// A header cell with a sort key: the same key flips the direction; another sorts ascending by
// name and descending by anything else.
export function bindSortHeader(v, rerender) {
  const headerEl = v.els.header;
  if (!headerEl) return;
  for (const cell of headerEl.querySelectorAll('[data-sort-key]')) {
    cell.addEventListener('click', () => {
      const s = v.s;
      const key = cell.dataset.sortKey;
      if (key === s.skillSortKey) s.skillSortDir = s.skillSortDir === 'asc' ? 'desc' : 'asc';
      else {
        s.skillSortKey = key;
        s.skillSortDir = key === 'name' ? 'asc' : 'desc';
      }
      markSortHeader(v);
      rerender();
    });
  }
}
