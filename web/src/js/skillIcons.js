// Skill icons of the details view and the tooltip. The icon resolver comes with the
// details view; until then no skill has an icon.
(function () {
  'use strict';

  window.skillIcons = {
    getIconUrl: () => null,
  };
})();
