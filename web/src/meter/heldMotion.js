// The meter's moving parts, advanced by timers through a few held samples: the web view draws
// a new picture of the overlay only when one of them changes. A running CSS animation or
// transition, even a stepped one, makes it draw a picture at every display frame instead,
// which beside a game costs many times more.

const REDUCED_MOTION = '(prefers-reduced-motion: reduce)';

export function motionReduced() {
  return typeof window.matchMedia === 'function' && window.matchMedia(REDUCED_MOTION).matches;
}

// Runs `listener` when the reduced-motion preference changes.
export function onMotionPreferenceChange(listener) {
  if (typeof window.matchMedia !== 'function') return;
  const query = window.matchMedia(REDUCED_MOTION);
  if (typeof query.addEventListener === 'function') query.addEventListener('change', listener);
}

function percentText(value) {
  return Number(value.toFixed(2)) + '%';
}

// Widths that ease to a new value in `steps` held steps over `durationMs`, the first step at
// once (as a CSS steps(n, jump-start) transition would): set (element, width, {eased}) writes
// "<number>%" widths; the same width again writes nothing. A first width, reduced motion, a
// hidden page or `eased` false (a part that was not on screen, a skin without easing) take the
// new width at once; a new width while one is under way eases on from the width shown.
export function createHeldWidths({ steps, durationMs }) {
  const stepMs = durationMs / steps;
  const moving = new Map();
  const shown = new WeakMap();
  const targets = new WeakMap();
  let timer = 0;

  const show = (element, value, text) => {
    shown.set(element, value);
    element.style.width = text;
  };

  function advance() {
    timer = 0;
    const now = performance.now();
    let nextAt = Infinity;
    for (const [element, move] of moving) {
      const step = Math.min(steps, 1 + Math.floor((now - move.startedAt) / stepMs));
      if (step >= steps) {
        moving.delete(element);
        show(element, move.to, move.text);
        continue;
      }
      if (step !== move.step) {
        move.step = step;
        const value = move.from + ((move.to - move.from) * step) / steps;
        show(element, value, percentText(value));
      }
      nextAt = Math.min(nextAt, move.startedAt + step * stepMs);
    }
    // Timers count whole milliseconds: rounded down, one would fire before its step is due.
    if (moving.size > 0) timer = setTimeout(advance, Math.max(0, Math.ceil(nextAt - performance.now())));
  }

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
      moving.set(element, { from, to, text, startedAt: performance.now(), step: 0 });
      if (timer) clearTimeout(timer);
      advance();
    },
  };
}

// The fighting dot's halo: its ease-in-out pulse (opacity .32 to .08 and scale 1 to 1.55 and
// back over 1.6 s) sampled twelve times a cycle and held between samples, written as custom
// properties of the dot that the halo's style reads. Stopped, the halo rests at its first
// sample (the style sheet's values).
const BEACON_CYCLE_MS = 1600;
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

export function createBeacon(dot) {
  const sampleMs = BEACON_CYCLE_MS / BEACON_SAMPLES.length;
  let wanted = false;
  let startedAt = 0;
  let timer = 0;
  // The sample on screen; at rest the style sheet shows the first.
  let written = 0;

  const rest = () => {
    clearTimeout(timer);
    timer = 0;
    if (written !== 0) {
      written = 0;
      dot.style.removeProperty('--beacon-opacity');
      dot.style.removeProperty('--beacon-scale');
    }
  };
  function pulse() {
    const elapsed = performance.now() - startedAt;
    const sample = Math.floor(elapsed / sampleMs) % BEACON_SAMPLES.length;
    if (sample !== written) {
      written = sample;
      const [opacity, scale] = BEACON_SAMPLES[sample];
      dot.style.setProperty('--beacon-opacity', String(opacity));
      dot.style.setProperty('--beacon-scale', String(scale));
    }
    timer = setTimeout(pulse, Math.ceil(sampleMs - (elapsed % sampleMs)));
  }
  const apply = () => {
    if (wanted && !motionReduced() && !document.hidden) {
      if (!timer) pulse();
    } else {
      rest();
    }
  };
  document.addEventListener('visibilitychange', apply);
  onMotionPreferenceChange(apply);

  return {
    // The pulse starts from its first sample each time the dot starts fighting.
    run(on) {
      if (on && !wanted) startedAt = performance.now();
      wanted = !!on;
      apply();
    },
    isRunning: () => timer !== 0,
  };
}
