// The page application of every window: one `DpsApp` per page, made of one object per view.
// It starts once the bridge is there, shows the view the bridge chose, routes details requests
// to the window that shows them, and keeps settings changed in another window in step.
import { toText, LOG } from '../lib/text.js';
import { callBridge } from '../lib/bridge.js';
import { storageGet, storageSet } from '../lib/storage.js';
import { createIcons } from '../lib/icons.js';
import { onActivate } from '../lib/dom.js';
import { formatAbbreviatedNumber, formatBattleTime } from '../lib/formats.js';
import { classColor } from '../lib/classes.js';
import { onLanguageChange } from '../lib/translate.js';
import { MeterView, TARGET_MODES } from '../meter/meterView.js';
import { MeterLook } from '../meter/look.js';
import { Identity } from '../meter/identity.js';
import { HoverTooltip } from '../meter/hoverTooltip.js';
import { OverlayControls } from '../meter/overlayControls.js';
import { Screenshots } from '../meter/screenshots.js';
import { bindPlayerLimitMenu } from '../meter/playerLimitMenu.js';
import { setupDetailsPanelSettings } from '../details/settingsMenu.js';
import { SettingsView } from '../settings/settingsView.js';
import { KeybindRecorder } from '../settings/keybinds.js';
import { AccountPanel } from '../settings/accountPanel.js';
import { SupportDialog } from '../settings/supportDialog.js';
import { forwardOperations } from './operations.js';
import { getDetails, getDetailsContext } from './detailsProvider.js';
import { openDetailsSurface, openFightFromHistory, openHistoryPanel, onSettingsButton, onDetailsBack } from './routing.js';
import { applyRemoteSettingChange } from './remoteSettings.js';
import { DetailsWindowMode } from './detailsWindow.js';
import { enterSettingsWindowMode, enterHistoryWindowMode } from './toolWindows.js';

// The end of the current task: what waits (input, a drawing) comes first. A posted message,
// not a timer: timers may be held (a page test's clock) and are slowed in hidden windows.
function giveWay() {
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      resolve();
    };
    channel.port2.postMessage(null);
  });
}

const BRIDGE_WAIT_MS = 50;
const BRIDGE_WAIT_LOOKS = 200;
const METER_LOOP_MS = 100;
const GAME_WINDOW_CHECK_MS = 3000;

let instance = null;

export class DpsApp {
  constructor() {
    if (instance) return instance;
    instance = this;
    this.view = typeof window.KV_VIEW === 'string' ? window.KV_VIEW : 'main';
    this.started = false;
    this.startup = null;
    this.startupError = null;
    this.timers = [];
    this.detailsUI = null;
    this.historyUI = null;
    this.meter = new MeterView(this);
    this.look = new MeterLook(this);
    this.identity = new Identity(this);
    this.tooltip = new HoverTooltip(this);
    this.overlay = new OverlayControls(this);
    this.screenshots = new Screenshots(this);
    this.settings = new SettingsView(this);
    this.keybinds = new KeybindRecorder(this);
    this.account = new AccountPanel(this);
    this.support = new SupportDialog();
    this.detailsWindow = new DetailsWindowMode(this);
    forwardOperations(this);
  }

  // The user's name, as the bridge reads it.
  get userName() {
    return this.identity.userName;
  }

  set userName(name) {
    this.identity.userName = name;
  }

  // ---- start-up -----------------------------------------------------------------------

  waitForBridgeAndStart() {
    let looks = 0;
    const look = () => {
      looks += 1;
      if ((window.javaBridge && window.dpsData) || looks >= BRIDGE_WAIT_LOOKS) {
        this.startApp();
        return;
      }
      setTimeout(look, BRIDGE_WAIT_MS);
    };
    look();
  }

  startApp() {
    if (this.startup) return this.startup;
    this.startup = (async () => {
      try {
        this.wireEarlyControls();
        if (window.i18n && typeof window.i18n.init === 'function') await window.i18n.init();
        createIcons();
        await this.start();
        await this.enterWindowMode();
        this.started = true;
      } catch (err) {
        // Start-up ends here; a tool window still shows its panel and its error bar.
        this.startupError = err;
      }
    })();
    return this.startup;
  }

  async enterWindowMode() {
    if (this.view === 'details') await this.detailsWindow.enter();
    else if (this.view === 'settings') enterSettingsWindowMode(this);
    else if (this.view === 'history') await enterHistoryWindowMode(this);
  }

  // The controls that must answer even when something slower fails later.
  wireEarlyControls() {
    const quit = document.querySelector('.settingsQuitBtn');
    if (quit) quit.addEventListener('click', () => callBridge('exitApp'));
    if (this.view !== 'settings') return;
    const close = document.querySelector('.settingsClose');
    if (close) close.addEventListener('click', () => callBridge('closeSettingsWindow'));
    document.addEventListener('keydown', (event) => {
      if (event.key === 'Escape') callBridge('closeSettingsWindow');
    });
  }

  // The steps run in their order; between the longer ones the page gives way, so that a press
  // (on a window's header, to move it) and the drawing of what is ready are not held up until
  // the whole start is done.
  async start() {
    window._dpsApp = this;
    this.startMeter();
    this.createDetailsView();
    await giveWay();
    setupDetailsPanelSettings(this);
    this.settings.setupSettingsPanel();
    await giveWay();
    this.account.setupAccountPanel();
    this.applyMeterSettings();
    await giveWay();
    onLanguageChange(() => this.onLanguageChanged());
    if (this.view === 'main' && window.ReleaseChecker && typeof window.ReleaseChecker.start === 'function') window.ReleaseChecker.start();
    this.meter.applyStoredDisplayMode();
    if (typeof window.createHistoryUI === 'function') this.historyUI = window.createHistoryUI({ onOpenFight: (record) => this.openFightFromHistory(record) }) || null;
    this.meter.startLoop(METER_LOOP_MS);
    this.identity.checkAion2WindowTitle();
    this.every(GAME_WINDOW_CHECK_MS, () => this.identity.checkAion2WindowTitle());
    this.meter.fetchDps();
  }

  // The meter's elements and controls, the window buttons, the tooltip, the row renderer and
  // the battle clock, and the meter's settings.
  startMeter() {
    this.meter.bind();
    onActivate(document.querySelector('.historyBtn'), () => this.openDetailsSurface({ kind: 'history' }, () => openHistoryPanel(this)));
    const settingsBtn = document.querySelector('.settingsBtn');
    if (settingsBtn) settingsBtn.addEventListener('click', () => onSettingsButton(this));
    this.overlay.bind();
    this.tooltip.create();
    this.meter.createRenderers();
    this.meter.readSettings();
  }

  createDetailsView() {
    if (typeof window.createDetailsUI !== 'function') return;
    const q = (selector) => document.querySelector(selector);
    this.detailsUI = window.createDetailsUI({
      panel: q('.detailsPanel'),
      closeBtn: q('.detailsClose'),
      backBtn: q('.detailsBackBtn'),
      titleEl: q('.detailsFightTitle'),
      partyEl: q('.detailsPartyList'),
      statsEl: q('.detailsStats'),
      skillsEl: q('.detailsPanel .skills'),
      numberFormat: new Intl.NumberFormat('en-US'),
      getDetails: (row, options) => this.getDetails(row, options),
      getDetailsContext: () => this.getDetailsContext(),
      getDungeonId: () => this.meter.lastTarget.dungeonId,
      onPinnedRowChange: (id) => {
        this.tooltip.hover.pinnedRowId = id;
      },
      onBack: () => this.onDetailsBack(),
    });
  }

  // Every stored setting the meter shows.
  applyMeterSettings() {
    const get = (key) => this.safeGetSetting(key);
    const look = this.look;
    this.identity.setUserName(toText(storageGet('dpsMeter.userName')), { persist: false, syncBackend: true, manual: false });
    this.meter.pinMeToTop = get('dpsMeter.pinMeToTop') === 'true';
    look.setBetaUi(get('dpsMeter.betaUi') !== 'false');
    look.setSlimMode(get('dpsMeter.slimMode') === 'true');
    look.setMainPlayerNamesBold(get('dpsMeter.mainPlayerNamesBold') !== 'false');
    look.setMainPlayerDpsBold(get('dpsMeter.mainPlayerDpsBold') !== 'false');
    const mode = get('dpsMeter.defaultMeterMode');
    this.meter.setTargetSelection(TARGET_MODES.includes(mode) ? mode : 'bossTargets', { syncBackend: true, reason: 'start' });
    look.applyTheme(get('dpsMeter.theme'));
    const windowOpacity = storageGet('dpsMeter.windowOpacity');
    look.applyWindowOpacity(windowOpacity === null ? 40 : Number(windowOpacity));
    const fill = get('dpsMeter.meterFillOpacity');
    if (fill !== null && fill !== '') look.applyMeterFillOpacity(Number(fill));
    const nameSize = get('dpsMeter.bossNameSize');
    if (nameSize !== null && nameSize !== '') look.applyBossNameSize(Number(nameSize));
    this.overlay.initSuspendControls();
    // Asks the back end first; settled once the lock controls are in place.
    this.overlayLockReady = this.overlay.initOverlayLock();
    bindPlayerLimitMenu(this.meter);
  }

  every(ms, fn) {
    const id = setInterval(() => {
      try {
        fn();
      } catch (err) {
        console.error(LOG, err);
      }
    }, ms);
    this.timers.push(id);
    return id;
  }

  onLanguageChanged() {
    const meter = this.meter;
    this.settings.initializeSettingsDropdowns();
    if (this.detailsUI) {
      this.detailsUI.updateLabels();
      this.detailsUI.refresh();
    }
    meter.updateDisplayModeLabel();
    if (meter.battleTime) meter.battleTime.setAnalysisTextProvider((state) => meter.getAnalysisText(state));
    this.identity.refreshConnectionInfo();
    meter.refreshBossLabel();
  }

  // ---- the operations other parts call ------------------------------------------------

  getDetails(row, options) {
    return getDetails(this, row, options);
  }

  getDetailsContext() {
    return getDetailsContext();
  }

  formatAbbreviatedNumber(value) {
    return formatAbbreviatedNumber(value);
  }

  formatBattleTime(ms) {
    return formatBattleTime(ms);
  }

  getJobColor(job) {
    return classColor(job);
  }

  openDetailsSurface(request, fallback) {
    return openDetailsSurface(this, request, fallback);
  }

  openFightFromHistory(record) {
    return openFightFromHistory(this, record);
  }

  onSettingsButton() {
    return onSettingsButton(this);
  }

  onDetailsBack() {
    return onDetailsBack(this);
  }

  applyRemoteSettingChange(key, value) {
    applyRemoteSettingChange(this, key, value);
  }

  openSupportDialog() {
    return this.support.open();
  }

  enterDetailsWindowMode() {
    return this.detailsWindow.enter();
  }

  enterSettingsWindowMode() {
    enterSettingsWindowMode(this);
  }

  enterHistoryWindowMode() {
    return enterHistoryWindowMode(this);
  }

  // ---- settings access --------------------------------------------------------------------

  safeGetSetting(key) {
    const value = callBridge('getSetting', key);
    if (value !== undefined && value !== null) return value;
    return storageGet(key);
  }

  safeSetSetting(key, value) {
    callBridge('setSetting', key, value);
    storageSet(key, toText(value));
  }

  resetAllSettings() {
    callBridge('clearAllSettings');
    window.location.reload();
  }
}
