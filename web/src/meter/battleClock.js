// The meter's battle clock: the fight's time as mm:ss with a status dot, and the status line
// that tells why the clock stands still. The back end's battle time only moves with hits, so
// between hits the clock runs on by itself for a moment and then passes through grace, ended
// and idle as the value stays the same. What it shows between values comes from the page's
// motion clock, which the options hand over (this script is bundled with a copy of its own).
import { isFiniteNumber } from '../lib/text.js';
import { formatBattleTime } from '../lib/formats.js';
import { writeHidden, writeText } from './writes.js';
import { createBeacon, motionClock, JOIN_MS } from './motionClock.js';

const STATES = ['state-fighting', 'state-grace', 'state-ended', 'state-idle'];
const STATUS_LINE_STATES = ['state-grace', 'state-ended', 'state-idle'];
// How long the tick runs on past the last change of the value.
const RUN_ON_MS = 5000;

function stateFor(frozen, limits) {
  if (frozen >= limits.idleMs) return 'state-idle';
  if (frozen >= limits.graceMs) return 'state-ended';
  if (frozen >= limits.graceArmMs) return 'state-grace';
  return 'state-fighting';
}

// The provider's text for the current state; "" when there is none or it throws.
function statusText(c) {
  if (!c.provider) return '';
  try {
    const text = c.provider(c.state);
    return text === null || text === undefined ? '' : String(text);
  } catch (_) {
    return '';
  }
}

// Each write answers whether it changed anything.
function writeStatusLine(c) {
  if (!c.analysisEl) return false;
  const show = STATUS_LINE_STATES.includes(c.state);
  const wrote = show && writeText(c.analysisEl, statusText(c));
  return writeHidden(c.analysisEl, !show) || wrote;
}

function setState(c, next) {
  if (next === c.state) return false;
  c.state = next;
  c.root.classList.remove(...STATES);
  if (next) c.root.classList.add(next);
  if (c.statusEl) {
    if (next) c.statusEl.dataset.state = next;
    else delete c.statusEl.dataset.state;
  }
  if (c.beacon) c.beacon.run(next === 'state-fighting');
  writeStatusLine(c);
  return true;
}

// The whole second the running tick shows at `at`.
const runningSecond = (c, at) => Math.floor((c.value + (at - c.changedAt)) / 1000);

// When the running tick reaches its next second; Infinity once it has stopped or when its run
// ends first.
function nextSecondAt(c) {
  if (!c.runningOn) return Infinity;
  const at = c.changedAt + (c.second + 1) * 1000 - c.value;
  return at < c.changedAt + RUN_ON_MS ? at : Infinity;
}

// The next limit of the state or of the tick's run; Infinity when none is ahead.
function nextLimitAt(c) {
  let next = Infinity;
  for (const limit of [c.limits.graceArmMs, c.limits.graceMs, c.limits.idleMs]) {
    if (limit > c.frozen) next = Math.min(next, c.changedAt + limit);
  }
  if (c.runningOn) next = Math.min(next, c.changedAt + RUN_ON_MS);
  return next;
}

// Shows the clock as it stands at `now`: its state, its status line and its tick. In a
// picture drawn for the motion clock (`joining`) the tick's next second may come up to JOIN_MS
// early. While the value only grows the running tick never goes back a second, so that a
// value that arrives a little behind the run does not show the last second again.
function evaluate(c, now, joining) {
  if (c.value === null) return false;
  const frozen = Math.max(0, Number(now) - c.changedAt) || 0;
  c.frozen = frozen;
  let changed = setState(c, stateFor(frozen, c.limits));
  // The text source may say something else by now (suspended, game gone).
  if (writeStatusLine(c)) changed = true;
  c.runningOn = frozen < RUN_ON_MS;
  if (c.runningOn) {
    const at = joining ? Math.min(Number(now) + JOIN_MS, c.changedAt + RUN_ON_MS - 1) : Number(now);
    c.second = Math.max(c.second, runningSecond(c, at));
  } else {
    c.second = Math.floor(Math.max(0, c.value) / 1000);
  }
  if (writeText(c.tickEl, formatBattleTime(c.runningOn ? c.second * 1000 : c.value))) changed = true;
  return changed;
}

export function createBattleTimeUI(options) {
  const o = options || {};
  if (!o.rootEl) return null;
  const clock = o.motionClock || motionClock;
  const c = {
    root: o.rootEl,
    tickEl: o.tickEl || null,
    statusEl: o.statusEl || null,
    analysisEl: o.analysisEl || null,
    limits: {
      graceArmMs: isFiniteNumber(o.graceArmMs) ? o.graceArmMs : 3000,
      graceMs: isFiniteNumber(o.graceMs) ? o.graceMs : 30000,
      idleMs: isFiniteNumber(o.idleMs) ? o.idleMs : 60000,
    },
    provider: typeof o.getAnalysisText === 'function' ? o.getAnalysisText : null,
    value: null,
    changedAt: 0,
    // How long the value had stood still at the last look, and the second the running tick
    // showed.
    frozen: 0,
    runningOn: false,
    second: 0,
    state: '',
    beacon: o.statusEl ? createBeacon(o.statusEl, clock) : null,
  };
  // The clock asks the motion clock for its seconds and its limits while a value is shown;
  // a second may come up to JOIN_MS before or after its time, in a picture drawn anyway.
  const part = {
    joinsFrom: () => Math.min(nextSecondAt(c) - JOIN_MS, nextLimitAt(c)),
    dueBy: () => Math.min(nextSecondAt(c) + JOIN_MS, nextLimitAt(c)),
    advance: (now) => evaluate(c, now, true),
  };
  // What changed joins the motion clock's picture; the clock takes the part's times anew.
  const drawn = (changed) => {
    if (c.value !== null && c.state) clock.add(part);
    else clock.remove(part);
    if (changed) clock.drawn();
  };
  const visibleClass = o.visibleClass || 'isVisible';
  return {
    setVisible(visible) {
      c.root.classList.toggle(visibleClass, !!visible);
      if (!visible) drawn(setState(c, ''));
    },
    update(now, next) {
      if (!isFiniteNumber(next)) return;
      if (c.value !== null && next === c.value) {
        drawn(evaluate(c, now, false));
        return;
      }
      // A lower value is another fight's, taken as sent.
      const grows = c.value !== null && next > c.value;
      c.value = next;
      c.changedAt = Number(now) || 0;
      c.second = grows ? c.second : 0;
      drawn(evaluate(c, now, false));
    },
    render: (now) => drawn(evaluate(c, now, false)),
    reset() {
      c.value = null;
      c.changedAt = 0;
      c.second = 0;
      c.runningOn = false;
      const wrote = writeText(c.tickEl, '00:00');
      drawn(setState(c, '') || wrote);
    },
    getCombatTimeText: () => formatBattleTime(c.value === null ? 0 : c.value),
    getState: () => c.state,
    isEnded: () => c.state === 'state-ended' || c.state === 'state-idle',
    setAnalysisTextProvider(next) {
      c.provider = typeof next === 'function' ? next : null;
      if (STATUS_LINE_STATES.includes(c.state)) drawn(writeStatusLine(c));
    },
  };
}
