// The operations the rest of the page (the bridge's events, the other scripts, the settings
// controls) calls on the page application, and the view that does each. The application
// answers each name by handing the call to that view; a name offered twice stops the start.
const OPERATIONS = {
  meter: [
    'fetchDps',
    'renderCurrentRows',
    'refreshDamageData',
    'setTargetSelection',
    'setDisplayMode',
    'updatePing',
    'updateConnectionStatusUi',
    'showCaptureNotice',
    'refreshBossLabel',
    'fitBossName',
    'getDefaultDetailsOpenOptions',
    'formatDpsThousands',
    'clearMeterState',
    'wakeMeterLoop',
  ],
  look: [
    'applyTheme',
    'getMeterLayout',
    'setMeterLayout',
    'setBetaUi',
    'setSlimMode',
    'setMainPlayerNamesBold',
    'setMainPlayerDpsBold',
    'applyMeterFillOpacity',
    'applyBossNameSize',
    'applyWindowOpacity',
  ],
  identity: [
    'checkAion2WindowTitle',
    'syncCharacterNameFromGame',
    'applyLocalPlayerIdUpdate',
    'updateLocalPlayerIdentity',
    'rememberLocalIdForName',
    'getRecentLocalIdForName',
    'parseCharacterNameFromWindowTitle',
    'setUserName',
    'refreshConnectionInfo',
  ],
  tooltip: ['openHoverDetailsRow', 'applyHoverTooltip', 'hideHoverTooltip'],
  settings: [
    'setupSettingsPanel',
    'initializeSettingsDropdowns',
    'toggleSettingsPanel',
    'closeSettingsPanel',
    'refreshSettingsPanelIfOpen',
    'updateSettingsVersion',
    'setDebugLogging',
    'setPinMeToTop',
    'applyDetailsMonitor',
    'refreshMonitorList',
  ],
  keybinds: ['setupKeybindButtons', 'refreshKeybindLabels'],
  overlay: [
    'initOverlayLock',
    '_applyLockBtnVisibility',
    '_sendLockBtnRect',
    '_setOverlayLocked',
    '_onOverlayLockChanged',
    '_applySuspendBtnVisibility',
    '_setCaptureSuspended',
    '_updateSuspendBtnIcon',
    '_updateSuspendStatusMessage',
    'bindResizeHandle',
    'setShowSuspendBtn',
  ],
  screenshots: ['captureMainMeterScreenshot', 'captureDetailsScreenshot', 'triggerMeterFlash', 'triggerDetailsFlash'],
  account: ['refreshAccountPanel', 'paintAccount'],
};

export function forwardOperations(app) {
  for (const [viewName, names] of Object.entries(OPERATIONS)) {
    for (const name of names) {
      if (name in app) throw new Error('the page application offers ' + name + ' twice');
      const view = app[viewName];
      if (typeof view[name] !== 'function') throw new Error('the ' + viewName + ' view has no ' + name);
      Object.defineProperty(app, name, { value: (...args) => view[name](...args), writable: true, configurable: true });
    }
  }
}
