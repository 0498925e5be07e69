// The meter's battle clock: the fight's time as mm:ss with a status dot, and the status line
// that tells why the clock stands still. The back end's battle time only moves with hits, so
// between hits the clock runs on by itself for a moment and then passes through grace, ended
// and idle as the value stays the same.
import { isFiniteNumber } from '../lib/text.js';
import { formatBattleTime } from '../lib/formats.js';
import { writeHidden, writeText } from './writes.js';
import { createBeacon, motionClock } from './heldMotion.js';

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

// What the clock draws joins the page's motion clock, which the options hand over: this
// script is bundled with a copy of its own.
function writeTick(c, text) {
  if (writeText(c.tickEl, text)) c.clock.joinPicture();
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

function writeStatusLine(c) {
  if (!c.analysisEl) return;
  const show = STATUS_LINE_STATES.includes(c.state);
  if (show) {
    const text = statusText(c);
    if (writeText(c.analysisEl, text)) c.clock.joinPicture();
  }
  if (writeHidden(c.analysisEl, !show)) c.clock.joinPicture();
}

function setState(c, next) {
  if (next === c.state) return;
  c.state = next;
  c.root.classList.remove(...STATES);
  if (next) c.root.classList.add(next);
  if (c.statusEl) {
    if (next) c.statusEl.dataset.state = next;
    else delete c.statusEl.dataset.state;
  }
  if (c.beacon) c.beacon.run(next === 'state-fighting');
  writeStatusLine(c);
}

function evaluate(c, now) {
  if (c.value === null) return;
  const frozen = Math.max(0, Number(now) - c.changedAt) || 0;
  setState(c, stateFor(frozen, c.limits));
  // The text source may say something else by now (suspended, game gone).
  writeStatusLine(c);
  writeTick(c, formatBattleTime(frozen < RUN_ON_MS ? c.value + frozen : c.value));
}

// When what the clock shows may next change without a new value: the running tick's next
// second, the end of its run-on or the next state; Infinity when nothing is ahead.
function nextChangeAt(c, now) {
  if (c.value === null || !c.state) return Infinity;
  const frozen = Math.max(0, Number(now) - c.changedAt) || 0;
  let next = Infinity;
  for (const limit of [c.limits.graceArmMs, c.limits.graceMs, c.limits.idleMs]) {
    if (limit > frozen) next = Math.min(next, c.changedAt + limit);
  }
  if (frozen < RUN_ON_MS) {
    const shownMs = c.value + frozen;
    next = Math.min(next, now + 1000 - (shownMs % 1000), c.changedAt + RUN_ON_MS);
  }
  return next;
}

export function createBattleTimeUI(options) {
  const o = options || {};
  if (!o.rootEl) return null;
  const clock = o.motionClock || motionClock;
  const c = {
    clock,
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
    state: '',
    beacon: o.statusEl ? createBeacon(o.statusEl, clock) : null,
  };
  const visibleClass = o.visibleClass || 'isVisible';
  return {
    setVisible(visible) {
      c.root.classList.toggle(visibleClass, !!visible);
      if (!visible) setState(c, '');
    },
    update(now, next) {
      if (!isFiniteNumber(next)) return;
      if (c.value !== null && next === c.value) {
        evaluate(c, now);
        return;
      }
      c.value = next;
      c.changedAt = Number(now) || 0;
      writeTick(c, formatBattleTime(next));
      setState(c, 'state-fighting');
    },
    render: (now) => evaluate(c, now),
    reset() {
      c.value = null;
      c.changedAt = 0;
      writeTick(c, '00:00');
      setState(c, '');
    },
    getCombatTimeText: () => formatBattleTime(c.value === null ? 0 : c.value),
    getState: () => c.state,
    isEnded: () => c.state === 'state-ended' || c.state === 'state-idle',
    nextChangeAt: (now) => nextChangeAt(c, now),
    setAnalysisTextProvider(next) {
      c.provider = typeof next === 'function' ? next : null;
      if (STATUS_LINE_STATES.includes(c.state)) writeStatusLine(c);
    },
  };
}
