// The meter's motion clock. Every moving part of the meter (the battle clock's seconds and
// states, the fighting dot's halo) asks it for the pictures its changes need, and everything
// else the meter writes tells it that a picture is drawn. Each picture the web view draws costs
// about as much as any other, whatever changed in it, so the clock puts a part's change into a
// picture drawn anyway (a new snapshot's, another part's) whenever one comes within the part's
// window, and draws a picture for a part alone only within a budget of PICTURE_BUDGET pictures
// in any second, counting every picture; a part that finds the budget spent waits for the next
// picture. Nothing on the meter moves by a CSS animation or transition: a running one, even a
// stepped one, makes the web view draw a picture at every display frame.

const REDUCED_MOTION = '(prefers-reduced-motion: reduce)';

const PICTURE_BUDGET = 4;
const BUDGET_WINDOW_MS = 1000;
// Writes this close together land in one picture.
const FRAME_MS = 20;
// A timer may fire this much before the time it was set for.
const TIMER_SLACK_MS = 1;

function motionReduced() {
  return typeof window.matchMedia === 'function' && window.matchMedia(REDUCED_MOTION).matches;
}

// Runs `listener` when the reduced-motion preference changes.
function onMotionPreferenceChange(listener) {
  if (typeof window.matchMedia !== 'function') return;
  const query = window.matchMedia(REDUCED_MOTION);
  if (typeof query.addEventListener === 'function') query.addEventListener('change', listener);
}

// A part: `joinsFrom()` is the time from which its next change may show in a picture drawn
// anyway, `dueBy()` the time by which it is drawn on its own (Infinity for both when nothing
// is ahead), and `advance(now)` shows what may show by `now`. The page scripts are bundled
// apart, each with its own copy of this module: the page application hands its `motionClock`
// to the factories of the other scripts, so that all the meter's motion runs on one clock.
function createMotionClock() {
  const parts = new Set();
  // When the pictures of the last second were drawn, oldest first.
  const pictures = [];
  let timer = 0;
  let timerAt = Infinity;
  let joining = false;

  const count = (at) => {
    while (pictures.length > 0 && pictures[0] <= at - BUDGET_WINDOW_MS) pictures.shift();
    if (pictures.length === 0 || at - pictures[pictures.length - 1] >= FRAME_MS) pictures.push(at);
  };
  // The first time from `at` on at which a picture of a part's own stays within the budget.
  const budgetFreeAt = (at) => {
    const recent = pictures.filter((drawnAt) => drawnAt > at - BUDGET_WINDOW_MS);
    return recent.length < PICTURE_BUDGET ? at : recent[recent.length - PICTURE_BUDGET] + BUDGET_WINDOW_MS;
  };
  // Every part whose change may come by `at` takes it in the picture drawn then.
  const join = (at) => {
    joining = true;
    try {
      for (const part of [...parts]) if (part.joinsFrom() <= at + TIMER_SLACK_MS) part.advance(at);
    } finally {
      joining = false;
    }
  };

  function schedule() {
    let next = Infinity;
    for (const part of parts) next = Math.min(next, part.dueBy());
    if (next !== Infinity) next = budgetFreeAt(next);
    if (next === timerAt) return;
    clearTimeout(timer);
    timer = 0;
    timerAt = next;
    // Timers count whole milliseconds: rounded down, one would fire before its change is due.
    if (next !== Infinity) timer = setTimeout(fire, Math.max(0, Math.ceil(next - performance.now())));
  }

  function fire() {
    timer = 0;
    timerAt = Infinity;
    // A hidden page draws nothing: its parts wait until it shows again.
    if (document.hidden) return;
    const at = performance.now();
    const due = [...parts].some((part) => part.dueBy() <= at + TIMER_SLACK_MS);
    if (due && budgetFreeAt(at) <= at + TIMER_SLACK_MS) {
      count(at);
      join(at);
    }
    schedule();
  }

  document.addEventListener('visibilitychange', () => {
    if (!document.hidden) schedule();
  });

  return {
    // Adds a part, or takes a changed part's times anew.
    add(part) {
      parts.add(part);
      schedule();
    },
    remove(part) {
      if (parts.delete(part)) schedule();
    },
    has: (part) => parts.has(part),
    // Something on the meter changed now: the web view draws a picture of it, and the parts
    // whose change may come now take it in the same picture.
    drawn() {
      if (joining) return;
      const at = performance.now();
      count(at);
      join(at);
      schedule();
    },
  };
}

// This script's clock: the page's own in the page application's script.
export const motionClock = createMotionClock();

// The fighting dot's halo blinks on its 1.6 s cycle: bright (the style sheet's opacity .32 at
// its own size) for the first half, dim (opacity .08, scaled 1.55) for the second, written as
// custom properties of the dot that the halo's style reads (a class would also set the
// overlay's size observer measuring the meter). Each change may come up to JOIN_MS before or
// after its time, in a picture drawn anyway. Stopped, the halo rests bright.
const BEACON_HALF_CYCLE_MS = 800;
const BEACON_DIM = { opacity: '0.08', scale: '1.55' };
export const JOIN_MS = 250;

export function createBeacon(dot, clock = motionClock) {
  let wanted = false;
  let startedAt = 0;
  // Changes shown since the start; odd while dim.
  let flips = 0;
  let dim = false;

  const write = (next) => {
    if (next === dim) return;
    dim = next;
    if (next) {
      dot.style.setProperty('--beacon-opacity', BEACON_DIM.opacity);
      dot.style.setProperty('--beacon-scale', BEACON_DIM.scale);
    } else {
      dot.style.removeProperty('--beacon-opacity');
      dot.style.removeProperty('--beacon-scale');
    }
  };
  const nextFlipAt = () => startedAt + (flips + 1) * BEACON_HALF_CYCLE_MS;
  const part = {
    joinsFrom: () => nextFlipAt() - JOIN_MS,
    dueBy: () => nextFlipAt() + JOIN_MS,
    advance(now) {
      const reached = Math.floor((now - startedAt + JOIN_MS) / BEACON_HALF_CYCLE_MS);
      if (reached <= flips) return;
      flips = reached;
      write(flips % 2 === 1);
    },
  };
  const apply = () => {
    if (wanted && !motionReduced() && !document.hidden) {
      if (!clock.has(part)) clock.add(part);
    } else if (clock.has(part)) {
      clock.remove(part);
      write(false);
    }
  };
  document.addEventListener('visibilitychange', apply);
  onMotionPreferenceChange(apply);

  return {
    // The cycle starts bright each time the dot starts fighting.
    run(on) {
      if (on && !wanted) {
        startedAt = performance.now();
        flips = 0;
        write(false);
      }
      wanted = !!on;
      apply();
    },
  };
}
