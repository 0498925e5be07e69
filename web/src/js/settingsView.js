// The settings view: the panel of every window that sets what the meter shows, the capture
// device and connection read-out, the user's name and actor id, the details monitor, the
// diagnostics switches and the reset of every setting. Methods of `DpsApp` (see
// meterView.js); the keybind recorder is in settingsKeybinds.js.
(function () {
  'use strict';

  const LOG = '[Korvane]';
  const NAME_SAVE_MS = 800;
  const VERSION_RETRY_MS = 300;
  const LANGUAGES = [
    ['en', 'English'],
    ['de', 'Deutsch'],
    ['es', 'Español'],
    ['fr', 'Français'],
    ['ja', '日本語'],
    ['ko', '한국어'],
    ['pt', 'Português'],
    ['ru', 'Русский'],
    ['zh-Hant', '繁體中文'],
    ['zh-Hans', '简体中文'],
  ];
  const THEMES = ['aion2', 'asmodian', 'cogni', 'elyos', 'ember', 'fera', 'frost', 'natura', 'obsidian', 'varian'];
  const THEME_NAMES = {
    aion2: 'AION2',
    asmodian: 'Asmodian',
    cogni: 'Cogni',
    elyos: 'Elyos',
    ember: 'Ember',
    fera: 'Fera',
    frost: 'Frost',
    natura: 'Natura',
    obsidian: 'Obsidian',
    varian: 'Varian',
  };
  const LAYOUTS = [
    ['beta', 'settings.meterLayout.beta', 'Beta UI'],
    ['betaSlim', 'settings.meterLayout.betaSlim', 'Beta Slim'],
    ['classic', 'settings.meterLayout.classic', 'Classic UI'],
    ['classicSlim', 'settings.meterLayout.classicSlim', 'Classic Slim'],
  ];
  const DEFAULT_MODES = [
    ['lastHitByMe', 'TARGET'],
    ['bossTargets', 'BOSS'],
    ['allTargets', 'ALL'],
    ['trainTargets', 'TRAIN'],
  ];
  // The three Advanced choices: key, default, options [value, translation key, fallback].
  const ADVANCED = [
    {
      dropdown: '.targetWindowDropdown',
      key: 'dpsMeter.targetSelectionWindowMs',
      fallback: '5000',
      options: [
        ['5000', 'settings.targetWindow.options.5s', '5 seconds'],
        ['10000', 'settings.targetWindow.options.10s', '10 seconds'],
        ['15000', 'settings.targetWindow.options.15s', '15 seconds'],
        ['20000', 'settings.targetWindow.options.20s', '20 seconds'],
        ['30000', 'settings.targetWindow.options.30s', '30 seconds'],
      ],
    },
    {
      dropdown: '.allTargetsWindowDropdown',
      key: 'dpsMeter.allTargetsWindowMs',
      fallback: '120000',
      options: [
        ['30000', 'settings.allTargetsWindow.options.30s', '30 seconds'],
        ['60000', 'settings.allTargetsWindow.options.1m', '1 minute'],
        ['120000', 'settings.allTargetsWindow.options.2m', '2 minutes'],
        ['180000', 'settings.allTargetsWindow.options.3m', '3 minutes'],
        ['300000', 'settings.allTargetsWindow.options.5m', '5 minutes'],
      ],
    },
    {
      dropdown: '.trainingModeDropdown',
      key: 'dpsMeter.trainSelectionMode',
      fallback: 'all',
      options: [
        ['all', 'settings.trainingMode.options.all', 'All'],
        ['highestDamage', 'settings.trainingMode.options.highestDamage', 'Highest Damage'],
      ],
    },
  ];
  const SEND_LOGS_CONFIRM =
    'Send your 3 newest packet logs to the Korvane developer?\n\n' +
    'Packet logs are raw game traffic recorded while packet logging was on, including character names. ' +
    'Only the developer can open them, and they are deleted after 30 days.';

  function t(key, fallback) {
    return window.i18n ? window.i18n.t(key, fallback) : fallback;
  }

  function format(key, vars, fallback) {
    let text = t(key, fallback);
    for (const [name, value] of Object.entries(vars)) text = text.split('{' + name + '}').join(String(value));
    return text;
  }

  function toText(value) {
    return value === null || value === undefined ? '' : String(value);
  }

  function callBridge(method, ...args) {
    const b = window.javaBridge;
    if (!b || typeof b[method] !== 'function') return undefined;
    try {
      return b[method](...args);
    } catch (err) {
      console.error(LOG + ' ' + method, err);
      return undefined;
    }
  }

  function buildConfig() {
    return window.KV_BUILD_CONFIG || {};
  }

  function q(selector) {
    return document.querySelector(selector);
  }

  function closeAllMenus(except) {
    for (const menu of document.querySelectorAll('.settingsDropdown.isOpen')) {
      if (menu !== except) menu.classList.remove('isOpen');
    }
  }

  // Fills one dropdown: a button with the current option's label and a menu of every option.
  // options: [{ value, label, paint }]; choose(value) runs the item's action.
  function fillDropdown(root, options, current, choose) {
    if (!root) return;
    const button = root.querySelector('.settingsDropdownBtn');
    const menu = root.querySelector('.settingsDropdownMenu');
    if (!button || !menu) return;
    const shown = options.find((o) => o.value === current) || options[0] || null;
    button.textContent = shown ? shown.label : '-';
    if (shown && shown.paint) shown.paint(button);
    menu.replaceChildren(
      ...options.map((option) => {
        const item = document.createElement('div');
        item.className = 'settingsDropdownItem' + (option.value === current ? ' isActive' : '');
        item.dataset.value = option.value;
        item.textContent = option.label;
        if (option.paint) option.paint(item);
        item.addEventListener('click', (event) => {
          event.stopPropagation();
          root.classList.remove('isOpen');
          choose(option.value);
        });
        return item;
      }),
    );
    if (root.dataset.bound !== 'true') {
      root.dataset.bound = 'true';
      button.addEventListener('click', (event) => {
        event.stopPropagation();
        if (button.disabled) return;
        const open = !root.classList.contains('isOpen');
        closeAllMenus(root);
        root.classList.toggle('isOpen', open);
      });
    }
  }

  // The look of a theme, read with the root's theme switched for a moment.
  function themeColours(theme) {
    const root = document.documentElement;
    const previous = root.dataset.theme;
    root.dataset.theme = theme;
    const style = getComputedStyle(root);
    const read = (name, fallback) => style.getPropertyValue(name).trim() || fallback;
    const colours = {
      fill: read('--row-fill', '#2f2f2f'),
      text: read('--text-color', '#ffffff'),
      shadow: read('--player-name-shadow', 'none'),
    };
    if (previous === undefined) delete root.dataset.theme;
    else root.dataset.theme = previous;
    return colours;
  }

  function monitorLabel(monitor, position) {
    const notes = [];
    if (monitor.isPrimary === true) notes.push(t('settings.detailsMonitor.primary', 'primary'));
    const side = toText(monitor.side);
    if (side) notes.push(t('settings.detailsMonitor.side.' + side, side));
    let label = position + 1 + ' — ' + Math.round(Number(monitor.width) || 0) + '×' + Math.round(Number(monitor.height) || 0);
    if (notes.length) label += ' (' + notes.join(', ') + ')';
    return label;
  }

  function parseList(text) {
    if (Array.isArray(text)) return text;
    try {
      const value = JSON.parse(toText(text));
      return Array.isArray(value) ? value : [];
    } catch (_) {
      return [];
    }
  }

  const part = {
    // Once at start, in every window: the stored settings applied, every control wired.
    setupSettingsPanel() {
      if (this.settingsPanelWired) return;
      this.settingsPanelWired = true;
      const get = (key) => this.safeGetSetting(key);

      if (get('dpsMeter.migration.opacityReset1') !== 'done') {
        this.safeSetSetting('dpsMeter.meterFillOpacity', '80');
        this.safeSetSetting('dpsMeter.migration.opacityReset1', 'done');
      }
      this.setDebugLogging(get('dpsMeter.debugLoggingEnabled') === 'true', { persist: false });
      for (const key of ['dpsMeter.mainPlayerNamesBold', 'dpsMeter.mainPlayerDpsBold']) {
        const value = get(key);
        if (value === null || value === undefined || value === '') this.safeSetSetting(key, 'true');
      }
      for (const choice of ADVANCED) {
        const value = toText(get(choice.key));
        const valid = choice.options.some(([option]) => option === value);
        this.safeSetSetting(choice.key, valid ? value : choice.fallback);
      }

      this.wireSettingsSwitches();
      this.wireSettingsSliders();
      this.wireIdentityFields();
      this.setupKeybindButtons();
      this.wireCaptureDevice();
      this.wireSettingsButtons();
      this.setupConsoleDebugging();
      document.addEventListener('click', (event) => {
        const target = event.target instanceof Element ? event.target : null;
        if (!target || !target.closest('.settingsDropdown')) closeAllMenus(null);
      });
      this.initializeSettingsDropdowns();
      this.refreshMonitorList().then(() => {
        this.initializeSettingsDropdowns();
        this.restoreDetailsMonitor();
      });
      this.updateSettingsFooter();
      this.updateSettingsVersion();
    },

    // Checkboxes: each shows its setting and stores its new value, then its handler runs.
    wireSettingsSwitches() {
      const get = (key) => this.safeGetSetting(key);
      const switches = [
        ['.pinMeToTopCheckbox', 'dpsMeter.pinMeToTop', false, (on) => this.setPinMeToTop(on)],
        // Off unless stored "true", as the back end's auto-hide reads it; the value also goes
        // to the back end on its own.
        ['.autoHideMeterCheckbox', 'dpsMeter.autoHideMeter', false, (on) => callBridge('setAutoHideMeter', on ? 'true' : 'false')],
        [
          '.showPingCheckbox',
          'dpsMeter.showPing',
          true,
          (on) => {
            this.showPing = on;
            this.updatePing();
          },
        ],
        [
          '.showTotalDpsCheckbox',
          'dpsMeter.showTotalDps',
          true,
          (on) => {
            this.showTotalDps = on;
            this.renderCurrentRows();
          },
        ],
        [
          '.roundDpsCheckbox',
          'dpsMeter.roundDps',
          true,
          (on) => {
            this.roundDps = on;
            this.renderCurrentRows();
          },
        ],
        [
          '.showSupporterColorsCheckbox',
          'dpsMeter.showSupporterColors',
          true,
          (on) => {
            this.showSupporterColors = on;
            // The supporter marks come with the rows: build them again from the snapshot.
            this.lastSnapshotText = null;
            this.fetchDps();
          },
        ],
        ['.playerNamesBoldCheckbox', 'dpsMeter.mainPlayerNamesBold', true, (on) => this.setMainPlayerNamesBold(on)],
        ['.playerDpsBoldCheckbox', 'dpsMeter.mainPlayerDpsBold', true, (on) => this.setMainPlayerDpsBold(on)],
        ['.debugLoggingCheckbox', 'dpsMeter.debugLoggingEnabled', false, (on) => this.setDebugLogging(on, { persist: false })],
        ['.saveRawPacketsCheckbox', 'dpsMeter.saveRawPackets', false, (on) => callBridge('setSaveRawPackets', on)],
      ];
      for (const [selector, key, defaultOn, apply] of switches) {
        const box = q(selector);
        if (!box) continue;
        const value = get(key);
        box.checked = defaultOn ? value !== 'false' : value === 'true';
        box.addEventListener('change', () => {
          this.safeSetSetting(key, box.checked ? 'true' : 'false');
          apply(box.checked);
        });
      }
    },

    wireSettingsSliders() {
      const get = (key) => this.safeGetSetting(key);
      const number = (value, fallback) => {
        const n = value === null || value === undefined || value === '' ? NaN : Number(value);
        return Number.isFinite(n) ? n : fallback;
      };
      const sliders = [
        ['.windowOpacityInput', '.windowOpacityValue', '%', () => number(window.localStorage.getItem('dpsMeter.windowOpacity'), 40), (v) => this.applyWindowOpacity(v, { persist: true })],
        ['.meterOpacityInput', '.meterOpacityValue', '%', () => number(get('dpsMeter.meterFillOpacity'), 80), (v) => this.applyMeterFillOpacity(v, { persist: true })],
        ['.bossNameSizeInput', '.bossNameSizeValue', 'px', () => number(get('dpsMeter.bossNameSize'), 15), (v) => this.applyBossNameSize(v, { persist: true })],
      ];
      for (const [selector, labelSelector, unit, read, apply] of sliders) {
        const slider = q(selector);
        if (!slider) continue;
        const label = q(labelSelector);
        const show = () => {
          const min = Number(slider.min);
          const max = Number(slider.max);
          const pct = max > min ? ((Number(slider.value) - min) / (max - min)) * 100 : 0;
          slider.style.setProperty('--range-pct', pct + '%');
          if (label) label.textContent = slider.value + unit;
        };
        slider.value = String(read());
        show();
        slider.addEventListener('input', () => {
          show();
          apply(Number(slider.value));
        });
        slider.addEventListener('change', () => {
          show();
          apply(Number(slider.value));
        });
        // The overlay starts a window drag on a press: a slider's press is the slider's own.
        for (const type of ['mousedown', 'touchstart']) slider.addEventListener(type, (event) => event.stopPropagation());
      }
    },

    // The name field saves 800 ms after the last key, on Enter, on leaving it, and when the
    // page goes away with a save pending; the actor id field binds or releases the id.
    wireIdentityFields() {
      const nameField = q('.characterNameInput');
      const idField = q('.actorIdInput');
      let timer = 0;
      let lastSaved = this.userName;
      const save = () => {
        if (timer) clearTimeout(timer);
        timer = 0;
        if (!nameField) return;
        const name = nameField.value.trim();
        if (name === lastSaved) return;
        lastSaved = name;
        this.setUserName(name, { persist: true, syncBackend: true, manual: true });
        this.safeSetSetting('dpsMeter.userName', name);
      };
      this.saveCharacterNameField = save;
      if (nameField) {
        nameField.addEventListener('input', () => {
          if (timer) clearTimeout(timer);
          timer = setTimeout(save, NAME_SAVE_MS);
        });
        nameField.addEventListener('keydown', (event) => {
          if (event.key !== 'Enter') return;
          event.preventDefault();
          save();
          nameField.blur();
        });
        nameField.addEventListener('blur', save);
        const flush = () => {
          if (timer) save();
        };
        window.addEventListener('pagehide', flush);
        window.addEventListener('beforeunload', flush);
        document.addEventListener('visibilitychange', () => {
          if (document.visibilityState === 'hidden') flush();
        });
      }
      if (idField) {
        idField.addEventListener('input', () => {
          const digits = idField.value.replace(/[^0-9]/g, '');
          if (digits !== idField.value) idField.value = digits;
        });
        idField.addEventListener('change', () => {
          const text = idField.value.trim();
          if (text === '') {
            this.localPlayerId = null;
            callBridge('bindLocalActorId', 0);
            return;
          }
          const id = Number(text);
          if (!Number.isFinite(id) || id <= 0) return;
          this.localPlayerId = id;
          callBridge('bindLocalActorId', id);
          if (this.userName) {
            callBridge('bindLocalNickname', id, this.userName);
            this.setUserName(this.userName, { persist: true, syncBackend: true, manual: false });
          }
        });
      }
    },

    wireCaptureDevice() {
      const box = q('.autoDetectDeviceCheckbox');
      this.devices = [];
      const manual = toText(this.safeGetSetting('dpsMeter.manualDevice')).trim();
      if (box) {
        box.checked = manual === '';
        box.addEventListener('change', () => {
          this.updateDeviceDropdownState();
          if (box.checked) {
            callBridge('setManualDevice', '');
            this.refreshConnectionInfo();
          } else {
            this.loadDeviceDropdown();
          }
        });
      }
      this.updateDeviceDropdownState();
    },

    updateDeviceDropdownState() {
      const box = q('.autoDetectDeviceCheckbox');
      const root = q('.deviceDropdown');
      const button = root ? root.querySelector('.settingsDropdownBtn') : null;
      const auto = !box || box.checked;
      if (button) button.disabled = auto;
      if (root && auto) root.classList.remove('isOpen');
    },

    lockedDevice() {
      const text = callBridge('getConnectionInfo');
      if (typeof text !== 'string') return '';
      try {
        const status = JSON.parse(text);
        return status && typeof status === 'object' ? toText(status.device) : '';
      } catch (_) {
        return '';
      }
    },

    loadDeviceDropdown() {
      return Promise.resolve(callBridge('loadAvailableDevices'))
        .then(
          (list) => list,
          () => parseList(callBridge('getAvailableDevices')),
        )
        .then((list) => {
          const devices = parseList(list).map(toText).filter((name) => name !== '');
          if (devices.length === 0) return this.devices;
          this.devices = devices;
          this.fillDeviceDropdown();
          return devices;
        });
    },

    fillDeviceDropdown(selected) {
      const box = q('.autoDetectDeviceCheckbox');
      const auto = !box || box.checked;
      const manual = toText(this.safeGetSetting('dpsMeter.manualDevice')).trim();
      const locked = this.lockedDevice();
      const has = (name) => name !== '' && this.devices.includes(name);
      let current = selected;
      if (current === undefined) {
        const order = auto ? [locked, manual] : [manual, locked];
        current = order.find(has) || this.devices[0] || '';
      }
      this.selectedDevice = current;
      fillDropdown(
        q('.deviceDropdown'),
        this.devices.map((name) => ({ value: name, label: name })),
        current,
        (name) => {
          callBridge('setManualDevice', name);
          this.fillDeviceDropdown(name);
          this.refreshConnectionInfo();
        },
      );
      this.updateDeviceDropdownState();
    },

    // After every connection read-out: the device button follows the lock while auto-detect
    // is on, and an open panel shows the version.
    afterConnectionInfo() {
      const box = q('.autoDetectDeviceCheckbox');
      if (box && box.checked) {
        const locked = this.lockedDevice();
        const button = q('.deviceDropdown .settingsDropdownBtn');
        if (button && locked) button.textContent = locked;
      }
      const panel = this.elements.settingsPanel;
      if (panel && panel.classList.contains('isOpen')) this.updateSettingsVersion();
    },

    setDebugLogging(on, opts) {
      if (opts && opts.persist) this.safeSetSetting('dpsMeter.debugLoggingEnabled', on ? 'true' : 'false');
      callBridge('setDebugLoggingEnabled', !!on);
    },

    setPinMeToTop(on, opts) {
      this.pinMeToTop = !!on;
      if (opts && opts.persist) this.safeSetSetting('dpsMeter.pinMeToTop', on ? 'true' : 'false');
      this.renderCurrentRows();
    },

    // Rebuilds every dropdown from the current settings.
    initializeSettingsDropdowns() {
      const get = (key) => this.safeGetSetting(key);
      const rebuild = () => this.initializeSettingsDropdowns();

      const language = window.i18n && typeof window.i18n.getLanguage === 'function' ? window.i18n.getLanguage() : 'en';
      fillDropdown(
        q('.languageDropdown'),
        LANGUAGES.map(([value, label]) => ({ value, label })),
        language,
        (code) => {
          try {
            window.localStorage.setItem('dpsMeter.language', code);
          } catch (_) {
            /* storage may refuse */
          }
          if (window.i18n) Promise.resolve(window.i18n.setLanguage(code)).then(rebuild);
          rebuild();
        },
      );

      const themeNow = THEMES.includes(get('dpsMeter.theme')) ? get('dpsMeter.theme') : 'aion2';
      const themes = THEMES.map((id) => {
        const colours = themeColours(id);
        return {
          value: id,
          label: t('settings.theme.options.' + id, THEME_NAMES[id]),
          paint: (element) => {
            element.style.background = colours.fill;
            element.style.color = colours.text;
            element.style.textShadow = colours.shadow;
          },
        };
      }).sort((a, b) => a.label.localeCompare(b.label));
      fillDropdown(q('.themeDropdown'), themes, themeNow, (id) => {
        this.applyTheme(id, { persist: true });
        rebuild();
      });

      fillDropdown(
        q('.meterLayoutDropdown'),
        LAYOUTS.map(([value, key, fallback]) => ({ value, label: t(key, fallback) })),
        this.getMeterLayout(),
        (name) => {
          this.setMeterLayout(name, { persist: true });
          rebuild();
        },
      );

      const modeNow = DEFAULT_MODES.some(([m]) => m === get('dpsMeter.defaultMeterMode')) ? get('dpsMeter.defaultMeterMode') : 'bossTargets';
      fillDropdown(
        q('.defaultMeterModeDropdown'),
        DEFAULT_MODES.map(([value, label]) => ({ value, label })),
        modeNow,
        (mode) => {
          this.safeSetSetting('dpsMeter.defaultMeterMode', mode);
          this.setTargetSelection(mode, { syncBackend: true, reason: 'default mode' });
          this.fetchDps();
          rebuild();
        },
      );

      for (const choice of ADVANCED) {
        fillDropdown(
          q(choice.dropdown),
          choice.options.map(([value, key, fallback]) => ({ value, label: t(key, fallback) })),
          toText(get(choice.key)),
          (value) => {
            this.safeSetSetting(choice.key, value);
            this.fetchDps();
            rebuild();
          },
        );
      }

      const monitors = Array.isArray(this.monitors) ? this.monitors : [];
      const monitorOptions = [{ value: 'off', label: t('settings.detailsMonitor.off', 'Off') }].concat(
        monitors.map((monitor, position) => ({ value: toText(monitor.index), label: monitorLabel(monitor, position) })),
      );
      const stored = toText(get('dpsMeter.detailsMonitor'));
      fillDropdown(
        q('.detailsMonitorDropdown'),
        monitorOptions,
        monitorOptions.some((o) => o.value === stored) ? stored : 'off',
        (value) => {
          this.applyDetailsMonitor(value, { persist: true }).then(rebuild);
          rebuild();
        },
      );
      // A missing display or a refusal says more than the one-display note: it stays.
      const plainHint = !this.detailsMonitorHintKind || this.detailsMonitorHintKind === 'single';
      if (monitors.length <= 1 && plainHint) this.setDetailsMonitorHint(t('settings.detailsMonitor.single', 'Only one display detected — connect a second screen to use this.'));
      else if (monitors.length > 1 && this.detailsMonitorHintKind === 'single') this.setDetailsMonitorHint('');

      if (this.devices && this.devices.length) this.fillDeviceDropdown(this.selectedDevice);
    },

    setDetailsMonitorHint(text, kind) {
      const hint = q('.detailsMonitorHint');
      this.detailsMonitorHintKind = text ? kind || 'single' : '';
      if (hint) hint.textContent = text;
    },

    applyDetailsMonitor(value, opts) {
      const persist = !!(opts && opts.persist);
      const choice = toText(value);
      if (choice === '' || choice === 'off') {
        if (persist) this.safeSetSetting('dpsMeter.detailsMonitor', 'off');
        callBridge('closeDetailsWindow');
        this.setDetailsMonitorHint('');
        return Promise.resolve();
      }
      if (persist) this.safeSetSetting('dpsMeter.detailsMonitor', choice);
      return this.refreshMonitorList().then((monitors) => {
        const index = Number(choice);
        const known = Number.isInteger(index) && monitors.some((m) => Number(m.index) === index);
        if (!known) {
          this.setDetailsMonitorHint(t('settings.detailsMonitor.missing', 'That display is not connected.'), 'missing');
          callBridge('closeDetailsWindow');
          if (persist) this.safeSetSetting('dpsMeter.detailsMonitor', 'off');
          return;
        }
        return Promise.resolve(callBridge('openDetailsWindow', index)).then(
          () => this.setDetailsMonitorHint(''),
          (err) => this.setDetailsMonitorHint(toText(err), 'refused'),
        );
      });
    },

    // The first monitor list of a page that is not a Details window brings the Details
    // window back on its stored monitor, without storing anything.
    restoreDetailsMonitor() {
      if (this.detailsMonitorRestored || this.view === 'details') return;
      this.detailsMonitorRestored = true;
      const stored = toText(this.safeGetSetting('dpsMeter.detailsMonitor'));
      if (stored !== '' && stored !== 'off') this.applyDetailsMonitor(stored, { persist: false }).then(() => this.initializeSettingsDropdowns());
    },

    wireSettingsButtons() {
      const reset = q('.resetDetectionBtn');
      if (reset) {
        reset.addEventListener('click', () => {
          callBridge('resetAutoDetection');
          this.refreshConnectionInfo();
        });
      }
      const resetAll = q('.resetAllSettingsBtn');
      if (resetAll) resetAll.addEventListener('click', () => this.resetAllSettings());
      const advancedToggle = q('.settingsAdvancedToggle');
      const advanced = q('.settingsAdvanced');
      if (advancedToggle && advanced) {
        advancedToggle.addEventListener('click', () => {
          advanced.hidden = !advanced.hidden;
          advancedToggle.setAttribute('aria-expanded', advanced.hidden ? 'false' : 'true');
        });
      }
      const close = q('.settingsClose');
      if (close && this.view !== 'settings') close.addEventListener('click', () => this.closeSettingsPanel());
      this.wireSendLogs();
      const version = q('.settingsVersionValue');
      if (version) {
        version.addEventListener('click', () => {
          const url = toText(buildConfig().releasesUrl);
          if (url) callBridge('openBrowser', url);
        });
      }
      const links = [
        ['.settingsDiscordBtn', 'discordInviteUrl'],
        ['.settingsWebsiteBtn', 'websiteUrl'],
      ];
      for (const [selector, key] of links) {
        const button = q(selector);
        if (!button) continue;
        button.addEventListener('click', () => {
          const url = toText(buildConfig()[key]);
          if (url) callBridge('openBrowser', url);
        });
      }
    },

    wireSendLogs() {
      const button = q('.sendLogsBtn');
      const status = q('.sendLogsStatus');
      if (!button || button.dataset.bound === 'true') return;
      button.dataset.bound = 'true';
      button.addEventListener('click', async () => {
        if (!window.confirm(t('settings.sendLogs.confirm', SEND_LOGS_CONFIRM))) return;
        button.disabled = true;
        // A shown result stays in the language it was written in.
        if (status) {
          status.removeAttribute('data-i18n');
          status.textContent = t('settings.sendLogs.sending', 'Sending...');
        }
        try {
          const reply = await callBridge('sendLogsToDev');
          const code = reply && typeof reply === 'object' && reply.code !== undefined && reply.code !== null ? toText(reply.code) : '?';
          if (status) status.textContent = format('settings.sendLogs.sent', { code }, 'Sent. Your report code is {code}: give it to the developer on Discord.');
        } catch (err) {
          if (status) status.textContent = format('settings.sendLogs.failed', { error: toText(err) }, 'Could not send: {error}');
        } finally {
          button.disabled = false;
        }
      });
    },

    // Footer links are settings of the build: a link the build does not set is not shown.
    updateSettingsFooter() {
      const config = buildConfig();
      const discord = q('.settingsDiscordBtn');
      if (discord) discord.hidden = !toText(config.discordInviteUrl);
      const site = q('.settingsWebsiteBtn');
      if (site) {
        const name = toText(config.websiteName);
        site.hidden = !(toText(config.websiteUrl) && name);
        site.textContent = name;
      }
    },

    updateSettingsVersion() {
      const button = q('.settingsVersionValue');
      if (!button) return;
      const data = window.dpsData;
      const version = data && typeof data.getVersion === 'function' ? toText(data.getVersion()).replace(/^[vV]/, '') : '';
      if (version) {
        button.textContent = 'v' + version;
        return;
      }
      button.textContent = '-';
      if (this.settingsVersionRetry) return;
      this.settingsVersionRetry = setTimeout(() => {
        this.settingsVersionRetry = 0;
        this.updateSettingsVersion();
      }, VERSION_RETRY_MS);
    },

    refreshSettingsPanelIfOpen() {
      const panel = this.elements.settingsPanel;
      if (!panel || !panel.classList.contains('isOpen')) return;
      this.refreshConnectionInfo();
      this.refreshKeybindLabels();
      this.initializeSettingsDropdowns();
    },

    toggleSettingsPanel() {
      const panel = this.elements.settingsPanel;
      if (!panel) return;
      if (panel.classList.contains('isOpen')) {
        this.closeSettingsPanel();
        return;
      }
      panel.classList.add('isOpen');
      if (this.detailsUI && this.detailsUI.isOpen()) this.detailsUI.close();
      this.refreshConnectionInfo();
      this.refreshKeybindLabels();
      this.loadDeviceDropdown();
    },

    closeSettingsPanel() {
      const panel = this.elements.settingsPanel;
      if (panel) panel.classList.remove('isOpen');
      closeAllMenus(null);
    },

    // Page errors and menu clicks to the console, for reports from users.
    setupConsoleDebugging() {
      if (window.__kvConsoleDebugging) return;
      window.__kvConsoleDebugging = true;
      window.addEventListener('error', (event) => console.error('[UI Error]', event.message || event.error));
      window.addEventListener('unhandledrejection', (event) => console.error('[UI Promise Rejection]', event.reason));
      document.addEventListener(
        'click',
        (event) => {
          const target = event.target instanceof Element ? event.target : null;
          const menu = target && target.closest('.settingsDropdownMenu, .playerLimitMenu, .detailsSettingsMenu, .settingsPanel');
          if (!menu) return;
          const what =
            target.getAttribute('aria-label') || target.getAttribute('data-i18n') || toText(target.textContent).trim().slice(0, 40) || target.tagName.toLowerCase();
          console.log('[UI Menu Click]', menu.className, what);
        },
        true,
      );
    },
  };

  (window.kvDpsAppParts = window.kvDpsAppParts || []).push(part);
})();
