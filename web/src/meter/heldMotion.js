// The meter's moving parts, advanced by one clock through a few held samples: the web view
// draws a new picture of the overlay only when one of them changes. A running CSS animation
// or transition, even a stepped one, makes it draw a picture at every display frame instead,
// which beside a game costs many times more. Each picture has a cost of its own, whatever
// changed in it, so the clock puts the changes of different parts into the same pictures:
// the widths' steps fall on one grid of ticks, and the halo's next sample comes a little early
// when a picture is drawn anyway.

const REDUCED_MOTION = '(prefers-reduced-motion: reduce)';

// The grid of the widths' steps while any of them moves: the HP fill's step, which the bars'
// 65 ms steps snap to.
const TICK_MS = 64;
// A timer may fire this much before the time it was set for.
const TIMER_SLACK_MS = 1;

export function motionReduced() {
  return typeof window.matchMedia === 'function' && window.matchMedia(REDUCED_MOTION).matches;
}

// Runs `listener` when the reduced-motion preference changes.
export function onMotionPreferenceChange(listener) {
  if (typeof window.matchMedia !== 'function') return;
  const query = window.matchMedia(REDUCED_MOTION);
  if (typeof query.addEventListener === 'function') query.addEventListener('change', listener);
}

// A clock's parts: `due()` is the time of a part's next step (Infinity when it has none); a
// part with `joinsFrom()` may take that step from then on in a picture drawn anyway;
// `advance(now)` shows what is due by now. The page scripts are bundled apart, each with its
// own copy of this module: the page application hands its `motionClock` to the factories of
// the other scripts, so that all the meter's motion runs on one clock.
export function createMotionClock() {
  const parts = new Set();
  let timer = 0;
  let timerAt = Infinity;
  // Tick 0 of the widths' grid, while a width moves.
  let gridOrigin = null;

  function schedule() {
    let next = Infinity;
    for (const part of parts) next = Math.min(next, part.due());
    if (next === timerAt) return;
    clearTimeout(timer);
    timer = 0;
    timerAt = next;
    // Timers count whole milliseconds: rounded down, one would fire before its step is due.
    if (next !== Infinity) timer = setTimeout(fire, Math.max(0, Math.ceil(next - performance.now())));
  }

  function fire() {
    timer = 0;
    timerAt = Infinity;
    const now = performance.now();
    for (const part of parts) {
      if (part.due() <= now + TIMER_SLACK_MS || (part.joinsFrom && part.joinsFrom() <= now)) part.advance(now);
    }
    schedule();
  }

  return {
    add(part) {
      parts.add(part);
      schedule();
    },
    remove(part) {
      if (!parts.delete(part)) return;
      if (part.moves && ![...parts].some((other) => other.moves)) gridOrigin = null;
      schedule();
    },
    has: (part) => parts.has(part),
    // Widths that start moving while none moves start the grid.
    startGrid(now) {
      if (gridOrigin === null) gridOrigin = now;
    },
    onGrid(at) {
      if (gridOrigin === null) return at;
      return gridOrigin + Math.round((at - gridOrigin) / TICK_MS) * TICK_MS;
    },
    // Something is drawn now: a part whose next step may come early takes it in this picture.
    joinPicture() {
      const now = performance.now();
      let joined = false;
      for (const part of parts) {
        if (part.joinsFrom && part.joinsFrom() <= now) {
          part.advance(now);
          joined = true;
        }
      }
      if (joined) schedule();
    },
  };
}

// This script's clock: the page's own in the page application's script.
export const motionClock = createMotionClock();

function percentText(value) {
  return Number(value.toFixed(2)) + '%';
}

// Widths that ease to a new value in `steps` held steps over `durationMs`, the first step at
// once (as a CSS steps(n, jump-start) transition would) and the others on the clock's grid:
// set (element, width, {eased}) writes "<number>%" widths; the same width again writes
// nothing. A first width, reduced motion, a hidden page or `eased` false (a part that was not
// on screen, a skin without easing) take the new width at once; a new width while one is
// under way eases on from the width shown.
export function createHeldWidths({ steps, durationMs }, clock = motionClock) {
  const stepMs = durationMs / steps;
  const moving = new Map();
  const shown = new WeakMap();
  const targets = new WeakMap();

  const show = (element, value, text) => {
    shown.set(element, value);
    element.style.width = text;
  };
  const stepAt = (move, step) => clock.onGrid(move.startedAt + step * stepMs);
  const valueAt = (move, step) => move.from + ((move.to - move.from) * (step + 1)) / steps;

  const part = {
    moves: true,
    due() {
      let next = Infinity;
      for (const move of moving.values()) next = Math.min(next, stepAt(move, move.step + 1));
      return next;
    },
    advance(now) {
      for (const [element, move] of moving) {
        let step = move.step;
        while (step < steps - 1 && stepAt(move, step + 1) <= now + TIMER_SLACK_MS) step += 1;
        if (step === move.step) continue;
        move.step = step;
        if (step === steps - 1) {
          moving.delete(element);
          show(element, move.to, move.text);
        } else {
          show(element, valueAt(move, step), percentText(valueAt(move, step)));
        }
      }
      if (moving.size === 0) clock.remove(part);
    },
  };

  return {
    set(element, text, options) {
      if (targets.get(element) === text) return;
      targets.set(element, text);
      const to = parseFloat(text);
      const from = shown.get(element);
      const eased = !!(options && options.eased) && !motionReduced() && !document.hidden && steps > 1;
      moving.delete(element);
      if (!eased || from === undefined || !Number.isFinite(to) || from === to) {
        show(element, Number.isFinite(to) ? to : 0, text);
      } else {
        // Step 0 shows at once; the last step shows the width as given.
        const now = performance.now();
        clock.startGrid(now);
        const move = { from, to, text, startedAt: now, step: 0 };
        moving.set(element, move);
        show(element, valueAt(move, 0), percentText(valueAt(move, 0)));
      }
      clock.joinPicture();
      if (moving.size > 0) clock.add(part);
      else clock.remove(part);
    },
  };
}

// The fighting dot's halo: its ease-in-out pulse (opacity .32 to .08 and scale 1 to 1.55 and
// back over 1.6 s) sampled eight times a cycle and held between samples, written as custom
// properties of the dot that the halo's style reads. A sample may be shown up to one tick of
// the grid before its time, in a picture drawn anyway. Stopped, the halo rests at its first
// sample (the style sheet's values).
const BEACON_CYCLE_MS = 1600;
const BEACON_SAMPLES = [
  [0.32, 1],
  [0.289, 1.071],
  [0.2, 1.275],
  [0.111, 1.479],
  [0.08, 1.55],
  [0.111, 1.479],
  [0.2, 1.275],
  [0.289, 1.071],
];
const BEACON_EARLY_MS = TICK_MS;

export function createBeacon(dot, clock = motionClock) {
  const sampleMs = BEACON_CYCLE_MS / BEACON_SAMPLES.length;
  let wanted = false;
  let startedAt = 0;
  // Samples shown since the start (the first counts as 0); at rest the style sheet shows the
  // first sample.
  let count = 0;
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
  const part = {
    due: () => startedAt + (count + 1) * sampleMs,
    joinsFrom: () => startedAt + (count + 1) * sampleMs - BEACON_EARLY_MS,
    advance(now) {
      const reached = Math.floor((now - startedAt + BEACON_EARLY_MS) / sampleMs);
      if (reached <= count) return;
      count = reached;
      write(count % BEACON_SAMPLES.length);
    },
  };
  const apply = () => {
    if (wanted && !motionReduced() && !document.hidden) {
      if (!clock.has(part)) clock.add(part);
    } else if (clock.has(part)) {
      clock.remove(part);
      write(0);
    }
  };
  document.addEventListener('visibilitychange', apply);
  onMotionPreferenceChange(apply);

  return {
    // The pulse starts from its first sample each time the dot starts fighting.
    run(on) {
      if (on && !wanted) {
        startedAt = performance.now();
        count = 0;
        write(0);
      }
      wanted = !!on;
      apply();
    },
  };
}
