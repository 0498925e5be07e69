// The update check of the meter window: once per start it reads the release server's
// manifest and, when a newer version is published, hands it to the back end, which offers it.
// The release server is a setting of the build; without one no check runs.
(function () {
  'use strict';

  const LOG = '[Korvane]';
  const START_DELAY_MS = 800;
  const VERSION_LOOKS = 5;
  const VERSION_WAIT_MS = 500;
  const MANIFEST_PATH = '/latest-v2.json';

  const wait = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const withV = (text) => (/^[vV]/.test(text) ? text : 'v' + text);

  function releaseOrigin() {
    const config = window.KV_BUILD_CONFIG || {};
    const origin = typeof config.releaseServerOrigin === 'string' ? config.releaseServerOrigin.trim() : '';
    return origin.replace(/\/+$/, '');
  }

  // a.b.c as a × 1 000 000 + b × 1000 + c; a part above 999 carries into the next place.
  // Anything after the first "-" marks a pre-release. A part that is not a number gives NaN.
  function parseVersion(text) {
    const bare = String(text).trim().replace(/^[vV]/, '');
    const cut = bare.indexOf('-');
    const main = cut >= 0 ? bare.slice(0, cut) : bare;
    const parts = main.split('.');
    const number = (i) => {
      if (i >= parts.length) return 0;
      return /^\d+$/.test(parts[i]) ? Number(parts[i]) : NaN;
    };
    const value = number(0) * 1000000 + number(1) * 1000 + number(2);
    return { value, preRelease: cut >= 0 };
  }

  function isUpdate(current, latest) {
    const a = parseVersion(current);
    const b = parseVersion(latest);
    if (Number.isNaN(a.value) || Number.isNaN(b.value)) return false;
    if (b.value > a.value) return true;
    return b.value === a.value && a.preRelease && !b.preRelease;
  }

  function shellInvoke(name, args) {
    const shell = window.korvaneShell;
    if (!shell || typeof shell.invoke !== 'function') return Promise.reject(new Error('no shell'));
    return Promise.resolve().then(() => shell.invoke(name, args));
  }

  // The bridge's cached answer of get_app_version; empty while the bridge or the answer is missing.
  function appVersion() {
    const data = window.dpsData;
    if (!window.javaBridge || !data || typeof data.getVersion !== 'function') return '';
    try {
      const version = data.getVersion();
      return typeof version === 'string' ? version.trim() : '';
    } catch (_) {
      return '';
    }
  }

  async function check(origin) {
    let version = '';
    for (let look = 1; look <= VERSION_LOOKS; look += 1) {
      version = appVersion();
      if (version) break;
      if (look < VERSION_LOOKS) await wait(VERSION_WAIT_MS);
    }
    if (!version) {
      console.info(LOG + ' update check: the application version is not known; skipped');
      return;
    }
    const current = withV(version);
    let manifest;
    try {
      const body = await shellInvoke('fetch_url', { url: origin + MANIFEST_PATH });
      manifest = JSON.parse(String(body));
    } catch (err) {
      console.warn(LOG + ' update check failed', err);
      return;
    }
    if (!manifest || typeof manifest !== 'object' || typeof manifest.version !== 'string' || manifest.version.trim() === '') {
      console.warn(LOG + ' update check: the manifest names no version');
      return;
    }
    const latest = withV(manifest.version.trim());
    if (!isUpdate(current, latest)) return;
    const address = (key) => (typeof manifest[key] === 'string' ? manifest[key] : '');
    try {
      await shellInvoke('show_update_window', {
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
  window.ReleaseChecker = {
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
})();
