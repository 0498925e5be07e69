// The details view's DPS chart: every actor's damage per second over the fight, the boss's
// remaining health and the ping. It draws the models it is handed and fetches nothing.
import { isFiniteNumber } from '../lib/text.js';
import { gridIntervalMs, clockLabel, laneColor, sizeCanvas, clearChart, legendItem, timeAxisLabels, strokeSamples } from './chartParts.js';

const SAMPLES = 101;
const CHART_HEIGHT = 120;
const PAD = { top: 8, bottom: 4, left: 40, right: 40 };
const GRID_COLOR = 'rgba(255,255,255,0.06)';
const LABEL_COLOR = 'rgba(255,255,255,0.5)';
const BOSS_COLOR = 'rgba(220,60,60,0.85)';
const PING_COLOR = 'rgba(255,255,255,0.9)';

export function rollingWindowMs(battleMs) {
  return Math.min(15000, Math.max(5000, battleMs * 0.1));
}

export function axisDps(value) {
  const trim = (text) => text.replace(/\.0$/, '');
  if (value >= 1000000) return trim((value / 1000000).toFixed(1)) + 'M';
  if (value >= 1000) return trim(value < 10000 ? (value / 1000).toFixed(1) : (value / 1000).toFixed(0)) + 'K';
  return String(Math.round(value));
}

// Steps of the left axis: each times a power of ten, so every line of the grid reads a round
// figure.
const NICE_STEPS = [1, 1.5, 2, 2.5, 3, 4, 5, 6, 8, 10];

// The top of the left axis: four equal round steps that reach the largest sample.
export function axisTop(largest) {
  const quarter = Math.max(1, Number(largest) || 0) / 4;
  const power = Math.pow(10, Math.floor(Math.log10(quarter)));
  const step = NICE_STEPS.map((n) => n * power).find((n) => n >= quarter - 1e-9 * power);
  return Math.max(1, step) * 4;
}

// Each actor's hits (time, damage) from rows with timestamps, largest total first.
export function collectHits(rows) {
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
export function sampleDps(hits, battleMs, windowMs) {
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
export function bossFractions(all, battleMs) {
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
export function catmullRomControls(p0, p1, p2, p3) {
  return [
    { x: p1.x + (p2.x - p0.x) * 0.25, y: p1.y + (p2.y - p0.y) * 0.25 },
    { x: p2.x - (p3.x - p1.x) * 0.25, y: p2.y - (p3.y - p1.y) * 0.25 },
  ];
}

// The plot's geometry: x of a time, y of a fraction of the height (0 at the bottom).
function plotOf(width, battleMs) {
  const plotW = Math.max(1, width - PAD.left - PAD.right);
  const plotH = CHART_HEIGHT - PAD.top - PAD.bottom;
  return {
    width,
    plotW,
    plotH,
    xAt: (t) => PAD.left + (t / battleMs) * plotW,
    xOfSample: (i) => PAD.left + (i / (SAMPLES - 1)) * plotW,
    yAt: (fraction) => PAD.top + (1 - fraction) * plotH,
  };
}

function drawGrid(ctx, plot, battleMs, grid) {
  ctx.lineWidth = 1;
  ctx.strokeStyle = GRID_COLOR;
  ctx.setLineDash([]);
  for (let k = 0; k <= 4; k += 1) {
    const y = Math.round(PAD.top + (k / 4) * plot.plotH) + 0.5;
    ctx.beginPath();
    ctx.moveTo(PAD.left, y);
    ctx.lineTo(PAD.left + plot.plotW, y);
    ctx.stroke();
  }
  for (let t = grid; t < battleMs; t += grid) {
    const x = Math.round(plot.xAt(t)) + 0.5;
    ctx.beginPath();
    ctx.moveTo(x, PAD.top);
    ctx.lineTo(x, PAD.top + plot.plotH);
    ctx.stroke();
  }
}

// DPS on the left, the ping on the right (when there is one).
function drawAxisLabels(ctx, plot, top, pingTop, withPing) {
  ctx.font = '10px sans-serif';
  ctx.fillStyle = LABEL_COLOR;
  ctx.textBaseline = 'middle';
  for (let k = 0; k <= 4; k += 1) {
    const y = PAD.top + (k / 4) * plot.plotH;
    ctx.textAlign = 'right';
    ctx.fillText(axisDps(top * (1 - k / 4)), PAD.left - 4, y);
    if (withPing) {
      ctx.textAlign = 'left';
      ctx.fillText(Math.round(pingTop * (1 - k / 4)) + 'ms', PAD.left + plot.plotW + 4, y);
    }
  }
}

function drawBossLine(ctx, plot, fractions) {
  ctx.strokeStyle = BOSS_COLOR;
  ctx.lineWidth = 1.5;
  ctx.setLineDash([3, 4]);
  strokeSamples(ctx, fractions, plot.xOfSample, (f) => plot.yAt(f));
}

// Each actor's line: its colour, its name, and whether it is inside the actor filter.
function actorLines(actors, env) {
  const e = env || {};
  const filter = Array.isArray(e.filter) && e.filter.length ? e.filter.map(Number) : null;
  const nameOf = typeof e.actorName === 'function' ? e.actorName : (id) => '#' + id;
  return actors.map((actor, at) => ({
    at,
    name: nameOf(actor.actorId),
    color: laneColor(e, actor.actorId, actor.job, at),
    inside: !filter || filter.includes(actor.actorId),
  }));
}

// Actors outside the filter dashed and underneath, the filtered ones solid on top.
function drawActorLines(ctx, plot, lines, samples, top) {
  const drawLine = ({ at, color, inside }) => {
    ctx.strokeStyle = inside ? color : color + 'bb';
    ctx.lineWidth = inside ? 2 : 1.5;
    ctx.setLineDash(inside ? [] : [5, 3]);
    strokeSamples(ctx, samples[at], plot.xOfSample, (value) => plot.yAt(value / top));
  };
  lines.filter((o) => !o.inside).forEach(drawLine);
  lines.filter((o) => o.inside).forEach(drawLine);
}

function drawPingLine(ctx, plot, ping, pingTop) {
  const points = ping.map((p) => ({ x: plot.xAt(Number(p.tsMs) || 0), y: plot.yAt(Number(p.pingMs) / pingTop) }));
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

// Every line drawn: each actor's in its colour and style, the boss health, the ping.
function drawLegendAndAxis(legend, axis, battleMs, grid, lines) {
  if (legend) {
    legend.replaceChildren(...lines.actors.map((line) => legendItem(line.name, line.color, line.inside ? '' : '5,3')), legendItem('Boss HP', 'rgba(220,60,60,0.9)', '3,4'));
    if (lines.withPing) legend.appendChild(legendItem('Ping', 'rgba(255,255,255,0.9)', '2,4'));
  }
  if (axis) {
    const seconds = battleMs / 1000;
    const labels = [];
    for (let t = 0; t < battleMs; t += grid) labels.push({ at: t / 1000, text: clockLabel(t / 1000) });
    labels.push({ at: seconds, text: clockLabel(seconds) });
    timeAxisLabels(axis, seconds, labels, PAD.left);
  }
}

function pingSamples(details) {
  return details && Array.isArray(details.pingHistory) ? details.pingHistory.filter((p) => p && isFiniteNumber(Number(p.pingMs))) : [];
}

// env: { filter: [ids] | null, actorJob(id, job) -> class name, jobColor(job) -> colour,
//        actorName(id) -> name }
export function renderDpsChart(elements, details, unfiltered, env) {
  const { canvas, legend, axis } = elements || {};
  if (!canvas) return null;
  const source = unfiltered || details || {};
  const rows = Array.isArray(source.skills) ? source.skills : [];
  const battleMs = Number((unfiltered && unfiltered.battleTimeMs) || (details && details.battleTimeMs)) || 0;
  const { actors, all } = battleMs > 0 ? collectHits(rows) : { actors: [], all: [] };
  if (actors.length === 0) {
    clearChart(canvas, legend, axis);
    return null;
  }
  const windowMs = rollingWindowMs(battleMs);
  const plot = plotOf((canvas.parentElement && canvas.parentElement.clientWidth) || 300, battleMs);
  const ctx = sizeCanvas(canvas, plot.width, CHART_HEIGHT);
  const samples = actors.map((actor) => sampleDps(actor.hits, battleMs, windowMs));
  const top = axisTop(Math.max(0, ...samples.flat()));
  const lines = actorLines(actors, env);
  const ping = pingSamples(details);
  const pingTop = Math.max(0, ...ping.map((p) => Number(p.pingMs))) || 1;
  const grid = gridIntervalMs(battleMs);
  if (ctx) {
    ctx.clearRect(0, 0, plot.width, CHART_HEIGHT);
    drawGrid(ctx, plot, battleMs, grid);
    drawAxisLabels(ctx, plot, top, pingTop, ping.length > 0);
    drawBossLine(ctx, plot, bossFractions(all, battleMs));
    drawActorLines(ctx, plot, lines, samples, top);
    if (ping.length > 0) drawPingLine(ctx, plot, ping, pingTop);
    ctx.setLineDash([]);
  }
  drawLegendAndAxis(legend, axis, battleMs, grid, { actors: lines, withPing: ping.length > 0 });
  return { windowMs, grid, top, pingTop: ping.length ? pingTop : null, actors: actors.length };
}
