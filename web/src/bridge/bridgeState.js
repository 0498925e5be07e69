// The bridge's caches, the settings cache over the page's local storage, and the refreshes
// that keep the lists fresh behind their getters.
import { toText } from '../lib/text.js';
import { asJsonText } from '../lib/json.js';
import { storageGet, storageSet, storageClear } from '../lib/storage.js';
import { showCaptureOff } from './events.js';

// The lists behind the getters: the devices, the fights, the game window title and the status.
function listRefreshes(access, state) {
  return {
    refreshDevices() {
      return access.invoke('get_available_devices').then((reply) => {
        state.devicesText = asJsonText(reply);
        return reply;
      });
    },

    refreshFights() {
      return access.invoke('get_fight_history').then((reply) => {
        state.fightsText = asJsonText(reply);
        return reply;
      });
    },

    refreshStatus() {
      access
        .invoke('get_aion2_window_title')
        .then((reply) => {
          state.windowTitle = typeof reply === 'string' ? reply : null;
        })
        .catch(() => {
          state.windowTitle = null;
        });
      access
        .invoke('get_capture_status')
        .then((reply) => {
          state.captureStatus = reply === undefined ? null : reply;
          // A page that loaded after the notice still says why capture is off.
          if (reply && reply.captureOff && !state.captureOffShown) showCaptureOff({ state }, reply.captureOff);
        })
        .catch(() => {});
    },
  };
}

export function createBridgeState(access) {
  const state = {
    settings: {},
    snapshotText: null,
    pingMs: null,
    captureStatus: null,
    captureOffShown: false,
    windowTitle: null,
    detailsContextText: null,
    version: '',
    suspended: false,
    devicesText: null,
    fightsText: null,
    screenshotFolder: '',
    icons: new Map(),
  };

  return {
    state,

    getSetting(key) {
      if (Object.prototype.hasOwnProperty.call(state.settings, key)) return state.settings[key];
      return storageGet(key);
    },

    setSetting(key, value) {
      const text = toText(value);
      state.settings[key] = text;
      storageSet(key, text);
      access.fire('update_settings', { key, value: text });
      if (key === 'dpsMeter.language') access.fire('set_language', { language: text });
    },

    // A setting changed elsewhere: cached and mirrored, nothing sent.
    storeSetting(key, text) {
      state.settings[key] = text;
      storageSet(key, text);
    },

    clearSettings() {
      storageClear();
      state.settings = {};
    },

    applySettingsReply(reply) {
      if (!reply || typeof reply !== 'object' || Array.isArray(reply)) return;
      const next = {};
      for (const [key, value] of Object.entries(reply)) {
        const text = toText(value);
        next[key] = text;
        storageSet(key, text);
      }
      state.settings = next;
    },
    ...listRefreshes(access, state),
  };
}
