// What the details view's two canvas charts share: colours, grid spacing, axis texts, canvas
// sizing, legends and time axes.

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

// Grid spacing of both charts for a fight of the given length.
export function gridIntervalMs(battleMs) {
  if (battleMs > 300000) return 60000;
  if (battleMs > 60000) return 30000;
  return 10000;
}

export function clockLabel(seconds) {
  const s = Math.max(0, Math.round(seconds));
  return Math.floor(s / 60) + ':' + String(s % 60).padStart(2, '0');
}

// The colour of an actor's line or lane: its class colour, else a lane colour by position.
export function laneColor(env, actorId, job, at) {
  const e = env || {};
  const known = typeof e.actorJob === 'function' ? e.actorJob(actorId, job) : job;
  return (typeof e.jobColor === 'function' && e.jobColor(known)) || LANE_COLORS[at % LANE_COLORS.length];
}

export function sizeCanvas(canvas, cssWidth, cssHeight) {
  const ratio = window.devicePixelRatio || 1;
  canvas.style.width = cssWidth + 'px';
  canvas.style.height = cssHeight + 'px';
  canvas.width = Math.ceil(cssWidth * ratio);
  canvas.height = Math.ceil(cssHeight * ratio);
  const ctx = canvas.getContext('2d');
  if (ctx) ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
  return ctx;
}

export function clearChart(canvas, legend, axis) {
  if (canvas) {
    canvas.width = 0;
    canvas.height = 0;
    canvas.style.width = '0px';
    canvas.style.height = '0px';
  }
  if (legend) legend.replaceChildren();
  if (axis) axis.replaceChildren();
}

export function legendItem(label, color, dash) {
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
export function timeAxisLabels(axis, seconds, labels, inset) {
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

// A polyline through the points of a sample list.
export function strokeSamples(ctx, values, xAt, yAt) {
  ctx.beginPath();
  values.forEach((value, i) => {
    if (i === 0) ctx.moveTo(xAt(i), yAt(value));
    else ctx.lineTo(xAt(i), yAt(value));
  });
  ctx.stroke();
}
