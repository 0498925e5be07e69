// Page errors and menu clicks to the console, for reports from users.
import { toText } from '../lib/text.js';

let installed = false;

function onMenuClick(event) {
  const target = event.target instanceof Element ? event.target : null;
  const menu = target && target.closest('.settingsDropdownMenu, .playerLimitMenu, .detailsSettingsMenu, .settingsPanel');
  if (!menu) return;
  const what = target.getAttribute('aria-label') || target.getAttribute('data-i18n') || toText(target.textContent).trim().slice(0, 40) || target.tagName.toLowerCase();
  console.log('[UI Menu Click]', menu.className, what);
}

export function setupConsoleDebugging() {
  if (installed) return;
  installed = true;
  window.addEventListener('error', (event) => console.error('[UI Error]', event.message || event.error));
  window.addEventListener('unhandledrejection', (event) => console.error('[UI Promise Rejection]', event.reason));
  document.addEventListener('click', onMenuClick, true);
}
