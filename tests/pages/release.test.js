// The update check of the meter window over the fake shell: the manifest read once per start
// through fetch_url, the version comparison, the hand-over to show_update_window, and no
// check at all without a release server, without a version or in the other windows.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { pagesEnvironment, withPage } = require('./support/harness');

const env = pagesEnvironment(before, after);

const ORIGIN = 'http://127.0.0.1:9';
const buildConfig = (origin) => ({ npcapDownloadUrl: '', webFontSheets: [], releaseServerOrigin: origin, support: {} });

function checkPage(current, manifest, extra = {}) {
  return {
    clock: 'paused',
    buildSettings: buildConfig(extra.origin === undefined ? ORIGIN : extra.origin),
    replies: { get_app_version: current, fetch_url: typeof manifest === 'string' ? manifest : JSON.stringify(manifest), ...(extra.replies || {}) },
    ...(extra.options || {}),
  };
}

// Lets scripted replies and the promise chains behind them run; the page's clock stands still.
async function settle(page) {
  for (let i = 0; i < 5; i += 1) await page.evaluate(() => Promise.resolve());
}

// Runs the page's clock past the start delay and the version waits, then lets replies settle.
async function runCheck(page, ms = 800 + 5 * 500) {
  await page.clock.runFor(ms);
  await settle(page);
}

test('version comparison decides whether the update is offered', async () => {
  const cases = [
    { current: '2.0.44', latest: '2.0.45', update: true },
    { current: 'v2.0.44', latest: '2.0.44', update: false },
    { current: '2.0.44-beta', latest: '2.0.44', update: true },
    { current: '2.0.44', latest: '2.0.44-beta', update: false },
    { current: '2.0.44', latest: 'v2.1', update: true },
    { current: '2.1', latest: '2.1.0', update: false },
    { current: '2.0.1000', latest: '2.1.0', update: false },
    { current: '2.1.0', latest: '2.0.1000', update: false },
    { current: '2.0.999', latest: '2.0.1000', update: true },
    { current: '2.0.44', latest: '2.0.x', update: false },
    { current: '2.0.44', latest: '1.9.99', update: false },
    { current: '2.0.44', latest: 'V3.0.0', update: true },
  ];
  for (const c of cases) {
    const manifest = { version: c.latest, msiUrl: 'https://127.0.0.1/k.msi', debUrl: 'https://127.0.0.1/k.deb' };
    await withPage(env, checkPage(c.current, manifest), async ({ page, shell }) => {
      await runCheck(page);
      const name = `${c.current} -> ${c.latest}`;
      assert.deepEqual((await shell.calls('fetch_url')).map((x) => x.args), [{ url: ORIGIN + '/latest-v2.json' }], name);
      const offers = (await shell.calls('show_update_window')).map((x) => x.args);
      if (!c.update) {
        assert.deepEqual(offers, [], name);
        return;
      }
      const withV = (v) => (/^[vV]/.test(v) ? v : 'v' + v);
      assert.deepEqual(
        offers,
        [{ current: withV(c.current), latest: withV(c.latest), msiUrl: 'https://127.0.0.1/k.msi', archUrl: '', debUrl: 'https://127.0.0.1/k.deb', rpmUrl: '' }],
        name,
      );
    });
  }
});

test('the check waits 800 ms, then up to five looks 500 ms apart for the version', async () => {
  // The version arrives between the third and the fourth look.
  await withPage(env, checkPage('', { version: '9.0.0' }, { options: { hold: ['get_app_version'] } }), async ({ page, shell }) => {
    await page.clock.runFor(799);
    await settle(page);
    assert.equal((await shell.calls('fetch_url')).length, 0);
    await page.clock.runFor(1 + 2 * 500);
    await settle(page);
    assert.equal((await shell.calls('fetch_url')).length, 0);
    await shell.release('get_app_version', '2.0.44');
    await runCheck(page, 500);
    assert.equal((await shell.calls('fetch_url')).length, 1);
    assert.equal((await shell.calls('show_update_window')).length, 1);
  });
  // A version still missing after the fifth look: nothing is asked.
  await withPage(env, checkPage('', { version: '9.0.0' }), async ({ page, shell }) => {
    await runCheck(page, 800 + 10 * 500);
    assert.equal((await shell.calls('fetch_url')).length, 0);
  });
});

test('failures end the check quietly', async () => {
  const cases = [
    { name: 'fetch refused', options: { rejections: { fetch_url: 'error sending request' } } },
    { name: 'not json', manifest: '<html>404</html>' },
    { name: 'no version', manifest: { msiUrl: 'https://127.0.0.1/k.msi' } },
    { name: 'version not text', manifest: { version: 3 } },
  ];
  for (const c of cases) {
    await withPage(env, checkPage('2.0.44', c.manifest || {}, { options: c.options }), async ({ page, shell, pageErrors }) => {
      await runCheck(page);
      assert.equal((await shell.calls('fetch_url')).length, 1, c.name);
      assert.equal((await shell.calls('show_update_window')).length, 0, c.name);
      assert.deepEqual(pageErrors, [], c.name);
    });
  }
});

test('only the meter window checks, once per start, and never without a release server', async () => {
  const cases = [
    { name: 'meter', options: {}, fetches: 1 },
    { name: 'meter, started twice', options: {}, again: true, fetches: 1 },
    { name: 'no release server', origin: '', fetches: 0, logged: true },
    { name: 'details window', options: { label: 'details', view: 'details' }, fetches: 0 },
    { name: 'settings window', options: { label: 'settings' }, fetches: 0 },
    { name: 'history window', options: { label: 'history' }, fetches: 0 },
  ];
  for (const c of cases) {
    await withPage(env, checkPage('2.0.44', { version: '2.0.45' }, { origin: c.origin, options: c.options }), async ({ page, shell, consoleLines }) => {
      if (c.again) assert.equal(await page.evaluate(() => window.ReleaseChecker.start()), false, c.name);
      await runCheck(page);
      assert.equal((await shell.calls('fetch_url')).length, c.fetches, c.name);
      assert.equal((await shell.calls('show_update_window')).length, c.fetches, c.name);
      if (c.logged) assert.ok(consoleLines.some((l) => l.text.includes('names no release server')), c.name);
    });
  }
});
