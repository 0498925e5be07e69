// The page application of every window: one `DpsApp` per page. It starts once the bridge is
// there, shows the view the bridge chose, routes details requests to the window that shows
// them, and keeps settings changed in another window in step with this one.
(function () {
  'use strict';

  const LOG = '[Korvane]';
  const BRIDGE_WAIT_MS = 50;
  const BRIDGE_WAIT_LOOKS = 200;
  const TOOL_PANEL_CHECK_MS = 1000;
  const METER_LOOP_MS = 100;
  const GAME_WINDOW_CHECK_MS = 3000;

  // Settings that another window's change applies here at once, through the same control a
  // user would use, so that the control's own handler does the work.
  const REMOTE_SETTING_CONTROLS = {
    'dpsMeter.roundDps': '.roundDpsCheckbox',
    'dpsMeter.showTotalDps': '.showTotalDpsCheckbox',
    'dpsMeter.pinMeToTop': '.pinMeToTopCheckbox',
    'dpsMeter.mainPlayerNamesBold': '.playerNamesBoldCheckbox',
    'dpsMeter.mainPlayerDpsBold': '.playerDpsBoldCheckbox',
    'dpsMeter.showPing': '.showPingCheckbox',
    'dpsMeter.bossNameSize': '.bossNameSizeInput',
    'dpsMeter.meterFillOpacity': '.meterOpacityInput',
    'dpsMeter.windowOpacity': '.windowOpacityInput',
    'dpsMeter.showSupporterColors': '.showSupporterColorsCheckbox',
    'dpsMeter.showSuspendBtn': '.showSuspendBtnCheckbox',
    'dpsMeter.showLockBtn': '.showLockBtnCheckbox',
  };

  function toText(value) {
    return value === null || value === undefined ? '' : String(value);
  }

  function bridge() {
    return window.javaBridge || null;
  }

  // Calls a bridge method when the bridge and the method exist; answers undefined otherwise.
  function callBridge(method, ...args) {
    const b = bridge();
    if (!b || typeof b[method] !== 'function') return undefined;
    return b[method](...args);
  }

  function shellLabel() {
    try {
      const shell = window.korvaneShell;
      const label = shell ? shell.label : '';
      return typeof label === 'string' ? label : '';
    } catch (_) {
      return '';
    }
  }

  function listenShell(name, handler) {
    try {
      const shell = window.korvaneShell;
      if (!shell || typeof shell.listen !== 'function') return Promise.resolve(null);
      return Promise.resolve(shell.listen(name, handler)).catch((err) => {
        console.error(LOG + ' listen ' + name, err);
        return null;
      });
    } catch (err) {
      console.error(LOG + ' listen ' + name, err);
      return Promise.resolve(null);
    }
  }

  function parseRecord(text) {
    if (text && typeof text === 'object') return text;
    if (typeof text !== 'string') return null;
    try {
      const value = JSON.parse(text);
      return value && typeof value === 'object' ? value : null;
    } catch (_) {
      return null;
    }
  }

  function afterTwoFrames(fn) {
    requestAnimationFrame(() => requestAnimationFrame(fn));
  }

  function onDomReady(fn) {
    if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', fn, { once: true });
    else fn();
  }

  function onActivate(element, handler) {
    if (!element) return;
    element.addEventListener('click', handler);
    element.addEventListener('keydown', (event) => {
      if (event.key === 'Enter' || event.key === ' ') {
        event.preventDefault();
        handler(event);
      }
    });
  }

  let instance = null;

  class DpsApp {
    constructor() {
      if (instance) return instance;
      instance = this;
      this.view = typeof window.KV_VIEW === 'string' ? window.KV_VIEW : 'main';
      this.userName = '';
      this.started = false;
      this.startup = null;
      this.startupError = null;
      this.timers = [];
      this.elements = {};
      this.meterUI = null;
      this.battleTime = null;
      this.detailsUI = null;
      this.historyUI = null;
      this.monitors = [];
      this.windowLabel = '';
      this.isFightWindow = false;
      this.lastDetailsSeq = 0;
      this.detailsInFlight = 0;
      this.removeLanguageListener = null;
    }

    // ---- start-up -------------------------------------------------------------------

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
          this.createIcons();
          this.start();
          if (this.view === 'details') await this.enterDetailsWindowMode();
          else if (this.view === 'settings') this.enterSettingsWindowMode();
          else if (this.view === 'history') await this.enterHistoryWindowMode();
          this.started = true;
        } catch (err) {
          // Start-up ends here; a tool window still shows its panel and its error bar.
          this.startupError = err;
        }
      })();
      return this.startup;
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

    createIcons() {
      const lucide = window.lucide;
      if (!lucide || typeof lucide.createIcons !== 'function') return;
      lucide.createIcons({ icons: lucide.icons });
    }

    start() {
      window._dpsApp = this;
      const q = (selector) => document.querySelector(selector);
      this.elements = {
        meter: q('.meter'),
        list: q('.list'),
        bossName: q('.bossName'),
        historyBtn: q('.historyBtn'),
        settingsBtn: q('.settingsBtn'),
        settingsPanel: q('.settingsPanel'),
        detailsPanel: q('.detailsPanel'),
        historyPanel: q('.historyPanel'),
        badge: q('.detailsMonitorBadge'),
        badgeNum: q('.detailsMonitorBadgeNum'),
        badgeText: q('.detailsMonitorBadgeText'),
      };

      onActivate(this.elements.historyBtn, () => this.openDetailsSurface({ kind: 'history' }, () => this.openHistoryPanel()));
      if (this.elements.settingsBtn) this.elements.settingsBtn.addEventListener('click', () => this.onSettingsButton());

      // The meter: its controls, the row renderer, the battle clock and the tooltip.
      this.initMeterView();

      if (typeof window.createDetailsUI === 'function') {
        this.detailsUI = window.createDetailsUI({
          panel: this.elements.detailsPanel,
          closeBtn: q('.detailsClose'),
          backBtn: q('.detailsBackBtn'),
          titleEl: q('.detailsFightTitle'),
          partyEl: q('.detailsPartyList'),
          statsEl: q('.detailsStats'),
          skillsEl: q('.detailsPanel .skills'),
          numberFormat: new Intl.NumberFormat('en-US'),
          getDetails: (row, options) => this.getDetails(row, options),
          getDetailsContext: () => this.getDetailsContext(),
          getDungeonId: () => (this.lastTarget ? this.lastTarget.dungeonId : 0),
          getJobColor: (job) => this.getJobColor(job),
          onPinnedRowChange: (id) => {
            if (this.hover) this.hover.pinnedRowId = id;
          },
          onBack: () => this.onDetailsBack(),
        });
      }
      if (typeof this.setupDetailsPanelSettings === 'function') this.setupDetailsPanelSettings();

      this.setupSettingsPanel();
      // The account group of the settings panel (accountPanel.js); it sets itself up once.
      if (typeof this.setupAccountPanel === 'function') this.setupAccountPanel();
      this.applyMeterSettings();

      if (window.i18n && typeof window.i18n.onChange === 'function') {
        this.removeLanguageListener = window.i18n.onChange(() => this.onLanguageChanged());
      }

      if (this.view === 'main' && window.ReleaseChecker && typeof window.ReleaseChecker.start === 'function') {
        window.ReleaseChecker.start();
      }

      this.applyStoredDisplayMode();

      if (typeof window.createHistoryUI === 'function') {
        this.historyUI = window.createHistoryUI({ onOpenFight: (record) => this.openFightFromHistory(record) }) || null;
      }

      this.every(METER_LOOP_MS, () => this.fetchDps());
      this.checkAion2WindowTitle();
      this.every(GAME_WINDOW_CHECK_MS, () => this.checkAion2WindowTitle());
      this.fetchDps();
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

    // ---- work of the views that fill this page ------------------------------------------
    // The meter view's methods (fetchDps, renderCurrentRows, clearMeterState,
    // refreshBossLabel, refreshConnectionInfo, ...) and the settings view's (setupSettingsPanel,
    // initializeSettingsDropdowns, toggleSettingsPanel, ...) come from the parts below the class.

    refreshMonitorList() {
      const answer = callBridge('listMonitors');
      return Promise.resolve(answer)
        .then((list) => {
          this.monitors = Array.isArray(list) ? list : [];
          return this.monitors;
        })
        .catch(() => {
          this.monitors = [];
          return this.monitors;
        });
    }

    onLanguageChanged() {
      this.initializeSettingsDropdowns();
      if (this.detailsUI) {
        this.detailsUI.updateLabels();
        this.detailsUI.refresh();
      }
      this.updateDisplayModeLabel();
      if (this.battleTime) this.battleTime.setAnalysisTextProvider((state) => this.getAnalysisText(state));
      this.refreshConnectionInfo();
      this.refreshBossLabel();
    }

    // ---- settings access ------------------------------------------------------------------

    safeGetSetting(key) {
      try {
        const value = callBridge('getSetting', key);
        if (value !== undefined && value !== null) return value;
      } catch (_) {
        /* fall back to local storage */
      }
      try {
        return window.localStorage.getItem(key);
      } catch (_) {
        return null;
      }
    }

    safeSetSetting(key, value) {
      try {
        callBridge('setSetting', key, value);
      } catch (_) {
        /* the bridge may be gone */
      }
      try {
        window.localStorage.setItem(key, toText(value));
      } catch (_) {
        /* storage may refuse */
      }
    }

    resetAllSettings() {
      try {
        callBridge('clearAllSettings');
      } catch (err) {
        console.error(LOG + ' clearAllSettings', err);
      }
      window.location.reload();
    }

    applyRemoteSettingChange(key, value) {
      const text = toText(value);
      if (key === 'dpsMeter.userName') {
        const name = text.trim();
        if (name === this.userName) return;
        this.userName = name;
        const field = document.querySelector('.characterNameInput');
        if (field && document.activeElement !== field) field.value = name;
        this.renderCurrentRows();
        return;
      }
      const selector = REMOTE_SETTING_CONTROLS[key];
      const control = selector ? document.querySelector(selector) : null;
      if (!control) return;
      if (control.type === 'checkbox') {
        const on = text !== 'false';
        // Matching already ends the echo between windows.
        if (control.checked === on) return;
        control.checked = on;
      } else {
        if (control.value === text) return;
        control.value = text;
      }
      control.dispatchEvent(new Event('change', { bubbles: true }));
      if (control.type === 'range') control.dispatchEvent(new Event('input', { bubbles: true }));
    }

    // ---- details routing ----------------------------------------------------------------

    // Shows a details request in the window meant for it; the fallback shows it here. Answers
    // whether the request reached the back end.
    openDetailsSurface(request, fallback) {
      const runFallback = () => {
        try {
          if (typeof fallback === 'function') fallback();
        } catch (err) {
          console.error(LOG + ' details fallback failed', err);
        }
      };
      if (this.view === 'details') {
        runFallback();
        return Promise.resolve(false);
      }
      const b = bridge();
      if (!b || typeof b.requestDetailsView !== 'function') {
        runFallback();
        return Promise.resolve(false);
      }
      let sent;
      try {
        sent = b.requestDetailsView(request);
      } catch (err) {
        console.error(LOG + ' requestDetailsView failed', err);
        runFallback();
        return Promise.resolve(false);
      }
      return Promise.resolve(sent).then(
        () => true,
        (err) => {
          console.error(LOG + ' requestDetailsView failed', err);
          runFallback();
          return false;
        },
      );
    }

    openHistoryPanel() {
      if (this.historyUI) this.historyUI.open();
    }

    openFightFromHistory(record) {
      const fallback = () => {
        if (this.historyUI) this.historyUI.close();
        if (this.detailsUI) this.detailsUI.openHistoryFight(record);
      };
      const id = record && record.id !== undefined && record.id !== null ? toText(record.id) : '';
      if (!id) {
        fallback();
        return Promise.resolve(false);
      }
      return this.openDetailsSurface({ kind: 'fight', fightId: id }, fallback);
    }

    onSettingsButton() {
      if (this.view === 'main') {
        callBridge('openSettingsWindow');
        return;
      }
      this.refreshMonitorList().then(() => this.initializeSettingsDropdowns());
      this.toggleSettingsPanel();
    }

    // The details view's back button.
    onDetailsBack() {
      if (this.view === 'main') {
        this.openHistoryPanel();
        return Promise.resolve();
      }
      const b = bridge();
      const sent =
        b && typeof b.requestDetailsView === 'function'
          ? Promise.resolve()
              .then(() => b.requestDetailsView({ kind: 'history' }))
              .then(
                () => true,
                () => false,
              )
          : Promise.resolve(false);
      return sent.then((ok) => {
        if (this.isFightWindow) callBridge('closeToolWindow');
        else if (!ok) this.openHistoryPanel();
      });
    }

    // ---- window modes -------------------------------------------------------------------

    showAllTargets() {
      if (this.detailsUI) this.detailsUI.open(null, { defaultTargetAll: true, pin: true, force: true });
    }

    showMonitorBadge(payload) {
      const { badge, badgeNum, badgeText } = this.elements;
      if (!badge || !payload || typeof payload !== 'object') return;
      const t = (key, fallback) => (window.i18n ? window.i18n.t(key, fallback) : fallback);
      let text = t('settings.detailsMonitor.badge', 'Monitor') + ' ' + toText(payload.number) + ' · ' + toText(payload.width) + '×' + toText(payload.height);
      if (payload.isPrimary === true) text += ' · ' + t('settings.detailsMonitor.primary', 'primary');
      if (badgeNum) badgeNum.textContent = toText(payload.number);
      if (badgeText) badgeText.textContent = text;
      // Restart the fade when the event comes again.
      badge.classList.remove('isVisible');
      void badge.offsetWidth;
      badge.classList.add('isVisible');
    }

    async applyDetailsRequest(request) {
      if (!request || typeof request !== 'object' || Array.isArray(request)) return;
      const seq = Number(request.seq) || 0;
      // A request can arrive twice (the event and the parked copy): its seq applies it once.
      if (seq !== 0 && !(seq > this.lastDetailsSeq)) return;
      this.lastDetailsSeq = seq;
      this.detailsInFlight += 1;
      try {
        if (request.kind === 'fight') {
          const record = parseRecord(await callBridge('getFightDetails', toText(request.fightId)));
          if (!record) this.showAllTargets();
          else if (this.detailsUI) {
            this.detailsUI.resetDetailsMode();
            this.detailsUI.openHistoryFight(record);
          }
        } else if (this.detailsUI) {
          this.detailsUI.open(request.row || null, {
            force: true,
            pin: true,
            defaultTargetAll: !!request.defaultTargetAll,
            defaultTargetId: request.defaultTargetId === undefined ? null : request.defaultTargetId,
          });
        }
      } catch (err) {
        console.error(LOG + ' details request failed', err);
      } finally {
        this.detailsInFlight = Math.max(0, this.detailsInFlight - 1);
      }
    }

    async enterDetailsWindowMode() {
      document.body.classList.add('isDetailsWindow');
      this.windowLabel = shellLabel() || 'details';
      this.isFightWindow = this.windowLabel.startsWith('details-');
      if (this.isFightWindow) document.body.classList.add('isFightWindow');

      const close = document.querySelector('.detailsWindowClose');
      if (close) {
        close.addEventListener('click', () => {
          if (this.isFightWindow) {
            callBridge('closeToolWindow');
            return;
          }
          // The live window stays closed at the next start too.
          this.safeSetSetting('dpsMeter.detailsMonitor', 'off');
          callBridge('closeDetailsWindow');
        });
      }

      listenShell('details-placed', (payload) => this.showMonitorBadge(payload));
      const listening = listenShell('details-request', (payload) => this.applyDetailsRequest(payload));
      if (!this.isFightWindow) this.showAllTargets();

      // A window opened for a request was not listening yet when the request was sent.
      await listening;
      const pending = await Promise.resolve(callBridge('takePendingDetailsRequest')).catch(() => null);
      if (pending) await this.applyDetailsRequest(pending);
      afterTwoFrames(() => callBridge('detailsWindowReady'));

      if (!this.isFightWindow) {
        this.every(TOOL_PANEL_CHECK_MS, () => {
          if (this.detailsInFlight === 0 && this.detailsUI && !this.detailsUI.isOpen()) this.showAllTargets();
        });
      }
    }

    enterSettingsWindowMode() {
      document.body.classList.add('isSettingsWindow');
      this.refreshMonitorList().then(() => this.initializeSettingsDropdowns());
      this.loadDeviceDropdown();
      if (this.elements.settingsPanel) this.elements.settingsPanel.classList.add('isOpen');
      afterTwoFrames(() => callBridge('toolWindowReady', 'settings'));
    }

    async enterHistoryWindowMode() {
      document.body.classList.add('isHistoryWindow');
      this.openHistoryPanel();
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
      this.every(TOOL_PANEL_CHECK_MS, () => {
        if (this.historyUI && !this.historyUI.isOpen()) this.openHistoryPanel();
      });

      // Draw the list with data rather than from an empty cache.
      await Promise.resolve(callBridge('refreshFightHistory')).catch(() => false);
      this.openHistoryPanel();
    }
  }

  // The views' own methods, from the scripts loaded before this one. A method the class
  // defines itself wins.
  for (const part of window.kvDpsAppParts || []) {
    for (const [name, fn] of Object.entries(part)) {
      if (Object.prototype.hasOwnProperty.call(DpsApp.prototype, name)) continue;
      Object.defineProperty(DpsApp.prototype, name, { value: fn, writable: true, configurable: true });
    }
  }

  window.DpsApp = DpsApp;
  const app = new DpsApp();
  window.dpsApp = app;
  onDomReady(() => app.waitForBridgeAndStart());
})();
