// The meter's battle clock. The meter view draws the clock; until it is built this is a
// clock that only shows and hides its area.
(function () {
  'use strict';

  function createBattleTimeUI(options) {
    const root = options && options.rootEl;
    if (!root) return null;
    const visibleClass = options.visibleClass || 'isVisible';
    let provider = options.getAnalysisText || null;
    return {
      setVisible(visible) {
        root.classList.toggle(visibleClass, !!visible);
      },
      update() {},
      render() {},
      reset() {
        if (options.tickEl) options.tickEl.textContent = '00:00';
      },
      getCombatTimeText: () => '00:00',
      getState: () => '',
      isEnded: () => false,
      setAnalysisTextProvider(next) {
        provider = next;
        return provider;
      },
    };
  }

  window.createBattleTimeUI = createBattleTimeUI;
})();
