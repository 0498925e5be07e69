// Web-font style sheets, when the build names any. Each is loaded as a print sheet and
// switched to all media once it has arrived, so no window waits for the network before
// its first paint.
(function () {
  'use strict';
  const config = window.KV_BUILD_CONFIG || {};
  const sheets = Array.isArray(config.webFontSheets) ? config.webFontSheets : [];
  for (const href of sheets) {
    if (typeof href !== 'string' || href === '') continue;
    const link = document.createElement('link');
    link.rel = 'stylesheet';
    link.href = href;
    link.media = 'print';
    link.onload = () => {
      link.media = 'all';
    };
    document.head.appendChild(link);
  }
})();
