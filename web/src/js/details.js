// The details view over the details panel. The view's tables and charts are built with the
// details view; until then it only opens and closes the panel and remembers what it shows.
(function () {
  'use strict';

  function createDetailsUI(options) {
    const o = options || {};
    const panel = o.panel;
    if (!panel) return null;
    let pinned = false;
    let showing = null;

    function setPinned(row) {
      pinned = !!row;
      if (typeof o.onPinnedRowChange === 'function') o.onPinnedRowChange(row && row.id !== undefined ? row.id : null);
    }

    const ui = {
      open(row, opts) {
        const options = opts || {};
        showing = { kind: 'live', row: row || null, options };
        panel.classList.add('open');
        if (options.pin !== false && row) setPinned(row);
      },
      openHistoryFight(record) {
        showing = { kind: 'fight', record: record || null };
        setPinned(null);
        panel.classList.add('open');
      },
      refresh() {},
      close(opts) {
        showing = null;
        panel.classList.remove('open');
        if (!(opts && opts.keepPinned)) setPinned(null);
      },
      isOpen: () => panel.classList.contains('open'),
      isPinned: () => pinned,
      render() {},
      updateLabels() {},
      updateGridColumns() {},
      resetDetailsMode() {},
      showing: () => showing,
    };

    if (o.closeBtn) o.closeBtn.addEventListener('click', () => ui.close());
    if (o.backBtn)
      o.backBtn.addEventListener('click', () => {
        ui.close();
        if (typeof o.onBack === 'function') o.onBack();
      });
    return ui;
  }

  window.createDetailsUI = createDetailsUI;
})();
