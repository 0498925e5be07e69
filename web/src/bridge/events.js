// The back end's events that the bridge listens to in every window.
import { toText } from '../lib/text.js';
import { callApp } from './shellAccess.js';
import { clearMeter } from './javaBridge.js';
import { holdSnapshot } from './dpsData.js';

// A notice that came without its reason.
const CAPTURE_OFF_TEXT = 'Capture is off: see the README for the packet-capture library and the right to capture.';

// Why capture is off, as a line inside the meter and never a dialog (the meter is too small
// for one, and a dialog says nothing once closed). The tool windows show their own panels.
export function showCaptureOff(store, captureOff) {
  if (window.KV_VIEW !== 'main' || !window._dpsApp) return;
  const notice = captureOff && typeof captureOff.message === 'string' ? captureOff : { message: CAPTURE_OFF_TEXT, command: null };
  store.state.captureOffShown = true;
  callApp('showCaptureNotice', notice);
}

// The event carries nothing: the back end's capture status holds why capture is off.
function onNpcapMissing(access, store) {
  access
    .invoke('get_capture_status')
    .then((reply) => {
      if (reply) store.state.captureStatus = reply;
      showCaptureOff(store, reply && reply.captureOff);
    })
    .catch(() => showCaptureOff(store, null));
}

export function listenToEvents(access, store, overlay) {
  const { state } = store;
  const handlers = {
    'dps-update': (payload) => holdSnapshot(state, payload),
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
    'npcap-missing': () => onNpcapMissing(access, store),
    'combat-reset': () => clearMeter(store),
    'force-resize': () => overlay.forceResize(),
  };
  for (const [name, handler] of Object.entries(handlers)) access.listen(name, handler);
}
