// The meter's row renderer. Each actor id gets one row view, built once and reused; a redraw
// touches the DOM order only when the display order changed, so that rows that hold still
// cost nothing.
import { createRowView, drawRowView, metricNumber } from './rowView.js';
import { createHeldWidths, motionClock } from './heldMotion.js';

const MAX_VIEWS = 32;
const DEFAULT_PLAYER_LIMIT = 6;

function rowKey(row) {
  if (row.id !== undefined && row.id !== null && row.id !== '') return String(row.id);
  if (row.name !== undefined && row.name !== null && row.name !== '') return 'name:' + String(row.name);
  return '';
}

// The rows to show, in order: the top ones by the metric (ascending on request), the user's
// own row pinned first or added at the end.
function displayOrder(rows, value, options) {
  const descending = [...rows].sort((a, b) => value(b) - value(a));
  const sorted = options.ascending ? [...rows].sort((a, b) => value(a) - value(b)) : descending;
  const limit = Number.isInteger(options.limit) && options.limit >= 1 ? options.limit : DEFAULT_PLAYER_LIMIT;
  const top = sorted.slice(0, limit);
  const user = sorted.find((row) => row.isUser) || null;
  let display = top;
  if (user && options.pinUser) display = [user, ...top.filter((row) => row !== user)];
  else if (user && !top.includes(user)) display = [...top, user];
  const ranks = new Map();
  descending.forEach((row, at) => ranks.set(row, at + 1));
  return { display: display.filter((row) => rowKey(row) !== ''), ranks };
}

function viewFor(r, key) {
  let view = r.views.get(key);
  if (!view) {
    view = createRowView(key, r.events);
    r.views.set(key, view);
    r.list.appendChild(view.element);
  }
  return view;
}

// Beyond 32 views the ones unseen longest go.
function prune(r) {
  if (r.views.size <= MAX_VIEWS) return;
  const idle = [...r.views.values()].filter((view) => !view.visible).sort((a, b) => a.lastShown - b.lastShown);
  for (const view of idle) {
    if (r.views.size <= MAX_VIEWS) break;
    view.element.remove();
    r.views.delete(view.key);
  }
}

// Views of rows no longer shown are hidden, not removed.
function hideOthers(r, nextShown) {
  for (const key of r.shownKeys) {
    if (nextShown.has(key)) continue;
    const view = r.views.get(key);
    if (view && view.visible) {
      view.visible = false;
      view.element.hidden = true;
    }
  }
  r.shownKeys = nextShown;
}

// Draws each displayed row into its view; answers the views in display order.
function drawRows(r, display, figuresOf) {
  r.drawCounter += 1;
  const nextShown = new Set();
  const order = [];
  for (const row of display) {
    const key = rowKey(row);
    if (nextShown.has(key)) continue;
    const view = viewFor(r, key);
    view.row = row;
    view.lastShown = r.drawCounter;
    // A row that comes into view takes its bar's width at once.
    const wasVisible = view.visible;
    if (!view.visible) {
      view.visible = true;
      view.element.hidden = false;
    }
    const figures = figuresOf(row);
    drawRowView(view, row, { ...figures, eased: figures.eased && wasVisible });
    nextShown.add(key);
    order.push(view);
  }
  hideOthers(r, nextShown);
  return order;
}

function redraw(r) {
  r.frame = 0;
  if (!r.list) return;
  const metrics = new Map(r.storedRows.map((row) => [row, r.getMetric(row)]));
  const value = (row) => metricNumber(metrics.get(row));
  const { display, ranks } = displayOrder(r.storedRows, value, {
    ascending: r.call('getSortDirection') === 'asc',
    limit: Number(r.call('getPlayerLimit')),
    pinUser: !!r.call('getPinUserToTop'),
  });
  r.list.classList.toggle('hasRows', display.length > 0);
  const topMetric = Math.max(1, ...display.map(value));
  const visibleDamage = display.reduce((sum, row) => sum + (Number(row.totalDamage) || 0), 0);
  const orderKey = [...new Set(display.map(rowKey))].join('\n');
  const reordered = orderKey !== r.lastOrder;
  // Bars take their new widths at once in the older skin, and in rows that the list puts back
  // in a new order.
  const eased = !reordered && !document.body.classList.contains('legacyUi');
  const figuresOf = (row) => ({ rank: ranks.get(row), metric: metrics.get(row), topMetric, visibleDamage, widths: r.widths, eased });
  const order = drawRows(r, display, figuresOf);
  if (reordered) {
    for (const view of order) r.list.appendChild(view.element);
    r.lastOrder = orderKey;
  }
  prune(r);
  r.call('onRowsDrawn', reordered);
}

export function createMeterUI(options) {
  const o = options || {};
  const call = (name, ...args) => (typeof o[name] === 'function' ? o[name](...args) : undefined);
  const r = {
    list: o.elList || null,
    call,
    getMetric: (row) => call('getMetric', row) || { value: 0, text: '' },
    events: {
      onHover: (row, event) => call('onHoverUserRow', row, event),
      onLeave: (row) => call('onLeaveUserRow', row),
      onClick: (row) => call('onClickUserRow', row),
    },
    storedRows: [],
    frame: 0,
    lastOrder: '',
    shownKeys: new Set(),
    drawCounter: 0,
    views: new Map(),
    widths: createHeldWidths({ steps: 4, durationMs: 260 }, o.motionClock || motionClock),
  };
  return {
    updateFromRows(rows) {
      r.storedRows = Array.isArray(rows) ? rows.slice() : [];
      if (!r.frame) r.frame = requestAnimationFrame(() => redraw(r));
    },
    onResetMeterUi() {
      if (r.frame) cancelAnimationFrame(r.frame);
      r.frame = 0;
      r.storedRows = [];
      r.lastOrder = '';
      r.shownKeys = new Set();
      r.views.clear();
      if (r.list) {
        r.list.classList.remove('hasRows');
        r.list.replaceChildren();
      }
    },
    getRowById(id) {
      const view = r.views.get(String(id));
      return view && view.visible ? view.row : null;
    },
  };
}
