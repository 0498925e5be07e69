// Web-font style sheets, when the build names any. Each is loaded as a print sheet and
// switched to all media once it has arrived, so no window waits for the network to paint.
import { buildConfig } from '../lib/buildConfig.js';

// The sheets go first in the head, before the icon library and the page's own style sheet.
export function loadWebFonts() {
  const sheets = Array.isArray(buildConfig().webFontSheets) ? buildConfig().webFontSheets : [];
  const before = document.head.querySelector('script, link[rel="stylesheet"]');
  for (const href of sheets) {
    if (typeof href !== 'string' || href === '') continue;
    const link = document.createElement('link');
    link.rel = 'stylesheet';
    link.href = href;
    link.media = 'print';
    link.onload = () => {
      link.media = 'all';
    };
    document.head.insertBefore(link, before);
  }
}
