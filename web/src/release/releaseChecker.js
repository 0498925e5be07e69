// The update check of the meter window: once per start it reads the release server's manifest
// and, when a newer version is published, hands it to the back end, which offers it. The
// release server is a setting of the build; without one no check runs.
import { LOG } from '../lib/text.js';
import { bridge, callData } from '../lib/bridge.js';
import { invokeShell } from '../lib/shell.js';
import { buildText } from '../lib/buildConfig.js';
import { withV, isUpdate } from './versions.js';

const START_DELAY_MS = 800;
const VERSION_LOOKS = 5;
const VERSION_WAIT_MS = 500;
const MANIFEST_PATH = '/latest-v2.json';

const wait = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function releaseOrigin() {
  return buildText('releaseServerOrigin').replace(/\/+$/, '');
}

// The bridge's cached answer of get_app_version; empty while the bridge or the answer is missing.
function appVersion() {
  if (!bridge()) return '';
  const version = callData('getVersion');
  return typeof version === 'string' ? version.trim() : '';
}

async function waitForVersion() {
  for (let look = 1; look <= VERSION_LOOKS; look += 1) {
    const version = appVersion();
    if (version) return version;
    if (look < VERSION_LOOKS) await wait(VERSION_WAIT_MS);
  }
  return '';
}

// The parsed manifest; undefined when it could not be read (said on the console).
async function readManifest(origin) {
  try {
    const body = await invokeShell('fetch_url', { url: origin + MANIFEST_PATH });
    return JSON.parse(String(body));
  } catch (err) {
    console.warn(LOG + ' update check failed', err);
    return undefined;
  }
}

async function check(origin) {
  const version = await waitForVersion();
  if (!version) {
    console.info(LOG + ' update check: the application version is not known; skipped');
    return;
  }
  const manifest = await readManifest(origin);
  if (manifest === undefined) return;
  if (!manifest || typeof manifest !== 'object' || typeof manifest.version !== 'string' || manifest.version.trim() === '') {
    console.warn(LOG + ' update check: the manifest names no version');
    return;
  }
  const current = withV(version);
  const latest = withV(manifest.version.trim());
  if (!isUpdate(current, latest)) return;
  const address = (key) => (typeof manifest[key] === 'string' ? manifest[key] : '');
  try {
    await invokeShell('show_update_window', {
      current,
      latest,
      msiUrl: address('msiUrl'),
      archUrl: address('archUrl'),
      debUrl: address('debUrl'),
      rpmUrl: address('rpmUrl'),
    });
  } catch (err) {
    console.warn(LOG + ' update offer failed', err);
  }
}

let started = false;

export const ReleaseChecker = {
  // Answers whether this call scheduled the check.
  start() {
    if (started) return false;
    started = true;
    const origin = releaseOrigin();
    if (!origin) {
      console.info(LOG + ' update check: this build names no release server; no check runs');
      return false;
    }
    setTimeout(() => {
      check(origin).catch((err) => console.warn(LOG + ' update check failed', err));
    }, START_DELAY_MS);
    return true;
  },
};
