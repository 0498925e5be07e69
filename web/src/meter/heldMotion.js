// The meter's moving parts, advanced by one timer through a few held samples: the web view
// draws a new picture of the overlay only when one of them changes. A running CSS animation or
// transition, even a stepped one, makes it draw a picture at every display frame instead,
// which beside a game costs many times more. The parts step together on one grid of page time,
// so that a bar's step and the halo's next sample share a picture.

const REDUCED_MOTION = '(prefers-reduced-motion: reduce)';
// 15 steps a second: a bar's or the HP fill's step, half a sample of the halo.
const STEP_MS = 1600 / 24;

export function motionReduced() {
  return typeof window.matchMedia === 'function' && window.matchMedia(REDUCED_MOTION).matches;
}

// Runs `listener` when the reduced-motion preference changes.
export function onMotionPreferenceChange(listener) {
  if (typeof window.matchMedia !== 'function') return;
  const query = window.matchMedia(REDUCED_MOTION);
  if (typeof query.addEventListener === 'function') query.addEventListener('change', listener);
}

// The step grid: step n falls at n × STEP_MS of page time. Each mover is called with the step
// number at every step while it answers true; the timer runs only while a mover does.
const movers = new Set();
let stepTimer = 0;

export function stepNow() {
  return Math.floor(performance.now() / STEP_MS);
}

function runStep() {
  stepTimer = 0;
  const step = stepNow();
  for (const mover of [...movers]) {
    if (!mover(step)) movers.delete(mover);
  }
  scheduleStep();
}

function scheduleStep() {
  if (stepTimer || movers.size === 0) return;
  // Timers count whole milliseconds: rounded down, one would fire before its step.
  const due = (stepNow() + 1) * STEP_MS;
  stepTimer = setTimeout(runStep, Math.max(0, Math.ceil(due - performance.now())));
}

function addMover(mover) {
  movers.add(mover);
  scheduleStep();
}

function percentText(value) {
  return Number(value.toFixed(2)) + '%';
}

// Widths that ease to a new value in `steps` held steps, the first at once (as a CSS
// steps(n, jump-start) transition would) and each further one on the next step of the grid
// that lies at least half a step later: set (element, width, {eased}) writes "<number>%"
// widths; the same width again writes nothing. A first width, reduced motion, a hidden page or
// `eased` false (a part that was not on screen, a skin without easing) take the new width at
// once; a new width while one is under way eases on from the width shown.
export function createHeldWidths({ steps }) {
  const moving = new Map();
  const shown = new WeakMap();
  const targets = new WeakMap();

  const show = (element, value, text) => {
    shown.set(element, value);
    element.style.width = text;
  };
  const advance = (step) => {
    for (const [element, move] of moving) {
      if (step < move.secondStep) continue;
      const at = 2 + step - move.secondStep;
      if (at >= steps) {
        moving.delete(element);
        show(element, move.to, move.text);
      } else {
        const value = move.from + ((move.to - move.from) * at) / steps;
        show(element, value, percentText(value));
      }
    }
    return moving.size > 0;
  };

  return {
    set(element, text, options) {
      if (targets.get(element) === text) return;
      targets.set(element, text);
      const to = parseFloat(text);
      const from = shown.get(element);
      const eased = !!(options && options.eased) && !motionReduced() && !document.hidden;
      if (!eased || from === undefined || !Number.isFinite(to) || from === to) {
        moving.delete(element);
        show(element, Number.isFinite(to) ? to : 0, text);
        return;
      }
      const secondStep = Math.ceil((performance.now() + STEP_MS / 2) / STEP_MS);
      moving.set(element, { from, to, text, secondStep });
      show(element, from + (to - from) / steps, percentText(from + (to - from) / steps));
      addMover(advance);
    },
  };
}

// The fighting dot's halo: its ease-in-out pulse (opacity .32 to .08 and scale 1 to 1.55 and
// back over 1.6 s) sampled twelve times a cycle, each sample held for two steps of the grid,
// written as custom properties of the dot that the halo's style reads. Stopped, the halo rests
// at its first sample (the style sheet's values).
const BEACON_SAMPLES = [
  [0.32, 1],
  [0.307, 1.031],
  [0.264, 1.127],
  [0.2, 1.275],
  [0.136, 1.423],
  [0.093, 1.519],
  [0.08, 1.55],
  [0.093, 1.519],
  [0.136, 1.423],
  [0.2, 1.275],
  [0.264, 1.127],
  [0.307, 1.031],
];
const STEPS_PER_SAMPLE = 2;

export function createBeacon(dot) {
  let wanted = false;
  let firstStep = 0;
  let running = false;
  // The sample on screen; at rest the style sheet shows the first.
  let written = 0;

  const write = (sample) => {
    if (sample === written) return;
    written = sample;
    if (sample === 0) {
      dot.style.removeProperty('--beacon-opacity');
      dot.style.removeProperty('--beacon-scale');
      return;
    }
    const [opacity, scale] = BEACON_SAMPLES[sample];
    dot.style.setProperty('--beacon-opacity', String(opacity));
    dot.style.setProperty('--beacon-scale', String(scale));
  };
  const pulse = (step) => {
    if (!running) return false;
    write(Math.floor((step - firstStep) / STEPS_PER_SAMPLE) % BEACON_SAMPLES.length);
    return true;
  };
  const apply = () => {
    const run = wanted && !motionReduced() && !document.hidden;
    if (run && !running) {
      running = true;
      addMover(pulse);
    } else if (!run && running) {
      running = false;
      write(0);
    }
  };
  document.addEventListener('visibilitychange', apply);
  onMotionPreferenceChange(apply);

  return {
    // The pulse starts from its first sample each time the dot starts fighting.
    run(on) {
      if (on && !wanted) firstStep = stepNow();
      wanted = !!on;
      apply();
    },
  };
}
