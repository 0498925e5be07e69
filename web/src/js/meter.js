// The meter's row renderer and its figures. Each actor id gets one row view, built once and
// reused; a redraw writes a part of a view only when its value changed, and touches the DOM
// order only when the display order changed, so that rows that hold still cost nothing.
(function () {
  'use strict';

  const MAX_VIEWS = 32;
  const HOVER_REPORT_MS = 100;
  const RIPPLE_MS = 950;
  const DEFAULT_PLAYER_LIMIT = 6;
  const UNITS = [
    [1e12, 't'],
    [1e9, 'b'],
    [1e6, 'm'],
    [1e3, 'k'],
  ];
  const CJK = /[\u3400-\u9fff\uf900-\ufaff]/;
  const SVG_NS = 'http://www.w3.org/2000/svg';
  const CROWN_PATH = 'M1.5 4.5 4 7l2-4 2 4 2.5-2.5-1 6h-7z';

  const plainFormat = new Intl.NumberFormat('en-US');

  function isNumber(value) {
    return typeof value === 'number' && !Number.isNaN(value);
  }

  function formatPlain(n) {
    return plainFormat.format(n);
  }

  // 1500 -> "1.5k", 12 345 678 -> "12.35m", 950 -> "950".
  function formatAbbreviatedNumber(n) {
    if (!isNumber(n)) return '-';
    const size = Math.abs(n);
    for (const [unit, suffix] of UNITS) {
      if (size >= unit) {
        const text = (n / unit).toFixed(2).replace(/0+$/, '').replace(/\.$/, '');
        return text + suffix;
      }
    }
    return formatPlain(n);
  }

  // Rounded to thousands: 1 012 326 -> "1,012k", 500 -> "1k", 499 -> "499".
  function formatDpsThousands(n, round) {
    if (!isNumber(n)) return '-';
    if (!round) return formatPlain(Math.round(n));
    const k = Math.round(n / 1000);
    return k > 0 ? formatPlain(k) + 'k' : formatPlain(Math.round(n));
  }

  function formatBattleTime(ms) {
    if (!isNumber(ms) || ms <= 0) return '00:00';
    const seconds = Math.floor(ms / 1000);
    return String(Math.floor(seconds / 60)).padStart(2, '0') + ':' + String(seconds % 60).padStart(2, '0');
  }

  // In the user's own number format: 889 100 -> "889k".
  function formatCombatPower(cp) {
    const n = Number(cp);
    if (!Number.isFinite(n) || n <= 0) return '';
    const k = Math.round(n / 1000);
    return k > 0 ? k.toLocaleString() + 'k' : n.toLocaleString();
  }

  function rowKey(row) {
    if (row.id !== undefined && row.id !== null && row.id !== '') return String(row.id);
    if (row.name !== undefined && row.name !== null && row.name !== '') return 'name:' + String(row.name);
    return '';
  }

  function metricNumber(metric) {
    const value = metric ? metric.value : 0;
    return typeof value === 'number' && Number.isFinite(value) ? value : 0;
  }

  function hasJobIcon(job) {
    return typeof job === 'string' && job !== '' && job !== 'Unknown';
  }

  function translate(key, vars, fallback) {
    const i18n = window.i18n;
    if (i18n && typeof i18n.format === 'function') return i18n.format(key, vars, fallback);
    return fallback.replace(/\{(\w+)\}/g, (_, word) => (vars && vars[word] !== undefined ? String(vars[word]) : ''));
  }

  function crownBadge() {
    const badge = document.createElement('span');
    badge.className = 'supporterBadge';
    badge.style.display = 'none';
    const svg = document.createElementNS(SVG_NS, 'svg');
    svg.setAttribute('viewBox', '0 0 12 12');
    svg.setAttribute('width', '12');
    svg.setAttribute('height', '12');
    svg.setAttribute('aria-hidden', 'true');
    const path = document.createElementNS(SVG_NS, 'path');
    path.setAttribute('d', CROWN_PATH);
    path.setAttribute('fill', 'currentColor');
    svg.appendChild(path);
    badge.appendChild(svg);
    return badge;
  }

  function part(tag, className) {
    const element = document.createElement(tag);
    element.className = className;
    return element;
  }

  // The last value written to each part, so that an unchanged value is not written again.
  function writer(view) {
    return {
      text(key, element, text) {
        if (view.written[key] === text) return;
        view.written[key] = text;
        element.textContent = text;
      },
      toggle(key, element, cls, on) {
        const flag = key + ':' + cls;
        if (view.written[flag] === on) return;
        view.written[flag] = on;
        element.classList.toggle(cls, on);
      },
      set(key, value, apply) {
        if (view.written[key] === value) return;
        view.written[key] = value;
        apply(value);
      },
    };
  }

  function createMeterUI(options) {
    const o = options || {};
    const list = o.elList || null;
    const call = (name, ...args) => (typeof o[name] === 'function' ? o[name](...args) : undefined);
    const getMetric = (row) => call('getMetric', row) || { value: 0, text: '' };

    let storedRows = [];
    let frame = 0;
    let lastOrder = '';
    let shownKeys = new Set();
    let drawCounter = 0;
    const views = new Map();

    function createView(key) {
      const element = part('div', 'item');
      element.dataset.rowId = key.startsWith('name:') ? '' : key;
      element.hidden = true;
      const track = part('div', 'fillTrack');
      const fill = part('div', 'fill');
      track.appendChild(fill);
      const content = part('div', 'content');
      const rank = part('span', 'rank');
      const classIcon = part('span', 'classIcon');
      const classIconImg = part('img', 'classIconImg');
      classIconImg.alt = '';
      classIconImg.hidden = true;
      classIcon.appendChild(classIconImg);
      const name = part('span', 'name');
      const badge = crownBadge();
      const combatPower = part('span', 'combatPower');
      combatPower.hidden = true;
      const dps = part('span', 'dps');
      const dpsValue = part('span', 'dpsValue');
      const contribution = part('span', 'dpsContribution');
      dps.append(dpsValue, contribution);
      content.append(rank, classIcon, name, badge, combatPower, dps);
      element.append(track, content);

      const view = {
        key,
        element,
        parts: { fill, rank, classIconImg, name, badge, combatPower, dpsValue, contribution },
        row: null,
        visible: false,
        lastShown: 0,
        written: {},
        rippleTimer: 0,
        lastHoverAt: -Infinity,
      };

      const stopRipple = () => {
        clearTimeout(view.rippleTimer);
        element.classList.remove('hoverRippleOnce');
      };
      element.addEventListener('mouseenter', (event) => {
        stopRipple();
        element.classList.add('hoverRippleOnce');
        view.rippleTimer = setTimeout(stopRipple, RIPPLE_MS);
        view.lastHoverAt = performance.now();
        if (view.row) call('onHoverUserRow', view.row, event);
      });
      element.addEventListener('mousemove', (event) => {
        const now = performance.now();
        if (now - view.lastHoverAt < HOVER_REPORT_MS) return;
        view.lastHoverAt = now;
        if (view.row) call('onHoverUserRow', view.row, event);
      });
      element.addEventListener('mouseleave', () => {
        stopRipple();
        if (view.row) call('onLeaveUserRow', view.row);
      });
      element.addEventListener('click', () => {
        if (view.row) call('onClickUserRow', view.row);
      });
      return view;
    }

    function drawView(view, row, rank, metric, topMetric, visibleDamage) {
      const w = writer(view);
      const p = view.parts;
      const el = view.element;
      w.toggle('row', el, 'isUser', !!row.isUser);
      w.toggle('row', el, 'isIdentifying', !!row.isIdentifying);

      const nameText = row.isIdentifying
        ? translate('meter.identifyingPlayer', { id: row.id }, '#{id}')
        : String(row.name === undefined || row.name === null ? '' : row.name);
      w.text('name', p.name, nameText);
      w.toggle('name', p.name, 'isCjk', CJK.test(nameText));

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

      const icon = hasJobIcon(row.job) ? './assets/' + row.job + '.png' : '';
      w.set('icon', icon, (src) => {
        if (src) {
          p.classIconImg.src = src;
          p.classIconImg.hidden = false;
        } else {
          p.classIconImg.removeAttribute('src');
          p.classIconImg.hidden = true;
        }
      });

      w.text('metric', p.dpsValue, String(metric.text === undefined ? '' : metric.text));
      const damage = Number(row.totalDamage) || 0;
      const share = visibleDamage > 0 ? (damage / visibleDamage) * 100 : 0;
      w.text('share', p.contribution, share.toFixed(1) + '%');
      w.toggle('row', el, 'error', share < 3);
      w.toggle('row', el, 'warning', share >= 3 && share < 5);

      w.text('rank', p.rank, String(rank));
      w.toggle('row', el, 'isRankOne', rank === 1);

      const ratio = Math.min(1, Math.max(0, metricNumber(metric) / topMetric));
      w.set('width', (ratio * 100).toFixed(2) + '%', (width) => {
        p.fill.style.width = width;
      });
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

    function redraw() {
      frame = 0;
      if (!list) return;
      const rows = storedRows;
      const metrics = new Map(rows.map((row) => [row, getMetric(row)]));
      const value = (row) => metricNumber(metrics.get(row));
      const descending = [...rows].sort((a, b) => value(b) - value(a));
      const sorted = call('getSortDirection') === 'asc' ? [...rows].sort((a, b) => value(a) - value(b)) : descending;

      const ranks = new Map();
      descending.forEach((row, at) => ranks.set(row, at + 1));

      const rawLimit = Number(call('getPlayerLimit'));
      const limit = Number.isInteger(rawLimit) && rawLimit >= 1 ? rawLimit : DEFAULT_PLAYER_LIMIT;
      const top = sorted.slice(0, limit);
      const user = sorted.find((row) => row.isUser) || null;
      let display = top;
      if (user && call('getPinUserToTop')) display = [user, ...top.filter((row) => row !== user)];
      else if (user && !top.includes(user)) display = [...top, user];
      display = display.filter((row) => rowKey(row) !== '');

      list.classList.toggle('hasRows', display.length > 0);
      const topMetric = Math.max(1, ...display.map(value));
      const visibleDamage = display.reduce((sum, row) => sum + (Number(row.totalDamage) || 0), 0);

      drawCounter += 1;
      const nextShown = new Set();
      const order = [];
      for (const row of display) {
        const key = rowKey(row);
        if (nextShown.has(key)) continue;
        let view = views.get(key);
        if (!view) {
          view = createView(key);
          views.set(key, view);
          list.appendChild(view.element);
        }
        view.row = row;
        view.lastShown = drawCounter;
        if (!view.visible) {
          view.visible = true;
          view.element.hidden = false;
        }
        drawView(view, row, ranks.get(row), metrics.get(row), topMetric, visibleDamage);
        nextShown.add(key);
        order.push(view);
      }

      const orderKey = order.map((view) => view.key).join('\n');
      if (orderKey !== lastOrder) {
        for (const view of order) list.appendChild(view.element);
        lastOrder = orderKey;
      }
      for (const key of shownKeys) {
        if (nextShown.has(key)) continue;
        const view = views.get(key);
        if (view && view.visible) {
          view.visible = false;
          view.element.hidden = true;
        }
      }
      shownKeys = nextShown;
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

  window.createMeterUI = createMeterUI;
  window.meterFormat = Object.freeze({
    plain: formatPlain,
    abbreviated: formatAbbreviatedNumber,
    dpsThousands: formatDpsThousands,
    battleTime: formatBattleTime,
    combatPower: formatCombatPower,
  });
})();
