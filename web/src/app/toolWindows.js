// The settings and history window modes.
import { callBridge } from '../lib/bridge.js';
import { afterTwoFrames } from '../lib/dom.js';
import { openHistoryPanel } from './routing.js';

const PANEL_CHECK_MS = 1000;

export function enterSettingsWindowMode(app) {
  document.body.classList.add('isSettingsWindow');
  app.settings.refreshMonitorList().then(() => app.settings.initializeSettingsDropdowns());
  app.settings.loadDeviceDropdown();
  const panel = document.querySelector('.settingsPanel');
  if (panel) panel.classList.add('isOpen');
  afterTwoFrames(() => callBridge('toolWindowReady', 'settings'));
}

export async function enterHistoryWindowMode(app) {
  document.body.classList.add('isHistoryWindow');
  openHistoryPanel(app);
  afterTwoFrames(() => callBridge('toolWindowReady', 'history'));
  const close = document.querySelector('.historyClose');
  if (close) {
    close.addEventListener('click', (event) => {
      event.stopPropagation();
      callBridge('closeToolWindow');
    });
  }
  document.addEventListener('keydown', (event) => {
    if (event.key === 'Escape') callBridge('closeToolWindow');
  });
  // Nothing lies behind the list in this window: keep it open.
  app.every(PANEL_CHECK_MS, () => {
    if (app.historyUI && !app.historyUI.isOpen()) openHistoryPanel(app);
  });
  // Draw the list with data rather than from an empty cache.
  await Promise.resolve(callBridge('refreshFightHistory')).catch(() => false);
  openHistoryPanel(app);
}
