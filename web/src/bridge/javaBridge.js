// `javaBridge`: every other command of the pages, grouped by what it serves. Getters answer
// at once from the bridge's caches.
import { toText } from '../lib/text.js';
import { asJsonText } from '../lib/json.js';
import { DEFAULT_HOTKEYS, buildHotkeyLabel } from './hotkeyText.js';
import { callApp } from './shellAccess.js';
import { holdSnapshot } from './dpsData.js';

const nothing = () => {};

function readActorId(value) {
  if (typeof value === 'number') return value;
  if (typeof value === 'string' && value.trim() !== '') return Number(value);
  return NaN;
}

const nullable = (value) => (value === undefined || value === null ? null : toText(value));
const orNull = (reply) => (reply === undefined ? null : reply);

// The bridge's reset, and the back end's own ("combat-reset"): the cached snapshot goes and
// the running page application forgets its meter.
export function clearMeter({ state }) {
  state.snapshotText = null;
  callApp('clearMeterState');
}

function windowCommands({ invoke, fire }) {
  return {
    listMonitors: () => invoke('list_monitors').catch(() => []),
    openDetailsWindow(monitorIndex) {
      const index = Number(monitorIndex);
      return invoke('open_details_window', { monitorIndex: Number.isFinite(index) ? index : 0 });
    },
    closeDetailsWindow: () => fire('close_details_window'),
    requestDetailsView: (payload) => invoke('request_details_view', { payload: payload || {} }),
    takePendingDetailsRequest: () =>
      invoke('take_pending_details_request')
        .then(orNull)
        .catch(() => null),
    detailsWindowReady: () => fire('details_window_ready'),
    toolWindowReady: (label) => fire('tool_window_ready', { label: toText(label) }),
    closeToolWindow: () => fire('close_tool_window'),
    openSettingsWindow() {
      invoke('open_settings_window').catch((err) => console.error('[Korvane] openSettingsWindow', err));
    },
    closeSettingsWindow: () => fire('close_settings_window'),
    exitApp: () => fire('quit_app'),
    openBrowser: (url) => fire('open_url', { url: toText(url) }),
  };
}

function combatCommands(access, store) {
  const { invoke, fire } = access;
  const { state } = store;
  const resetDps = () => {
    fire('reset_combat');
    clearMeter(store);
  };
  const bindLocalNickname = (actorId, nickname) => {
    const id = readActorId(actorId);
    const name = toText(nickname);
    if (!Number.isFinite(id) || id <= 0 || name === '') return;
    fire('bind_local_nickname', { actorId: id, nickname: name });
  };
  // The application's user name, else what the name field holds.
  const knownUserName = () => {
    const app = window._dpsApp || null;
    const own = app && typeof app.userName === 'string' ? app.userName.trim() : '';
    if (own) return own;
    const field = document.querySelector('.characterNameInput');
    return field && typeof field.value === 'string' ? field.value.trim() : '';
  };
  const bindLocalActorId = (actorId) => {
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
      .then((reply) => holdSnapshot(state, reply))
      .catch(() => {});
  };
  return {
    setTargetSelection: (mode) => fire('set_target_mode', { mode: toText(mode) }),
    resetDps,
    restartTargetSelection: resetDps,
    bindLocalActorId,
    setLocalPlayerId: bindLocalActorId,
    bindLocalNickname,
    setCharacterName: (name, manual) => fire('set_character_name', { name: toText(name), manual: !!manual }),
  };
}

function settingCommands({ fire }, store) {
  const { getSetting, setSetting } = store;
  return {
    getSetting,
    setSetting,
    clearAllSettings() {
      store.clearSettings();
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
  };
}

function captureCommands({ invoke, fire }, store) {
  const { state } = store;
  return {
    getPingMs: () => state.pingMs,
    getConnectionInfo: () => (state.captureStatus === null ? null : asJsonText(state.captureStatus)),
    getAion2WindowTitle: () => state.windowTitle,
    getAvailableDevices() {
      const text = state.devicesText === null ? '[]' : state.devicesText;
      store.refreshDevices().catch(() => {});
      return text;
    },
    loadAvailableDevices: () => store.refreshDevices(),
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
    overlayLockSupported: () =>
      invoke('overlay_lock_supported')
        .then((reply) => reply === true)
        .catch(() => false),
    setOverlayLocked: (locked) => fire('set_overlay_locked', { locked: !!locked }),
    setLockButtonRect: (x, y, width, height, scale) =>
      fire('set_lock_button_rect', { x: Number(x), y: Number(y), width: Number(width), height: Number(height), scale: Number(scale) }),
  };
}

// Reads a page path with a blocking request: the path, then under /src/data, then under /src.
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

function imageCommands({ invoke, fire }, { state }) {
  const captureScreenshot = (options) => {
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
      folder: nullable(o.folder),
      filename: nullable(o.filename),
    }).catch(() => ({ clipboard: false, file: null }));
  };
  return {
    captureScreenshot,
    captureScreenshotToClipboard: (x, y, w, h, scale) =>
      captureScreenshot({ x, y, width: w, height: h, scale, includeMeter: false, saveFile: false, folder: null, filename: null }).then(
        (reply) => !!(reply && reply.clipboard),
      ),
    chooseScreenshotFolder: (current) =>
      invoke('choose_screenshot_folder', { current: nullable(current) })
        .then(orNull)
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
  };
}

function fightCommands({ invoke, fire }, store) {
  const { state } = store;
  return {
    getFightHistory() {
      const text = state.fightsText === null ? '[]' : state.fightsText;
      store.refreshFights().catch(() => {});
      return text;
    },
    refreshFightHistory: () =>
      store
        .refreshFights()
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
  };
}

function accountCommands({ invoke, fire }) {
  return {
    accountStatus: () => invoke('account_status'),
    accountStatusCached: () => invoke('account_status_cached').then((reply) => (reply === null || reply === undefined ? null : { who: reply })),
    accountBeginLink: () => invoke('account_begin_link'),
    accountSignOut: () => fire('account_sign_out'),
    discordActivityAvailable: () => invoke('discord_activity_available'),
  };
}

// Kept for callers that still use them; they do nothing.
const RETIRED = {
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

export function createJavaBridge(access, store) {
  return {
    ...windowCommands(access),
    ...combatCommands(access, store),
    ...settingCommands(access, store),
    ...captureCommands(access, store),
    ...imageCommands(access, store),
    ...fightCommands(access, store),
    ...accountCommands(access),
    ...RETIRED,
  };
}
