// The one page script that talks to the back end. It turns the shell's named commands and
// events into two page objects, `dpsData` and `javaBridge`, whose getters answer at once
// from caches that events, polls and background requests keep fresh. It runs first among
// the page scripts: it also decides which view this window shows.
(function () {
  'use strict';

  const shell = window.korvaneShell;
  // Without the shell there is no back end to talk to: no bridge and no view. The page
  // application starts on its own after its wait for the bridge runs out.
  if (!shell || typeof shell.invoke !== 'function' || typeof shell.listen !== 'function') return;

  const invokeFn = shell.invoke.bind(shell);
  const listenFn = shell.listen.bind(shell);

  const LOG = '[Korvane]';
  const TOOL_VIEWS = ['details', 'settings', 'history'];
  const ROOT_CLASS = { details: 'detailsWindow', settings: 'settingsWindow', history: 'historyWindow' };
  const PANEL_OPEN = {
    details: ['.detailsPanel', 'open'],
    settings: ['.settingsPanel', 'isOpen'],
    history: ['.historyPanel', 'open'],
  };
  const STATUS_POLL_MS = 3000;
  const FIGHT_LIST_POLL_MS = 10000;
  const DEFAULT_HOTKEYS = {
    // The back end registers Ctrl+Alt+R when nothing is stored; the page shows the same.
    reload: 'Ctrl+Alt+R',
    toggle: 'Ctrl+Alt+Up',
    lock: 'Ctrl+Alt+L',
  };
  // A notice that came without its reason.
  const CAPTURE_OFF_TEXT = 'Capture is off: see the README for the packet-capture library and the right to capture.';

  // ---- shell access ----------------------------------------------------------------

  function invoke(name, args) {
    try {
      return Promise.resolve(invokeFn(name, args || {}));
    } catch (err) {
      return Promise.reject(err);
    }
  }

  // A command whose reply nobody reads: its rejection is dropped.
  function fire(name, args) {
    invoke(name, args).catch(() => {});
  }

  function readLabel() {
    try {
      const label = shell.label;
      return typeof label === 'string' ? label : '';
    } catch (_) {
      return '';
    }
  }

  function app() {
    return window._dpsApp || null;
  }

  function callApp(method, ...args) {
    const target = app();
    if (!target || typeof target[method] !== 'function') return undefined;
    try {
      return target[method](...args);
    } catch (err) {
      console.error(LOG, method, err);
      return undefined;
    }
  }

  // ---- local storage (may refuse access) ----------------------------------------------

  function storageGet(key) {
    try {
      return window.localStorage.getItem(key);
    } catch (_) {
      return null;
    }
  }

  function storageSet(key, value) {
    try {
      window.localStorage.setItem(key, value);
    } catch (_) {
      /* dropped */
    }
  }

  function storageClear() {
    try {
      window.localStorage.clear();
    } catch (_) {
      /* dropped */
    }
  }

  function toText(value) {
    return value === null || value === undefined ? '' : String(value);
  }

  function asJsonText(value) {
    if (value === undefined) return null;
    if (typeof value === 'string') return value;
    try {
      return JSON.stringify(value);
    } catch (_) {
      return null;
    }
  }

  function parseObject(text) {
    if (typeof text !== 'string') return {};
    try {
      const value = JSON.parse(text);
      return value && typeof value === 'object' ? value : {};
    } catch (_) {
      return {};
    }
  }

  function onDomReady(fn) {
    if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', fn, { once: true });
    else fn();
  }

  // ---- view selection and the tool-window bootstrap ---------------------------------

  function selectView() {
    let injected = '';
    try {
      injected = typeof window.__KV_VIEW__ === 'string' ? window.__KV_VIEW__ : '';
    } catch (_) {
      injected = '';
    }
    let query = '';
    try {
      query = new URLSearchParams(window.location.search).get('view') || '';
    } catch (_) {
      query = '';
    }
    const chosen = injected || query || readLabel();
    return TOOL_VIEWS.includes(chosen) ? chosen : 'main';
  }

  function errorBar() {
    let bar = document.querySelector('.toolWindowError');
    if (bar) return bar;
    bar = document.createElement('div');
    bar.className = 'toolWindowError';
    Object.assign(bar.style, {
      position: 'fixed',
      left: '0',
      right: '0',
      bottom: '0',
      zIndex: '99999',
      padding: '8px 12px',
      background: '#4a1220',
      color: '#ffd9df',
      font: '12px/1.4 monospace',
      whiteSpace: 'pre-wrap',
      maxHeight: '40vh',
      overflow: 'auto',
      borderTop: '1px solid #ff5f7a',
    });
    (document.body || document.documentElement).appendChild(bar);
    return bar;
  }

  function bootstrapToolWindow(view) {
    onDomReady(() => {
      const [selector, cls] = PANEL_OPEN[view];
      const panel = document.querySelector(selector);
      if (panel) panel.classList.add(cls);
    });
    window.addEventListener('error', (event) => {
      const text =
        toText(event.message) + '\n    at ' + toText(event.filename) + ':' + toText(event.lineno) + ':' + toText(event.colno) + '\n';
      const append = () => errorBar().appendChild(document.createTextNode(text));
      if (document.body) append();
      else onDomReady(append);
    });
  }

  const view = selectView();
  window.KV_VIEW = view;
  if (ROOT_CLASS[view]) document.documentElement.classList.add(ROOT_CLASS[view]);
  if (view !== 'main') bootstrapToolWindow(view);

  // ---- caches -----------------------------------------------------------------------

  const state = {
    settings: {},
    snapshotText: null,
    pingMs: null,
    captureStatus: null,
    windowTitle: null,
    detailsContextText: null,
    version: '',
    suspended: false,
    devicesText: null,
    fightsText: null,
    screenshotFolder: '',
    icons: new Map(),
  };

  // ---- hotkey texts -----------------------------------------------------------------

  const KEY_NAMES = {
    0x08: 'Backspace',
    0x09: 'Tab',
    0x0d: 'Enter',
    0x1b: 'Esc',
    0x20: 'Space',
    0x21: 'PageUp',
    0x22: 'PageDown',
    0x23: 'End',
    0x24: 'Home',
    0x25: 'Left',
    0x26: 'Up',
    0x27: 'Right',
    0x28: 'Down',
    0x2d: 'Insert',
    0x2e: 'Delete',
  };

  function buildHotkeyLabel(mods, vk) {
    const bits = Number(mods) | 0;
    const code = Number(vk) | 0;
    const parts = [];
    if (bits & 0x02) parts.push('Ctrl');
    if (bits & 0x01) parts.push('Alt');
    if (bits & 0x04) parts.push('Shift');
    let key;
    if (KEY_NAMES[code]) key = KEY_NAMES[code];
    else if (code >= 0x70 && code <= 0x7b) key = 'F' + (code - 0x6f);
    else key = String.fromCharCode(code);
    parts.push(key);
    return parts.join('+');
  }

  // ---- settings ---------------------------------------------------------------------

  function getSetting(key) {
    if (Object.prototype.hasOwnProperty.call(state.settings, key)) return state.settings[key];
    return storageGet(key);
  }

  function setSetting(key, value) {
    const text = toText(value);
    state.settings[key] = text;
    storageSet(key, text);
    fire('update_settings', { key, value: text });
    if (key === 'dpsMeter.language') fire('set_language', { language: text });
  }

  function applySettingsReply(reply) {
    if (!reply || typeof reply !== 'object' || Array.isArray(reply)) return;
    const next = {};
    for (const [key, value] of Object.entries(reply)) {
      const text = toText(value);
      next[key] = text;
      storageSet(key, text);
    }
    state.settings = next;
  }

  // ---- snapshot, ids and the user -----------------------------------------------------

  function clearMeter() {
    state.snapshotText = null;
    callApp('clearMeterState');
  }

  function resetDps() {
    fire('reset_combat');
    clearMeter();
  }

  function readActorId(value) {
    if (typeof value === 'number') return value;
    if (typeof value === 'string' && value.trim() !== '') return Number(value);
    return NaN;
  }

  function knownUserName() {
    const target = app();
    const own = target && typeof target.userName === 'string' ? target.userName.trim() : '';
    if (own) return own;
    const field = document.querySelector('.characterNameInput');
    return field && typeof field.value === 'string' ? field.value.trim() : '';
  }

  function bindLocalNickname(actorId, nickname) {
    const id = readActorId(actorId);
    const name = toText(nickname);
    if (!Number.isFinite(id) || id <= 0 || name === '') return;
    fire('bind_local_nickname', { actorId: id, nickname: name });
  }

  function bindLocalActorId(actorId) {
    const id = readActorId(actorId);
    if (id === 0) {
      // An emptied actor-id field: the back end drops its binding.
      fire('bind_local_actor_id', { actorId: 0 });
      return;
    }
    if (!Number.isFinite(id) || id <= 0) return;
    fire('bind_local_actor_id', { actorId: id });
    const name = knownUserName();
    if (name) bindLocalNickname(id, name);
    invoke('get_dps_snapshot')
      .then((reply) => {
        state.snapshotText = asJsonText(reply);
      })
      .catch(() => {});
  }

  // ---- lists refreshed behind the getters -------------------------------------------

  function refreshDevices() {
    return invoke('get_available_devices').then((reply) => {
      state.devicesText = asJsonText(reply);
      return reply;
    });
  }

  function refreshFights() {
    return invoke('get_fight_history').then((reply) => {
      state.fightsText = asJsonText(reply);
      return reply;
    });
  }

  function refreshStatus() {
    invoke('get_aion2_window_title')
      .then((reply) => {
        state.windowTitle = typeof reply === 'string' ? reply : null;
      })
      .catch(() => {
        state.windowTitle = null;
      });
    invoke('get_capture_status')
      .then((reply) => {
        state.captureStatus = reply === undefined ? null : reply;
        // A page that loaded after the notice still says why capture is off.
        if (reply && reply.captureOff && !state.captureOffShown) showCaptureOff(reply.captureOff);
      })
      .catch(() => {});
  }

  // ---- resources ----------------------------------------------------------------------

  function readResource(path) {
    const text = toText(path);
    for (const candidate of [text, '/src/data' + text, '/src' + text]) {
      try {
        const request = new XMLHttpRequest();
        request.open('GET', candidate, false);
        request.send();
        if (request.status === 200 && request.responseText) return request.responseText;
      } catch (_) {
        /* next candidate */
      }
    }
    return null;
  }

  // ---- screenshots --------------------------------------------------------------------

  function captureScreenshot(options) {
    const o = options || {};
    const dpr = Number(window.devicePixelRatio);
    const scale = typeof o.scale === 'number' && Number.isFinite(o.scale) ? o.scale : dpr || 1;
    return invoke('capture_screenshot', {
      x: Number(o.x),
      y: Number(o.y),
      width: Number(o.width),
      height: Number(o.height),
      scale,
      includeMeter: !!o.includeMeter,
      saveFile: !!o.saveFile,
      folder: o.folder === undefined || o.folder === null ? null : toText(o.folder),
      filename: o.filename === undefined || o.filename === null ? null : toText(o.filename),
    }).catch(() => ({ clipboard: false, file: null }));
  }

  // ---- the page objects -------------------------------------------------------------

  const dpsData = {
    getDpsData() {
      return state.snapshotText;
    },
    getDetailsContext() {
      const previous = state.detailsContextText;
      invoke('get_details_context')
        .then((reply) => {
          state.detailsContextText = asJsonText(reply);
        })
        .catch(() => {});
      return previous;
    },
    getTargetDetails(targetId, actorIdsJson) {
      try {
        let actorIds = null;
        if (typeof actorIdsJson === 'string' && actorIdsJson.trim() !== '') {
          const parsed = JSON.parse(actorIdsJson);
          actorIds = Array.isArray(parsed) ? parsed.map(Number) : null;
        }
        return invoke('get_skill_details', { targetId: Number(targetId), actorIds })
          .then((reply) => asJsonText(reply))
          .catch((err) => {
            console.error(LOG + ' getTargetDetails error:', err);
            return null;
          });
      } catch (err) {
        console.error(LOG + ' getTargetDetails error:', err);
        return Promise.resolve(null);
      }
    },
    getBattleDetail(actorId) {
      const targetId = Number(parseObject(state.snapshotText).targetId);
      if (!(targetId > 0)) return Promise.resolve(null);
      const id = Number(actorId);
      const actorIds = typeof actorId === 'number' && Number.isFinite(id) && id > 0 ? [id] : null;
      return invoke('get_skill_details', { targetId, actorIds })
        .then((reply) => asJsonText(reply))
        .catch(() => null);
    },
    getVersion() {
      return state.version;
    },
  };

  const nothing = () => {};

  const javaBridge = {
    // windows and routing
    listMonitors: () => invoke('list_monitors').catch(() => []),
    openDetailsWindow(monitorIndex) {
      const index = Number(monitorIndex);
      return invoke('open_details_window', { monitorIndex: Number.isFinite(index) ? index : 0 });
    },
    closeDetailsWindow: () => fire('close_details_window'),
    requestDetailsView: (payload) => invoke('request_details_view', { payload: payload || {} }),
    takePendingDetailsRequest: () =>
      invoke('take_pending_details_request')
        .then((reply) => (reply === undefined ? null : reply))
        .catch(() => null),
    detailsWindowReady: () => fire('details_window_ready'),
    toolWindowReady: (label) => fire('tool_window_ready', { label: toText(label) }),
    closeToolWindow: () => fire('close_tool_window'),
    openSettingsWindow() {
      invoke('open_settings_window').catch((err) => console.error(LOG + ' openSettingsWindow', err));
    },
    closeSettingsWindow: () => fire('close_settings_window'),
    exitApp: () => fire('quit_app'),
    openBrowser: (url) => fire('open_url', { url: toText(url) }),

    // combat and identity
    setTargetSelection: (mode) => fire('set_target_mode', { mode: toText(mode) }),
    resetDps,
    restartTargetSelection: resetDps,
    bindLocalActorId,
    setLocalPlayerId: bindLocalActorId,
    bindLocalNickname,
    setCharacterName: (name, manual) => fire('set_character_name', { name: toText(name), manual: !!manual }),

    // settings
    getSetting,
    setSetting,
    clearAllSettings() {
      storageClear();
      state.settings = {};
      fire('clear_settings');
    },
    setAutoHideMeter: (value) => fire('update_settings', { key: 'dpsMeter.autoHideMeter', value: toText(value) }),
    getCurrentHotKey: () => getSetting('dpsMeter.hotkey') || DEFAULT_HOTKEYS.reload,
    getCurrentToggleWindowHotKey: () => getSetting('dpsMeter.toggleWindowHotkey') || DEFAULT_HOTKEYS.toggle,
    getCurrentLockHotKey: () => getSetting('dpsMeter.lockHotkey') || DEFAULT_HOTKEYS.lock,
    setHotkey: (mods, vk) => setSetting('dpsMeter.hotkey', buildHotkeyLabel(mods, vk)),
    setToggleWindowHotkey: (mods, vk) => setSetting('dpsMeter.toggleWindowHotkey', buildHotkeyLabel(mods, vk)),
    setLockHotkey: (mods, vk) => setSetting('dpsMeter.lockHotkey', buildHotkeyLabel(mods, vk)),
    _buildHotkeyLabel: buildHotkeyLabel,

    // capture and diagnostics
    getPingMs: () => state.pingMs,
    getConnectionInfo: () => (state.captureStatus === null ? null : asJsonText(state.captureStatus)),
    getAion2WindowTitle: () => state.windowTitle,
    getAvailableDevices() {
      const text = state.devicesText === null ? '[]' : state.devicesText;
      refreshDevices().catch(() => {});
      return text;
    },
    loadAvailableDevices: () => refreshDevices(),
    setManualDevice: (device) => fire('set_manual_device', { device: toText(device) }),
    resetAutoDetection: () => fire('reset_auto_detection'),
    isCaptureSuspended: () => state.suspended,
    suspendCapture(suspended) {
      state.suspended = !!suspended;
      fire('suspend_capture', { suspended: state.suspended });
    },
    setDebugLoggingEnabled: (enabled) => fire('set_debug_logging', { enabled: !!enabled }),
    setSaveRawPackets: (enabled) => fire('set_packet_logging', { enabled: !!enabled }),
    sendLogsToDev: () => invoke('send_logs_to_dev'),
    logToDebug: (message) => fire('log_from_ui', { message: toText(message) }),

    // overlay
    overlayLockSupported: () =>
      invoke('overlay_lock_supported')
        .then((reply) => reply === true)
        .catch(() => false),
    setOverlayLocked: (locked) => fire('set_overlay_locked', { locked: !!locked }),
    setLockButtonRect: (x, y, width, height, scale) =>
      fire('set_lock_button_rect', { x: Number(x), y: Number(y), width: Number(width), height: Number(height), scale: Number(scale) }),

    // screenshots and icons
    captureScreenshot,
    captureScreenshotToClipboard: (x, y, w, h, scale) =>
      captureScreenshot({ x, y, width: w, height: h, scale, includeMeter: false, saveFile: false, folder: null, filename: null }).then(
        (reply) => !!(reply && reply.clipboard),
      ),
    chooseScreenshotFolder: (current) =>
      invoke('choose_screenshot_folder', { current: current === undefined || current === null ? null : toText(current) })
        .then((reply) => (reply === undefined ? null : reply))
        .catch(() => null),
    getDefaultScreenshotFolder: () => state.screenshotFolder || '',
    readCachedIcon(key) {
      const k = toText(key);
      if (k === '') return Promise.resolve(null);
      if (state.icons.has(k)) return Promise.resolve(state.icons.get(k));
      return invoke('read_cached_icon', { key: k })
        .then((reply) => (reply ? reply : null))
        .catch(() => null)
        .then((value) => {
          state.icons.set(k, value);
          return value;
        });
    },
    writeCachedIcon(key, data) {
      const k = toText(key);
      const d = toText(data);
      if (k === '' || d === '') return;
      state.icons.set(k, d);
      fire('write_cached_icon', { key: k, data: d });
    },
    readResource,

    // fights and sharing
    getFightHistory() {
      const text = state.fightsText === null ? '[]' : state.fightsText;
      refreshFights().catch(() => {});
      return text;
    },
    refreshFightHistory: () =>
      refreshFights()
        .then(() => true)
        .catch(() => false),
    getFightDetails: (id) =>
      invoke('load_fight', { id: toText(id) })
        .then((reply) => asJsonText(reply))
        .catch(() => null),
    deleteFight(id) {
      fire('delete_fight', { id: toText(id) });
      return true;
    },
    previewShare: (fightId) => invoke('preview_share', { fightId: toText(fightId) }),
    uploadFight: (fightId) => invoke('upload_fight', { fightId: toText(fightId) }),
    shareStatus: () => invoke('share_status').catch(() => ({})),

    // account and presence
    accountStatus: () => invoke('account_status'),
    accountStatusCached: () => invoke('account_status_cached').then((reply) => (reply === null || reply === undefined ? null : { who: reply })),
    accountBeginLink: () => invoke('account_begin_link'),
    accountSignOut: () => fire('account_sign_out'),
    discordActivityAvailable: () => invoke('discord_activity_available'),

    // kept for callers that still use them; they do nothing
    setAllTargetsWindowMs: nothing,
    setTargetSelectionWindowMs: nothing,
    setTrainSelectionMode: nothing,
    setBossLogsEnabled: nothing,
    moveWindow: nothing,
    logDebug: nothing,
    getLastParsedAtMs: () => 0,
    getParsingBacklog: () => 0,
    isRunningFromIde: () => false,
  };

  window.dpsData = dpsData;
  window.javaBridge = javaBridge;

  // ---- load-time requests -------------------------------------------------------------

  invoke('get_settings').then(applySettingsReply).catch(() => {});
  invoke('is_capture_suspended')
    .then((reply) => {
      state.suspended = !!reply;
    })
    .catch(() => {});
  invoke('get_app_version')
    .then((reply) => {
      if (typeof reply === 'string') state.version = reply;
    })
    .catch(() => {});
  refreshDevices().catch(() => {});
  refreshFights().catch(() => {});
  invoke('default_screenshot_folder')
    .then((reply) => {
      state.screenshotFolder = typeof reply === 'string' ? reply : '';
      callApp('updateScreenshotFolderDisplay');
    })
    .catch(() => {});
  invoke('debug_status')
    .then((reply) => {
      console.log(LOG + ' debug_status', asJsonText(reply));
      if (reply && reply.isAdmin === false) console.warn(LOG + ' NOT RUNNING AS ADMIN — packet capture will not work!');
    })
    .catch(() => {});

  // ---- the overlay window ---------------------------------------------------------------

  // The meter window has no size of its own: it is sized to what the page shows, grown for
  // the hover tooltip and for a resize drag, and moved by the system's own window move.
  const overlay = (() => {
    const PANEL_WIDTH = 1540;
    const PANEL_MIN_HEIGHT = 820;
    const TOOLTIP_MAX_WIDTH = 800;
    const GROW_MAX_WIDTH = 2000;
    const GROW_MAX_HEIGHT = 1200;
    const SIZE_POLL_MS = 500;
    const NO_METER = [396, 300];
    const FULL_PANELS = '.settingsPanel.isOpen, .detailsPanel.open, .historyPanel.isOpen, .historyPanel.open';
    const NO_DRAG = [
      'button, input, select, textarea, a, [data-no-drag]',
      '.headerBtn, .footerBtn, .bossIcon, .resizeHandle',
      '.settingsPanel, .historyPanel, .detailsBody, .detailsHeader, .detailsSettingsMenu',
      '.item',
    ].join(', ');

    let lastKey = '';
    let grown = false;

    const dpr = () => Number(window.devicePixelRatio) || 1;
    const num = (value, fallback) => (typeof value === 'number' && Number.isFinite(value) ? value : fallback);

    // The window grows from its top-left corner and never past the screen's edge: a window
    // manager that keeps windows on screen would move it from under the pointer.
    function spaceRight() {
      const s = window.screen || {};
      const right = num(s.availLeft, 0) + (num(s.availWidth, 0) || 1920);
      return Math.max(0, right - num(window.screenX, 0));
    }

    function spaceBelow() {
      const s = window.screen || {};
      const bottom = num(s.availTop, 0) + (num(s.availHeight, 0) || 1080);
      return Math.max(0, bottom - num(window.screenY, 0));
    }

    function contentSize() {
      const meter = document.querySelector('.meter');
      if (!meter) return NO_METER;
      const rect = meter.getBoundingClientRect();
      let ping = 0;
      if (document.body && document.body.classList.contains('legacyUi')) {
        // The older skin hangs the ping below the meter.
        const display = document.querySelector('.pingDisplay');
        ping = (display ? display.getBoundingClientRect().height : 0) + 8;
      }
      return [Math.ceil(rect.width) + 16, Math.ceil(Math.max(rect.height, meter.scrollHeight) + ping) + 10];
    }

    function sizePass() {
      if (grown || view !== 'main') return;
      const fullPanel = !!document.querySelector(FULL_PANELS);
      const tip = document.querySelector('.hoverDetailsTooltip.isVisible');
      const tooltipOnly = !fullPanel && !!tip && !tip.hidden;
      const [contentWidth, contentHeight] = contentSize();
      let width = contentWidth;
      if (fullPanel) width = PANEL_WIDTH;
      else if (tooltipOnly) width = Math.max(contentWidth, Math.min(TOOLTIP_MAX_WIDTH, spaceRight()));
      const height = fullPanel ? Math.max(PANEL_MIN_HEIGHT, contentHeight) : contentHeight;
      const scale = dpr();
      const key = width + 'x' + height + '@' + scale;
      if (key === lastKey) return;
      lastKey = key;
      fire('resize_window', { width, height, scale });
    }

    function pressedElement(event) {
      const target = event.target;
      if (!target) return null;
      return target.nodeType === 1 ? target : target.parentElement;
    }

    // Examined before any other handler: the page never moves the window itself.
    function onPress(event) {
      if (event.button !== 0) return;
      const element = pressedElement(event);
      if (!element) return;
      if (element.closest('.resizeHandle')) {
        // Room for the meter to grow into while the handle is held.
        grown = true;
        fire('resize_window', { width: Math.min(spaceRight(), GROW_MAX_WIDTH), height: Math.min(spaceBelow(), GROW_MAX_HEIGHT), scale: dpr() });
        return;
      }
      if (element.closest(NO_DRAG) || !element.closest('.meter')) return;
      event.stopImmediatePropagation();
      fire('start_drag');
    }

    function endGrowth(event) {
      if (!grown) return;
      if (event.type === 'mousemove' && (event.buttons & 1) !== 0) return;
      grown = false;
      lastKey = '';
      // After the page's own release handler has settled the meter's size.
      setTimeout(sizePass, 0);
    }

    return {
      // Tool windows keep and remember their own geometry, and move by their headers.
      install() {
        if (view !== 'main') return;
        document.addEventListener('mousedown', onPress, true);
        window.addEventListener('mouseup', endGrowth, true);
        window.addEventListener('mousemove', endGrowth, true);
        setInterval(sizePass, SIZE_POLL_MS);
        onDomReady(() => {
          const container = document.querySelector('.container');
          if (container && typeof MutationObserver === 'function') {
            new MutationObserver(() => sizePass()).observe(container, { subtree: true, attributes: true, attributeFilter: ['class'] });
          }
        });
      },
      forceResize() {
        lastKey = '';
        sizePass();
      },
    };
  })();

  // ---- events ---------------------------------------------------------------------------

  // Why capture is off, as a line inside the meter and never a dialog (the meter is too small
  // for one, and a dialog says nothing once closed). The back end's capture status holds why.
  function showCaptureOff(captureOff) {
    // The tool windows show their own panels; the meter is the place for the notice.
    if (view !== 'main' || !app()) return;
    const notice = captureOff && typeof captureOff.message === 'string' ? captureOff : { message: CAPTURE_OFF_TEXT, command: null };
    state.captureOffShown = true;
    callApp('showCaptureNotice', notice);
  }

  function onNpcapMissing() {
    invoke('get_capture_status')
      .then((reply) => {
        if (reply) state.captureStatus = reply;
        showCaptureOff(reply && reply.captureOff);
      })
      .catch(() => showCaptureOff(null));
  }

  const handlers = {
    'dps-update': (payload) => {
      state.snapshotText = asJsonText(payload);
    },
    'ping-update': (payload) => {
      state.pingMs = typeof payload === 'number' ? payload : null;
      callApp('updatePing', payload);
    },
    'setting-changed': (payload) => {
      if (!payload || typeof payload.key !== 'string') return;
      const text = toText(payload.value);
      state.settings[payload.key] = text;
      storageSet(payload.key, text);
      callApp('applyRemoteSettingChange', payload.key, text);
    },
    'account-changed': (payload) => callApp('refreshAccountPanel', payload),
    'settings-shown': () => callApp('refreshAccountPanel'),
    'overlay-lock-changed': (payload) => callApp('_onOverlayLockChanged', payload),
    'npcap-missing': onNpcapMissing,
    'combat-reset': clearMeter,
    'force-resize': () => overlay.forceResize(),
  };

  for (const [name, handler] of Object.entries(handlers)) {
    try {
      Promise.resolve(listenFn(name, handler)).catch((err) => console.error(LOG + ' listen ' + name, err));
    } catch (err) {
      console.error(LOG + ' listen ' + name, err);
    }
  }

  // ---- polls ----------------------------------------------------------------------------

  refreshStatus();
  setInterval(refreshStatus, STATUS_POLL_MS);
  setInterval(() => refreshFights().catch(() => {}), FIGHT_LIST_POLL_MS);

  overlay.install();
})();
