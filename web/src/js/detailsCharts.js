// The details view's two canvas charts: the DPS chart (every actor's damage per second over
// the fight, the boss's remaining health, the ping) and the skill timeline (one lane per
// skill, an icon per hit). They draw the details objects they are handed and fetch nothing.
(function () {
  'use strict';

  const LANE_COLORS = [
    '#6aa6ff',
    '#ff7eb3',
    '#7be35a',
    '#ffc658',
    '#b580ff',
    '#5fcaff',
    '#ff6f4f',
    '#41d98a',
    '#e06bff',
    '#f2b94f',
    '#8fd3ff',
    '#ff4f7a',
    '#ffe062',
    '#7b6dff',
    '#52b35c',
  ];
  const SAMPLES = 101;
  const CHART_HEIGHT = 120;
  const PAD = { top: 8, bottom: 4, left: 40, right: 40 };
  const GRID_COLOR = 'rgba(255,255,255,0.06)';
  const LABEL_COLOR = 'rgba(255,255,255,0.5)';
  const BOSS_COLOR = 'rgba(220,60,60,0.85)';
  const PING_COLOR = 'rgba(255,255,255,0.9)';
  const MAX_LANES = 15;
  const ICON = 22;
  const LANE_HEIGHT = 30;
  const ICON_TOP = 4;

  function isNumber(value) {
    return typeof value === 'number' && Number.isFinite(value);
  }

  // Grid spacing of both charts for a fight of the given length.
  function gridIntervalMs(battleMs) {
    if (battleMs > 300000) return 60000;
    if (battleMs > 60000) return 30000;
    return 10000;
  }

  function rollingWindowMs(battleMs) {
    return Math.min(15000, Math.max(5000, battleMs * 0.1));
  }

  function clockLabel(seconds) {
    const s = Math.max(0, Math.round(seconds));
    return Math.floor(s / 60) + ':' + String(s % 60).padStart(2, '0');
  }

  function axisDps(value) {
    const trim = (text) => text.replace(/\.0$/, '');
    if (value >= 1000000) return trim((value / 1000000).toFixed(1)) + 'M';
    if (value >= 1000) return trim(value < 10000 ? (value / 1000).toFixed(1) : (value / 1000).toFixed(0)) + 'K';
    return String(Math.round(value));
  }

  // Each actor's hits (time, damage) from rows with timestamps, largest total first.
  function collectHits(rows) {
    const byActor = new Map();
    const all = [];
    for (const row of rows) {
      const id = Number(row && row.actorId);
      const stamps = row && Array.isArray(row.hitTimestamps) ? row.hitTimestamps : [];
      if (!(id > 0) || stamps.length === 0) continue;
      const worth = Number(row.dmg) / stamps.length;
      if (!Number.isFinite(worth)) continue;
      let actor = byActor.get(id);
      if (!actor) {
        actor = { actorId: id, job: row.job || '', hits: [], total: 0 };
        byActor.set(id, actor);
      }
      if (!actor.job && row.job) actor.job = row.job;
      for (const stamp of stamps) {
        const hit = { t: Number(stamp), dmg: worth };
        actor.hits.push(hit);
        all.push(hit);
        actor.total += worth;
      }
    }
    const actors = [...byActor.values()];
    for (const actor of actors) actor.hits.sort((a, b) => a.t - b.t);
    all.sort((a, b) => a.t - b.t);
    actors.sort((a, b) => b.total - a.total);
    return { actors, all };
  }

  // 101 DPS samples of one actor's sorted hits over a fight of battleMs.
  function sampleDps(hits, battleMs, windowMs) {
    const out = [];
    let end = 0;
    let sum = 0;
    let start = 0;
    for (let i = 0; i < SAMPLES; i += 1) {
      const t = (i / (SAMPLES - 1)) * battleMs;
      while (end < hits.length && hits[end].t <= t) sum += hits[end++].dmg;
      while (start < end && hits[start].t <= t - windowMs) sum -= hits[start++].dmg;
      out.push(Math.max(0, sum) / (windowMs / 1000));
    }
    return out;
  }

  // Remaining health fraction at each sample time, from all hits.
  function bossFractions(all, battleMs) {
    const total = all.reduce((sum, hit) => sum + hit.dmg, 0);
    const out = [];
    let at = 0;
    let done = 0;
    for (let i = 0; i < SAMPLES; i += 1) {
      const t = (i / (SAMPLES - 1)) * battleMs;
      while (at < all.length && all[at].t <= t) done += all[at++].dmg;
      out.push(total > 0 ? Math.max(0, 1 - done / total) : 1);
    }
    return out;
  }

  // Control points of the Catmull-Rom segment p1 -> p2 (tension 0.5) as a cubic Bézier.
  function catmullRomControls(p0, p1, p2, p3) {
    return [
      { x: p1.x + (p2.x - p0.x) * 0.25, y: p1.y + (p2.y - p0.y) * 0.25 },
      { x: p2.x - (p3.x - p1.x) * 0.25, y: p2.y - (p3.y - p1.y) * 0.25 },
    ];
  }

  function sizeCanvas(canvas, cssWidth, cssHeight) {
    const ratio = window.devicePixelRatio || 1;
    canvas.style.width = cssWidth + 'px';
    canvas.style.height = cssHeight + 'px';
    canvas.width = Math.ceil(cssWidth * ratio);
    canvas.height = Math.ceil(cssHeight * ratio);
    const ctx = canvas.getContext('2d');
    if (ctx) ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
    return ctx;
  }

  function clearChart(canvas, legend, axis) {
    if (canvas) {
      canvas.width = 0;
      canvas.height = 0;
      canvas.style.width = '0px';
      canvas.style.height = '0px';
    }
    if (legend) legend.replaceChildren();
    if (axis) axis.replaceChildren();
  }

  function legendItem(label, color, dash) {
    const item = document.createElement('span');
    item.className = 'chartLegendItem';
    const sample = document.createElement('canvas');
    sample.className = 'chartLegendSample';
    const ctx = sizeCanvas(sample, 22, 12);
    if (ctx) {
      ctx.strokeStyle = color;
      ctx.lineWidth = 2;
      ctx.setLineDash(dash ? dash.split(',').map(Number) : []);
      ctx.beginPath();
      ctx.moveTo(1, 6);
      ctx.lineTo(21, 6);
      ctx.stroke();
    }
    const text = document.createElement('span');
    text.textContent = label;
    text.style.color = color;
    item.append(sample, text);
    return item;
  }

  // Labels placed across the axis element, inset by the plot's side padding.
  function timeAxisLabels(axis, seconds, labels, inset) {
    axis.replaceChildren();
    const side = inset || 0;
    for (const { at, text } of labels) {
      const label = document.createElement('span');
      label.className = 'chartAxisLabel';
      const frac = seconds > 0 ? at / seconds : 0;
      label.style.left = side ? 'calc(' + side + 'px + (100% - ' + 2 * side + 'px) * ' + frac + ')' : frac * 100 + '%';
      label.textContent = text;
      axis.appendChild(label);
    }
  }

  // env: { filter: [ids] | null, actorJob(id, job) -> class name, jobColor(job) -> colour }
  function renderDpsChart(elements, details, unfiltered, env) {
    const { canvas, legend, axis } = elements || {};
    if (!canvas) return null;
    const source = unfiltered || details || {};
    const rows = Array.isArray(source.skills) ? source.skills : [];
    const battleMs = Number((unfiltered && unfiltered.battleTimeMs) || (details && details.battleTimeMs)) || 0;
    if (!(battleMs > 0) || rows.length === 0) {
      clearChart(canvas, legend, axis);
      return null;
    }
    const { actors, all } = collectHits(rows);
    if (actors.length === 0) {
      clearChart(canvas, legend, axis);
      return null;
    }
    const e = env || {};
    const windowMs = rollingWindowMs(battleMs);
    const width = (canvas.parentElement && canvas.parentElement.clientWidth) || 300;
    const plotW = Math.max(1, width - PAD.left - PAD.right);
    const plotH = CHART_HEIGHT - PAD.top - PAD.bottom;
    const ctx = sizeCanvas(canvas, width, CHART_HEIGHT);
    const samples = actors.map((actor) => sampleDps(actor.hits, battleMs, windowMs));
    let top = 0;
    for (const list of samples) for (const v of list) top = Math.max(top, v);
    if (!(top > 0)) top = 1;
    const ping = details && Array.isArray(details.pingHistory) ? details.pingHistory.filter((p) => p && isNumber(Number(p.pingMs))) : [];
    let pingTop = 0;
    for (const p of ping) pingTop = Math.max(pingTop, Number(p.pingMs));
    if (!(pingTop > 0)) pingTop = 1;
    const xAt = (t) => PAD.left + (t / battleMs) * plotW;
    const grid = gridIntervalMs(battleMs);

    if (ctx) {
      ctx.clearRect(0, 0, width, CHART_HEIGHT);
      ctx.lineWidth = 1;
      ctx.strokeStyle = GRID_COLOR;
      ctx.setLineDash([]);
      for (let k = 0; k <= 4; k += 1) {
        const y = Math.round(PAD.top + (k / 4) * plotH) + 0.5;
        ctx.beginPath();
        ctx.moveTo(PAD.left, y);
        ctx.lineTo(PAD.left + plotW, y);
        ctx.stroke();
      }
      for (let t = grid; t < battleMs; t += grid) {
        const x = Math.round(xAt(t)) + 0.5;
        ctx.beginPath();
        ctx.moveTo(x, PAD.top);
        ctx.lineTo(x, PAD.top + plotH);
        ctx.stroke();
      }
      ctx.font = '10px sans-serif';
      ctx.fillStyle = LABEL_COLOR;
      ctx.textBaseline = 'middle';
      for (let k = 0; k <= 4; k += 1) {
        const y = PAD.top + (k / 4) * plotH;
        ctx.textAlign = 'right';
        ctx.fillText(axisDps(top * (1 - k / 4)), PAD.left - 4, y);
        if (ping.length > 0) {
          ctx.textAlign = 'left';
          ctx.fillText(Math.round(pingTop * (1 - k / 4)) + 'ms', PAD.left + plotW + 4, y);
        }
      }

      const fractions = bossFractions(all, battleMs);
      ctx.strokeStyle = BOSS_COLOR;
      ctx.lineWidth = 1.5;
      ctx.setLineDash([3, 4]);
      ctx.beginPath();
      fractions.forEach((f, i) => {
        const x = xAt((i / (SAMPLES - 1)) * battleMs);
        const y = PAD.top + (1 - f) * plotH;
        if (i === 0) ctx.moveTo(x, y);
        else ctx.lineTo(x, y);
      });
      ctx.stroke();

      const filter = Array.isArray(e.filter) && e.filter.length ? e.filter.map(Number) : null;
      const order = actors.map((actor, at) => ({ actor, at, inside: !filter || filter.includes(actor.actorId) }));
      const drawLine = ({ actor, at, inside }) => {
        const job = typeof e.actorJob === 'function' ? e.actorJob(actor.actorId, actor.job) : actor.job;
        const color = (typeof e.jobColor === 'function' && e.jobColor(job)) || LANE_COLORS[at % LANE_COLORS.length];
        ctx.strokeStyle = inside ? color : color + 'bb';
        ctx.lineWidth = inside ? 2 : 1.5;
        ctx.setLineDash(inside ? [] : [5, 3]);
        ctx.beginPath();
        samples[at].forEach((v, i) => {
          const x = xAt((i / (SAMPLES - 1)) * battleMs);
          const y = PAD.top + (1 - v / top) * plotH;
          if (i === 0) ctx.moveTo(x, y);
          else ctx.lineTo(x, y);
        });
        ctx.stroke();
      };
      order.filter((o) => !o.inside).forEach(drawLine);
      order.filter((o) => o.inside).forEach(drawLine);

      if (ping.length > 0) {
        const points = ping.map((p) => ({ x: xAt(Number(p.tsMs) || 0), y: PAD.top + (1 - Number(p.pingMs) / pingTop) * plotH }));
        ctx.strokeStyle = PING_COLOR;
        ctx.lineWidth = 1.5;
        ctx.setLineDash([2, 4]);
        ctx.beginPath();
        ctx.moveTo(points[0].x, points[0].y);
        if (points.length === 1) ctx.lineTo(points[0].x + 0.01, points[0].y);
        for (let i = 0; i + 1 < points.length; i += 1) {
          const p0 = points[Math.max(0, i - 1)];
          const p3 = points[Math.min(points.length - 1, i + 2)];
          const [c1, c2] = catmullRomControls(p0, points[i], points[i + 1], p3);
          ctx.bezierCurveTo(c1.x, c1.y, c2.x, c2.y, points[i + 1].x, points[i + 1].y);
        }
        ctx.stroke();
      }
      ctx.setLineDash([]);
    }

    if (legend) {
      legend.replaceChildren(legendItem('DPS', 'rgba(255,255,255,0.9)', ''), legendItem('Boss HP', 'rgba(220,60,60,0.9)', '3,4'));
      if (ping.length > 0) legend.appendChild(legendItem('Ping', 'rgba(255,255,255,0.9)', '2,4'));
    }
    if (axis) {
      const seconds = battleMs / 1000;
      const labels = [];
      for (let t = 0; t < battleMs; t += grid) labels.push({ at: t / 1000, text: clockLabel(t / 1000) });
      labels.push({ at: seconds, text: clockLabel(seconds) });
      timeAxisLabels(axis, seconds, labels, PAD.left);
    }
    return { windowMs, grid, top, pingTop: ping.length ? pingTop : null, actors: actors.length };
  }

  // ---- timeline -------------------------------------------------------------------------

  // Lanes of the rows with timestamps, one per name and DOT flag, ordered by compare.
  function buildLanes(rows, compare) {
    const lanes = new Map();
    for (const row of rows) {
      const stamps = row && Array.isArray(row.hitTimestamps) ? row.hitTimestamps : [];
      if (stamps.length === 0) continue;
      const key = String(row.name) + '\u0000' + (row.isDot ? 1 : 0);
      let lane = lanes.get(key);
      if (!lane) {
        lane = { name: row.name, code: row.code, job: row.job || '', actorId: row.actorId, isDot: !!row.isDot, sample: row, times: [] };
        lanes.set(key, lane);
      }
      for (const t of stamps) lane.times.push(Number(t));
    }
    const list = [...lanes.values()];
    for (const lane of list) lane.times.sort((a, b) => a - b);
    if (typeof compare === 'function') list.sort((a, b) => compare(a.sample, b.sample));
    return list.slice(0, MAX_LANES);
  }

  const timelineIconCache = new Map();
  let redrawScheduled = false;
  let lastTimeline = null;

  function iconKey(lane) {
    return String(lane.code) + '::' + (lane.isDot ? 'dot' : 'hit');
  }

  function scheduleRedraw() {
    if (redrawScheduled) return;
    redrawScheduled = true;
    requestAnimationFrame(() => {
      redrawScheduled = false;
      if (lastTimeline) renderTimeline(...lastTimeline);
    });
  }

  function loadTimelineIcon(lane) {
    const key = iconKey(lane);
    if (timelineIconCache.has(key)) return timelineIconCache.get(key);
    const icons = window.skillIcons;
    const candidates = icons && typeof icons.getIconCandidates === 'function' ? icons.getIconCandidates({ code: lane.code, job: lane.job, isDot: lane.isDot }) : [];
    if (!candidates.length) {
      timelineIconCache.set(key, null);
      return null;
    }
    const entry = { image: new Image(), ready: false };
    timelineIconCache.set(key, entry);
    entry.image.onload = () => {
      entry.ready = true;
      scheduleRedraw();
    };
    let at = -1;
    const next = () => {
      at += 1;
      if (at >= candidates.length) return;
      const address = candidates[at];
      if (address.startsWith('data:')) {
        entry.image.onerror = next;
        entry.image.src = address;
        return;
      }
      const viaModule = icons && typeof icons._fetchAsBlob === 'function' ? icons._fetchAsBlob(address) : Promise.resolve(null);
      viaModule
        .then((url) => url || fetch(address, { credentials: 'omit' }).then((r) => (r.ok ? r.blob() : null)).then((blob) => (blob ? URL.createObjectURL(blob) : null)))
        .catch(() => null)
        .then((url) => {
          if (!url) {
            next();
            return;
          }
          entry.image.onerror = next;
          entry.image.src = url;
        });
    };
    next();
    return entry;
  }

  // env: { compare(a, b), actorJob(id, job), jobColor(job), skillLabel(lane) }
  function renderTimeline(elements, details, unfiltered, env) {
    const { canvas, viewport, legend, axis } = elements || {};
    if (!canvas) return null;
    lastTimeline = [elements, details, unfiltered, env];
    const rows = details && Array.isArray(details.skills) ? details.skills : [];
    const battleMs = Number((unfiltered && unfiltered.battleTimeMs) || (details && details.battleTimeMs)) || 0;
    const e = env || {};
    const lanes = battleMs > 0 && rows.length ? buildLanes(rows, e.compare) : [];
    if (!(battleMs > 0) || lanes.length === 0) {
      clearChart(canvas, legend, axis);
      return null;
    }
    const seconds = battleMs / 1000;
    const minWidth = Math.max(1, ((viewport && viewport.clientWidth) || 300) - 24);
    const pps = Math.max(8, minWidth / seconds);
    const width = Math.max(minWidth, Math.ceil(seconds * pps));
    const height = lanes.length * LANE_HEIGHT;
    const ctx = sizeCanvas(canvas, width, height);
    const grid = gridIntervalMs(battleMs);
    let marks = 0;
    if (ctx) {
      ctx.clearRect(0, 0, width, height);
      lanes.forEach((lane, i) => {
        ctx.fillStyle = i % 2 === 0 ? 'rgba(255,255,255,0.03)' : 'rgba(0,0,0,0.1)';
        ctx.fillRect(0, i * LANE_HEIGHT, width, LANE_HEIGHT);
      });
      ctx.strokeStyle = 'rgba(255,255,255,0.08)';
      ctx.lineWidth = 1;
      for (let t = grid; t < battleMs; t += grid) {
        const x = Math.round((t / battleMs) * width) + 0.5;
        ctx.beginPath();
        ctx.moveTo(x, 0);
        ctx.lineTo(x, height);
        ctx.stroke();
      }
      lanes.forEach((lane, i) => {
        const job = typeof e.actorJob === 'function' ? e.actorJob(lane.actorId, lane.job) : lane.job;
        const color = (typeof e.jobColor === 'function' && e.jobColor(job)) || LANE_COLORS[i % LANE_COLORS.length];
        const icon = loadTimelineIcon(lane);
        const y = i * LANE_HEIGHT + ICON_TOP;
        for (const t of lane.times) {
          const x = (t / battleMs) * width;
          marks += 1;
          if (icon && icon.ready) {
            ctx.drawImage(icon.image, x - ICON / 2, y, ICON, ICON);
          } else if (icon) {
            ctx.globalAlpha = 0.6;
            ctx.fillStyle = color;
            ctx.fillRect(x - ICON / 2, y, ICON, ICON);
            ctx.globalAlpha = 1;
          } else {
            ctx.globalAlpha = 0.8;
            ctx.fillStyle = color;
            ctx.beginPath();
            ctx.arc(x, y + ICON / 2, 5, 0, Math.PI * 2);
            ctx.fill();
            ctx.globalAlpha = 1;
          }
        }
      });
    }
    if (legend) {
      legend.replaceChildren();
      const icons = window.skillIcons;
      for (const lane of lanes) {
        const item = document.createElement('span');
        item.className = 'timelineLegendItem';
        const img = document.createElement('img');
        img.className = 'timelineLegendIcon isPlaceholder';
        img.alt = '';
        img.src = icons && icons.PLACEHOLDER ? icons.PLACEHOLDER : '';
        if (icons && typeof icons.applyIconToImage === 'function') {
          img.addEventListener('error', () => icons.handleImgError(img));
          icons.applyIconToImage(img, { code: lane.code, job: lane.job, isDot: lane.isDot });
        }
        const name = document.createElement('span');
        name.textContent = lane.name ? String(lane.name) : 'Skill ' + lane.code;
        item.append(img, name);
        legend.appendChild(item);
      }
    }
    if (axis) {
      const ticks = Math.min(12, Math.ceil(seconds / (grid / 1000)) + 1);
      const labels = [];
      for (let i = 0; i <= ticks; i += 1) {
        const at = Math.round((i / ticks) * seconds);
        labels.push({ at, text: clockLabel(at) });
      }
      axis.style.width = width + 'px';
      timeAxisLabels(axis, seconds, labels);
    }
    return { lanes: lanes.map((l) => ({ name: l.name, hits: l.times.length })), width, height, marks };
  }

  window.kvDetailsCharts = Object.freeze({
    LANE_COLORS,
    gridIntervalMs,
    rollingWindowMs,
    axisDps,
    clockLabel,
    collectHits,
    sampleDps,
    bossFractions,
    catmullRomControls,
    buildLanes,
    renderDpsChart,
    renderTimeline,
  });
})();
