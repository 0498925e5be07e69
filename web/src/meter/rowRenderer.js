// The meter's row renderer. Each actor id gets one row view, built once and reused; a redraw
// touches the DOM order only when the display order changed, so that rows that hold still
// cost nothing.
import { createRowView, drawRowView, metricNumber } from './rowView.js';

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

export function createMeterUI(options) {
  const o = options || {};
  const list = o.elList || null;
  const call = (name, ...args) => (typeof o[name] === 'function' ? o[name](...args) : undefined);
  const getMetric = (row) => call('getMetric', row) || { value: 0, text: '' };
  const events = {
    onHover: (row, event) => call('onHoverUserRow', row, event),
    onLeave: (row) => call('onLeaveUserRow', row),
    onClick: (row) => call('onClickUserRow', row),
  };

  let storedRows = [];
  let frame = 0;
  let lastOrder = '';
  let shownKeys = new Set();
  let drawCounter = 0;
  const views = new Map();

  function viewFor(key) {
    let view = views.get(key);
    if (!view) {
      view = createRowView(key, events);
      views.set(key, view);
      list.appendChild(view.element);
    }
    return view;
  }

  function prune() {
    if (views.size <= MAX_VIEWS) return;
    const idle = [...views.values()].filter((view) => !view.visible).sort((a, b) => a.lastShown - b.lastShown);
    for (const view of idle) {
      if (views.size <= MAX_VIEWS) break;
      view.element.remove();
      views.delete(view.key);
    }
  }

  // Views of rows no longer shown are hidden, not removed.
  function hideOthers(nextShown) {
    for (const key of shownKeys) {
      if (nextShown.has(key)) continue;
      const view = views.get(key);
      if (view && view.visible) {
        view.visible = false;
        view.element.hidden = true;
      }
    }
    shownKeys = nextShown;
  }

  function redraw() {
    frame = 0;
    if (!list) return;
    const metrics = new Map(storedRows.map((row) => [row, getMetric(row)]));
    const value = (row) => metricNumber(metrics.get(row));
    const { display, ranks } = displayOrder(storedRows, value, {
      ascending: call('getSortDirection') === 'asc',
      limit: Number(call('getPlayerLimit')),
      pinUser: !!call('getPinUserToTop'),
    });
    list.classList.toggle('hasRows', display.length > 0);
    const topMetric = Math.max(1, ...display.map(value));
    const visibleDamage = display.reduce((sum, row) => sum + (Number(row.totalDamage) || 0), 0);

    drawCounter += 1;
    const nextShown = new Set();
    const order = [];
    for (const row of display) {
      const key = rowKey(row);
      if (nextShown.has(key)) continue;
      const view = viewFor(key);
      view.row = row;
      view.lastShown = drawCounter;
      if (!view.visible) {
        view.visible = true;
        view.element.hidden = false;
      }
      drawRowView(view, row, { rank: ranks.get(row), metric: metrics.get(row), topMetric, visibleDamage });
      nextShown.add(key);
      order.push(view);
    }
    const orderKey = order.map((view) => view.key).join('\n');
    if (orderKey !== lastOrder) {
      for (const view of order) list.appendChild(view.element);
      lastOrder = orderKey;
    }
    hideOthers(nextShown);
    prune();
  }

  return {
    updateFromRows(rows) {
      storedRows = Array.isArray(rows) ? rows.slice() : [];
      if (!frame) frame = requestAnimationFrame(redraw);
    },
    onResetMeterUi() {
      if (frame) cancelAnimationFrame(frame);
      frame = 0;
      storedRows = [];
      lastOrder = '';
      shownKeys = new Set();
      views.clear();
      if (list) {
        list.classList.remove('hasRows');
        list.replaceChildren();
      }
    },
    getRowById(id) {
      const view = views.get(String(id));
      return view && view.visible ? view.row : null;
    },
  };
}
