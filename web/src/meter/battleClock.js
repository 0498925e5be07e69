// The meter's battle clock: the fight's time as mm:ss with a status dot, and the status line
// that tells why the clock stands still. The back end's battle time only moves with hits, so
// between hits the clock runs on by itself for a moment and then passes through grace, ended
// and idle as the value stays the same.
import { isFiniteNumber } from '../lib/text.js';
import { formatBattleTime } from '../lib/formats.js';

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

export function createBattleTimeUI(options) {
  const o = options || {};
  const root = o.rootEl;
  if (!root) return null;
  const tickEl = o.tickEl || null;
  const statusEl = o.statusEl || null;
  const analysisEl = o.analysisEl || null;
  const visibleClass = o.visibleClass || 'isVisible';
  const limits = {
    graceArmMs: isFiniteNumber(o.graceArmMs) ? o.graceArmMs : 3000,
    graceMs: isFiniteNumber(o.graceMs) ? o.graceMs : 30000,
    idleMs: isFiniteNumber(o.idleMs) ? o.idleMs : 60000,
  };
  let provider = typeof o.getAnalysisText === 'function' ? o.getAnalysisText : null;

  let value = null;
  let changedAt = 0;
  let state = '';

  function writeTick(text) {
    if (tickEl && tickEl.textContent !== text) tickEl.textContent = text;
  }

  function statusText() {
    if (!provider) return '';
    try {
      const text = provider(state);
      return text === null || text === undefined ? '' : String(text);
    } catch (_) {
      return '';
    }
  }

  function writeStatusLine() {
    if (!analysisEl) return;
    const show = STATUS_LINE_STATES.includes(state);
    if (show) {
      const text = statusText();
      if (analysisEl.textContent !== text) analysisEl.textContent = text;
    }
    analysisEl.hidden = !show;
  }

  function setState(next) {
    if (next === state) return;
    state = next;
    root.classList.remove(...STATES);
    if (next) root.classList.add(next);
    if (statusEl) {
      if (next) statusEl.dataset.state = next;
      else delete statusEl.dataset.state;
    }
    writeStatusLine();
  }

  function evaluate(now) {
    if (value === null) return;
    const frozen = Math.max(0, Number(now) - changedAt) || 0;
    setState(stateFor(frozen, limits));
    // The text source may say something else by now (suspended, game gone).
    writeStatusLine();
    writeTick(formatBattleTime(frozen < RUN_ON_MS ? value + frozen : value));
  }

  return {
    setVisible(visible) {
      root.classList.toggle(visibleClass, !!visible);
      if (!visible) setState('');
    },
    update(now, next) {
      if (!isFiniteNumber(next)) return;
      if (value === null || next !== value) {
        value = next;
        changedAt = Number(now) || 0;
        writeTick(formatBattleTime(next));
        setState('state-fighting');
        return;
      }
      evaluate(now);
    },
    render(now) {
      evaluate(now);
    },
    reset() {
      value = null;
      changedAt = 0;
      writeTick('00:00');
      setState('');
    },
    getCombatTimeText: () => formatBattleTime(value === null ? 0 : value),
    getState: () => state,
    isEnded: () => state === 'state-ended' || state === 'state-idle',
    setAnalysisTextProvider(next) {
      provider = typeof next === 'function' ? next : null;
      if (STATUS_LINE_STATES.includes(state)) writeStatusLine();
    },
  };
}
