// The battle history view over the history panel. The fight list is drawn by the history
// view; until it is built the panel only opens and closes.
(function () {
  'use strict';

  function createHistoryUI(options) {
    const panel = document.querySelector('.historyPanel');
    if (!panel) return undefined;
    const onOpenFight = options && typeof options.onOpenFight === 'function' ? options.onOpenFight : () => {};
    return {
      open() {
        panel.classList.add('open');
      },
      close() {
        panel.classList.remove('open');
      },
      isOpen: () => panel.classList.contains('open'),
      openFight: (record) => onOpenFight(record),
    };
  }

  window.createHistoryUI = createHistoryUI;
})();
