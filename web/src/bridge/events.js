// The back end's events that the bridge listens to in every window.
import { toText } from '../lib/text.js';
import { asJsonText } from '../lib/json.js';
import { buildText } from '../lib/buildConfig.js';
import { callApp } from './shellAccess.js';
import { clearMeter } from './javaBridge.js';

const NPCAP_MISSING_TEXT = 'Npcap is required for packet capture but is not installed.\n\nWould you like to download it now?';
const NPCAP_MISSING_NO_URL_TEXT =
  'Npcap is required for packet capture but is not installed.\n\n' + 'See the README for how to install the packet-capture library.';

function onNpcapMissing(access) {
  const url = buildText('npcapDownloadUrl');
  if (!url) {
    // No download page is configured: say where the instructions are instead.
    window.alert(NPCAP_MISSING_NO_URL_TEXT);
    return;
  }
  if (window.confirm(NPCAP_MISSING_TEXT)) access.openUrl(url);
}

export function listenToEvents(access, store, overlay) {
  const { state } = store;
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
      store.storeSetting(payload.key, text);
      callApp('applyRemoteSettingChange', payload.key, text);
    },
    'account-changed': (payload) => callApp('refreshAccountPanel', payload),
    'settings-shown': () => callApp('refreshAccountPanel'),
    'overlay-lock-changed': (payload) => callApp('_onOverlayLockChanged', payload),
    'npcap-missing': () => onNpcapMissing(access),
    'combat-reset': () => clearMeter(store),
    'force-resize': () => overlay.forceResize(),
  };
  for (const [name, handler] of Object.entries(handlers)) access.listen(name, handler);
}
