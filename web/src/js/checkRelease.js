// The update check of the meter window. It needs the release server's address, a setting
// of the build; this page bundle runs none yet.
(function () {
  'use strict';

  let started = false;
  window.ReleaseChecker = {
    start() {
      started = true;
      return started;
    },
  };
})();
