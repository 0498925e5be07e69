// The meter's row renderer. The meter view draws the rows; until it is built the list
// stays empty.
(function () {
  'use strict';

  function createMeterUI(options) {
    const list = options && options.elList;
    return {
      updateFromRows() {},
      onResetMeterUi() {
        if (list) {
          list.classList.remove('hasRows');
          list.replaceChildren();
        }
      },
      getRowById: () => null,
    };
  }

  window.createMeterUI = createMeterUI;
})();
