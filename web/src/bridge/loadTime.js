// The bridge's requests at load and its polls.
import { LOG } from '../lib/text.js';
import { asJsonText } from '../lib/json.js';
import { callApp } from './shellAccess.js';

const STATUS_POLL_MS = 3000;
const FIGHT_LIST_POLL_MS = 10000;

export function sendLoadTimeRequests(access, store) {
  const { state } = store;
  access
    .invoke('get_settings')
    .then((reply) => store.applySettingsReply(reply))
    .catch(() => {});
  access
    .invoke('is_capture_suspended')
    .then((reply) => {
      state.suspended = !!reply;
    })
    .catch(() => {});
  access
    .invoke('get_app_version')
    .then((reply) => {
      if (typeof reply === 'string') state.version = reply;
    })
    .catch(() => {});
  store.refreshDevices().catch(() => {});
  store.refreshFights().catch(() => {});
  access
    .invoke('default_screenshot_folder')
    .then((reply) => {
      state.screenshotFolder = typeof reply === 'string' ? reply : '';
      callApp('updateScreenshotFolderDisplay');
    })
    .catch(() => {});
  access
    .invoke('debug_status')
    .then((reply) => {
      console.log(LOG + ' debug_status', asJsonText(reply));
      if (reply && reply.isAdmin === false) console.warn(LOG + ' NOT RUNNING AS ADMIN — packet capture will not work!');
    })
    .catch(() => {});
}

export function startPolls(store) {
  store.refreshStatus();
  setInterval(() => store.refreshStatus(), STATUS_POLL_MS);
  setInterval(() => store.refreshFights().catch(() => {}), FIGHT_LIST_POLL_MS);
}
