// The meter's battle clock: the fight's time as mm:ss with a status dot, and the status line
// that tells why the clock stands still. The back end's battle time only moves with hits, so
// between hits the clock runs on by itself for a moment and then passes through grace,
// ended and idle as the value stays the same.
(function () {
  'use strict';

  const STATES = ['state-fighting', 'state-grace', 'state-ended', 'state-idle'];
  const STATUS_LINE_STATES = ['state-grace', 'state-ended', 'state-idle'];
  // How long the tick runs on past the last change of the value.
  const RUN_ON_MS = 5000;

  function two(n) {
    return String(n).padStart(2, '0');
  }

  function clockText(ms) {
    const seconds = Math.max(0, Math.floor(Number(ms) / 1000)) || 0;
    return two(Math.floor(seconds / 60)) + ':' + two(seconds % 60);
  }

  function isNumber(value) {
    return typeof value === 'number' && Number.isFinite(value);
  }

  function createBattleTimeUI(options) {
    const o = options || {};
    const root = o.rootEl;
    if (!root) return null;
    const tickEl = o.tickEl || null;
    const statusEl = o.statusEl || null;
    const analysisEl = o.analysisEl || null;
    const visibleClass = o.visibleClass || 'isVisible';
    const graceArmMs = isNumber(o.graceArmMs) ? o.graceArmMs : 3000;
    const graceMs = isNumber(o.graceMs) ? o.graceMs : 30000;
    const idleMs = isNumber(o.idleMs) ? o.idleMs : 60000;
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
      if (analysisEl.hidden !== !show) analysisEl.hidden = !show;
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

    function stateFor(frozen) {
      if (frozen >= idleMs) return 'state-idle';
      if (frozen >= graceMs) return 'state-ended';
      if (frozen >= graceArmMs) return 'state-grace';
      return 'state-fighting';
    }

    function evaluate(now) {
      if (value === null) return;
      const frozen = Math.max(0, Number(now) - changedAt) || 0;
      setState(stateFor(frozen));
      // The text source may say something else by now (suspended, game gone).
      writeStatusLine();
      writeTick(clockText(frozen < RUN_ON_MS ? value + frozen : value));
    }

    return {
      setVisible(visible) {
        root.classList.toggle(visibleClass, !!visible);
        if (!visible) setState('');
      },
      update(now, next) {
        if (!isNumber(next)) return;
        if (value === null || next !== value) {
          value = next;
          changedAt = Number(now) || 0;
          writeTick(clockText(next));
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
      getCombatTimeText: () => clockText(value === null ? 0 : value),
      getState: () => state,
      isEnded: () => state === 'state-ended' || state === 'state-idle',
      setAnalysisTextProvider(next) {
        provider = typeof next === 'function' ? next : null;
        if (STATUS_LINE_STATES.includes(state)) writeStatusLine();
      },
    };
  }

  window.createBattleTimeUI = createBattleTimeUI;
})();
