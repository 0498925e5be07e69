// One meter row's view: built once per actor id, reused, and written part by part only where
// a value changed.
import { toText, hasCjkLetter } from '../lib/text.js';
import { format } from '../lib/translate.js';
import { formatCombatPower } from '../lib/formats.js';
import { hasClassIcon, classIconUrl } from '../lib/classes.js';
import { crownBadge } from '../lib/crown.js';
import { element } from '../lib/dom.js';

const HOVER_REPORT_MS = 100;
const RIPPLE_MS = 950;

export function metricNumber(metric) {
  const value = metric ? metric.value : 0;
  return typeof value === 'number' && Number.isFinite(value) ? value : 0;
}

// The last value written to each part, so that an unchanged value is not written again;
// `changed` tells whether a draw wrote anything.
function writer(view) {
  const w = {
    changed: false,
    text(key, target, text) {
      if (view.written[key] === text) return;
      view.written[key] = text;
      target.textContent = text;
      w.changed = true;
    },
    toggle(key, target, cls, on) {
      const flag = key + ':' + cls;
      if (view.written[flag] === on) return;
      view.written[flag] = on;
      target.classList.toggle(cls, on);
      w.changed = true;
    },
    set(key, value, apply) {
      if (view.written[key] === value) return;
      view.written[key] = value;
      apply(value);
      w.changed = true;
    },
  };
  return w;
}

function buildParts() {
  const root = element('div', 'item');
  root.hidden = true;
  const track = element('div', 'fillTrack');
  const fill = element('div', 'fill');
  track.appendChild(fill);
  const content = element('div', 'content');
  const rank = element('span', 'rank');
  const classIcon = element('span', 'classIcon');
  const classIconImg = element('img', 'classIconImg');
  classIconImg.alt = '';
  classIconImg.hidden = true;
  classIcon.appendChild(classIconImg);
  const name = element('span', 'name');
  const badge = crownBadge();
  badge.style.display = 'none';
  const combatPower = element('span', 'combatPower');
  combatPower.hidden = true;
  const dps = element('span', 'dps');
  const dpsValue = element('span', 'dpsValue');
  const contribution = element('span', 'dpsContribution');
  dps.append(dpsValue, contribution);
  content.append(rank, classIcon, name, badge, combatPower, dps);
  root.append(track, content);
  return { root, parts: { fill, rank, classIconImg, name, badge, combatPower, dpsValue, contribution } };
}

// events: { onHover(row, event), onLeave(row), onClick(row) }
export function createRowView(key, events) {
  const { root, parts } = buildParts();
  root.dataset.rowId = key.startsWith('name:') ? '' : key;
  const view = { key, element: root, parts, row: null, visible: false, lastShown: 0, written: {}, rippleTimer: 0, lastHoverAt: -Infinity };

  const stopRipple = () => {
    clearTimeout(view.rippleTimer);
    root.classList.remove('hoverRippleOnce');
  };
  root.addEventListener('mouseenter', (event) => {
    stopRipple();
    root.classList.add('hoverRippleOnce');
    view.rippleTimer = setTimeout(stopRipple, RIPPLE_MS);
    view.lastHoverAt = performance.now();
    if (view.row) events.onHover(view.row, event);
  });
  root.addEventListener('mousemove', (event) => {
    const now = performance.now();
    if (now - view.lastHoverAt < HOVER_REPORT_MS) return;
    view.lastHoverAt = now;
    if (view.row) events.onHover(view.row, event);
  });
  root.addEventListener('mouseleave', () => {
    stopRipple();
    if (view.row) events.onLeave(view.row);
  });
  root.addEventListener('click', () => {
    if (view.row) events.onClick(view.row);
  });
  return view;
}

function drawIdentity(w, view, row) {
  const p = view.parts;
  w.toggle('row', view.element, 'isUser', !!row.isUser);
  w.toggle('row', view.element, 'isIdentifying', !!row.isIdentifying);
  const nameText = row.isIdentifying ? format('meter.identifyingPlayer', { id: row.id }, '#{id}') : toText(row.name);
  w.text('name', p.name, nameText);
  w.toggle('name', p.name, 'isCjk', hasCjkLetter(nameText));
  const supporter = !!row.isSupporter;
  w.toggle('name', p.name, 'isSupporter', supporter);
  w.set('badge', supporter, (on) => {
    p.badge.style.display = on ? 'inline-flex' : 'none';
  });
  const cp = formatCombatPower(row.combatPower);
  w.text('cp', p.combatPower, cp);
  w.set('cpHidden', cp === '', (hidden) => {
    p.combatPower.hidden = hidden;
  });
  const icon = hasClassIcon(row.job) ? classIconUrl(row.job) : '';
  w.set('icon', icon, (src) => {
    if (src) {
      p.classIconImg.src = src;
      p.classIconImg.hidden = false;
    } else {
      p.classIconImg.removeAttribute('src');
      p.classIconImg.hidden = true;
    }
  });
}

// figures: { rank, metric, topMetric, visibleDamage }. True when it wrote anything.
export function drawRowView(view, row, figures) {
  const w = writer(view);
  const p = view.parts;
  const el = view.element;
  drawIdentity(w, view, row);
  w.text('metric', p.dpsValue, toText(figures.metric.text));
  const damage = Number(row.totalDamage) || 0;
  const share = figures.visibleDamage > 0 ? (damage / figures.visibleDamage) * 100 : 0;
  w.text('share', p.contribution, share.toFixed(1) + '%');
  w.toggle('row', el, 'error', share < 3);
  w.toggle('row', el, 'warning', share >= 3 && share < 5);
  w.text('rank', p.rank, String(figures.rank));
  w.toggle('row', el, 'isRankOne', figures.rank === 1);
  const ratio = Math.min(1, Math.max(0, metricNumber(figures.metric) / figures.topMetric));
  // The bar takes its new width at once, in the picture of the snapshot that brought it.
  w.set('width', (ratio * 100).toFixed(2) + '%', (width) => {
    p.fill.style.width = width;
  });
  return w.changed;
}
