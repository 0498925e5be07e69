// The details view's skill timeline: one lane per skill, an icon per hit. It draws the models
// it is handed; the icons it loads itself redraw it when they arrive.
import { skillIcons } from '../icons/iconAccess.js';
import { gridIntervalMs, clockLabel, laneColor, sizeCanvas, clearChart, timeAxisLabels } from './chartParts.js';

const MAX_LANES = 15;
const ICON = 22;
const LANE_HEIGHT = 30;
const ICON_TOP = 4;

// Lanes of the rows with timestamps, one per name and DOT flag, ordered by compare.
export function buildLanes(rows, compare) {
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

function scheduleRedraw() {
  if (redrawScheduled) return;
  redrawScheduled = true;
  requestAnimationFrame(() => {
    redrawScheduled = false;
    if (lastTimeline) renderTimeline(...lastTimeline);
  });
}

// An object address for a candidate: the resolver's cached download, else a fetch of our own.
function blobUrl(address) {
  const icons = skillIcons();
  const viaResolver = icons && typeof icons._fetchAsBlob === 'function' ? icons._fetchAsBlob(address) : Promise.resolve(null);
  return viaResolver
    .then(
      (url) =>
        url ||
        fetch(address, { credentials: 'omit' })
          .then((r) => (r.ok ? r.blob() : null))
          .then((blob) => (blob ? URL.createObjectURL(blob) : null)),
    )
    .catch(() => null);
}

// The lane's icon, tried candidate by candidate; null when the lane has no candidate.
function loadTimelineIcon(lane) {
  const key = String(lane.code) + '::' + (lane.isDot ? 'dot' : 'hit');
  if (timelineIconCache.has(key)) return timelineIconCache.get(key);
  const icons = skillIcons();
  const candidates = icons ? icons.getIconCandidates({ code: lane.code, job: lane.job, isDot: lane.isDot }) : [];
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
    blobUrl(address).then((url) => {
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

// One hit: the icon once it has loaded, a square while it loads, a dot without one.
function drawMark(ctx, icon, color, x, y) {
  if (icon && icon.ready) {
    ctx.drawImage(icon.image, x - ICON / 2, y, ICON, ICON);
    return;
  }
  ctx.fillStyle = color;
  if (icon) {
    ctx.globalAlpha = 0.6;
    ctx.fillRect(x - ICON / 2, y, ICON, ICON);
  } else {
    ctx.globalAlpha = 0.8;
    ctx.beginPath();
    ctx.arc(x, y + ICON / 2, 5, 0, Math.PI * 2);
    ctx.fill();
  }
  ctx.globalAlpha = 1;
}

// Hit times across the canvas, inset by half an icon on both sides so that the icons of the
// first and the last hits stand whole inside it.
export function timeX(t, battleMs, width) {
  const span = Math.max(0, width - ICON);
  return ICON / 2 + (battleMs > 0 ? t / battleMs : 0) * span;
}

function drawLanes(ctx, lanes, size, battleMs, env) {
  const { width, height } = size;
  ctx.clearRect(0, 0, width, height);
  lanes.forEach((lane, i) => {
    ctx.fillStyle = i % 2 === 0 ? 'rgba(255,255,255,0.03)' : 'rgba(0,0,0,0.1)';
    ctx.fillRect(0, i * LANE_HEIGHT, width, LANE_HEIGHT);
  });
  ctx.strokeStyle = 'rgba(255,255,255,0.08)';
  ctx.lineWidth = 1;
  const grid = gridIntervalMs(battleMs);
  for (let t = grid; t < battleMs; t += grid) {
    const x = Math.round(timeX(t, battleMs, width)) + 0.5;
    ctx.beginPath();
    ctx.moveTo(x, 0);
    ctx.lineTo(x, height);
    ctx.stroke();
  }
  let marks = 0;
  lanes.forEach((lane, i) => {
    const color = laneColor(env, lane.actorId, lane.job, i);
    const icon = loadTimelineIcon(lane);
    const y = i * LANE_HEIGHT + ICON_TOP;
    for (const t of lane.times) {
      marks += 1;
      drawMark(ctx, icon, color, timeX(t, battleMs, width), y);
    }
  });
  return marks;
}

function legendEntry(lane) {
  const icons = skillIcons();
  const item = document.createElement('span');
  item.className = 'timelineLegendItem';
  const img = document.createElement('img');
  img.className = 'timelineLegendIcon isPlaceholder';
  img.alt = '';
  img.src = icons && icons.PLACEHOLDER ? icons.PLACEHOLDER : '';
  if (icons) {
    img.addEventListener('error', () => icons.handleImgError(img));
    icons.applyIconToImage(img, { code: lane.code, job: lane.job, isDot: lane.isDot });
  }
  const name = document.createElement('span');
  name.textContent = lane.name ? String(lane.name) : 'Skill ' + lane.code;
  item.append(img, name);
  return item;
}

function drawAxis(axis, seconds, battleMs, width) {
  const ticks = Math.min(12, Math.ceil(seconds / (gridIntervalMs(battleMs) / 1000)) + 1);
  const labels = [];
  for (let i = 0; i <= ticks; i += 1) {
    const at = Math.round((i / ticks) * seconds);
    labels.push({ at, text: clockLabel(at) });
  }
  axis.style.width = width + 'px';
  timeAxisLabels(axis, seconds, labels, ICON / 2);
}

// env: { compare(a, b), actorJob(id, job), jobColor(job) }
export function renderTimeline(elements, details, unfiltered, env) {
  const { canvas, viewport, legend, axis } = elements || {};
  if (!canvas) return null;
  lastTimeline = [elements, details, unfiltered, env];
  const rows = details && Array.isArray(details.skills) ? details.skills : [];
  const battleMs = Number((unfiltered && unfiltered.battleTimeMs) || (details && details.battleTimeMs)) || 0;
  const e = env || {};
  const lanes = battleMs > 0 && rows.length ? buildLanes(rows, e.compare) : [];
  if (lanes.length === 0) {
    clearChart(canvas, legend, axis);
    return null;
  }
  const seconds = battleMs / 1000;
  const minWidth = Math.max(1, ((viewport && viewport.clientWidth) || 300) - 24);
  const pps = Math.max(8, minWidth / seconds);
  const width = Math.max(minWidth, Math.ceil(seconds * pps));
  const height = lanes.length * LANE_HEIGHT;
  const ctx = sizeCanvas(canvas, width, height);
  const marks = ctx ? drawLanes(ctx, lanes, { width, height }, battleMs, e) : 0;
  if (legend) legend.replaceChildren(...lanes.map(legendEntry));
  if (axis) drawAxis(axis, seconds, battleMs, width);
  return { lanes: lanes.map((l) => ({ name: l.name, hits: l.times.length })), width, height, marks };
}
