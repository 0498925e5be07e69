// The page-test harness itself: a kept tab serves its next page as a new context would, with
// nothing of the page before (storage, scripts, shell, fixtures, routes, clock, listeners,
// emulation, recorded requests), and a context whose page failed is not used again.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { pagesEnvironment, ContextPool, openPage } = require('./support/harness');

const env = pagesEnvironment(before, after);

const FAKE_NOW_MS = Date.UTC(2026, 0, 1) + 1000;
const FONT_SHEET = 'https://fonts.example.invalid/sheet.css';
const fontBuild = { npcapDownloadUrl: '', webFontSheets: [FONT_SHEET] };
const fontSheets = (page) => page.evaluate(() => [...document.querySelectorAll('link[rel=stylesheet]')].map((l) => l.href).filter((href) => !href.includes('/assets/')));
const skillIcons = (page) => page.evaluate(() => fetch('/data/skill_icons.json').then((r) => r.json()));
const storage = (page) => page.evaluate(() => [Object.entries(localStorage).sort(), Object.entries(sessionStorage).sort(), document.cookie]);

// The storage the page has after its start in a new context of its own.
async function freshStorage() {
  const fresh = await openPage(env.browser, env.baseUrl, {});
  try {
    return await storage(fresh.page);
  } finally {
    await fresh.close();
  }
}

// Each case opens `first`, lets it act, and then `second` in the same kept tab, which must
// show nothing of the first.
const cases = [
  {
    name: 'storage, also what the page wrote while it was unloaded',
    first: {
      act: ({ page }) =>
        page.evaluate(() => {
          localStorage.setItem('dpsMeter.theme', 'ember');
          sessionStorage.setItem('seen', '1');
          document.cookie = 'seen=1; max-age=3600';
          window.addEventListener('pagehide', () => localStorage.setItem('dpsMeter.opacity', '40'));
        }),
    },
    second: {
      check: async ({ page }) => {
        assert.deepEqual(await storage(page), await freshStorage());
        // A reload keeps the page's own storage.
        await page.evaluate(() => localStorage.setItem('dpsMeter.theme', 'ember'));
        await page.reload();
        assert.equal(await page.evaluate(() => localStorage.getItem('dpsMeter.theme')), 'ember');
      },
    },
  },
  {
    name: 'init scripts and the fake shell',
    first: { options: { initScripts: ['window.__first = 1;'], replies: { get_app_version: '9.9.9' }, view: 'history' } },
    second: {
      check: async ({ page }) => {
        assert.deepEqual(await page.evaluate(() => [typeof window.__first, window.__KV_VIEW__ === undefined]), ['undefined', true]);
        assert.equal(await page.evaluate(() => window.korvaneShell.invoke('get_app_version')), null);
      },
    },
  },
  {
    name: 'build settings and fixtures go with their page',
    first: { options: { buildSettings: fontBuild, fixtures: { '/data/skill_icons.json': { 1: 'a' }, '/vendor/lucide.min.js': 'window.__lucideFixture = true;' } } },
    second: {
      check: async ({ page }) => {
        assert.deepEqual(await fontSheets(page), []);
        assert.deepEqual(await skillIcons(page), {});
        assert.deepEqual(await page.evaluate(() => [window.__lucideFixture, typeof window.lucide]), [undefined, 'object']);
      },
    },
  },
  {
    name: 'build settings and fixtures after pages that loaded the files they replace',
    first: { act: async ({ page }) => assert.deepEqual(await page.evaluate(() => [typeof window.lucide, document.querySelectorAll('link[media=print]').length]), ['object', 0]) },
    second: {
      options: { buildSettings: fontBuild, fixtures: { '/vendor/lucide.min.js': 'window.__lucideFixture = true;' } },
      check: async ({ page, blocked }) => {
        assert.deepEqual(await fontSheets(page), [FONT_SHEET]);
        assert.deepEqual(blocked, [FONT_SHEET]);
        assert.deepEqual(await page.evaluate(() => [window.__lucideFixture, typeof window.lucide]), [true, 'undefined']);
      },
    },
  },
  {
    name: 'routes of the test',
    first: {
      act: async ({ page }) => {
        await page.route('**/data/skill_icons.json', (route) => route.fulfill({ status: 200, contentType: 'application/json', body: '{"1":"a"}' }));
        assert.deepEqual(await skillIcons(page), { 1: 'a' });
      },
    },
    second: { check: async ({ page }) => assert.deepEqual(await skillIcons(page), {}) },
  },
  {
    name: 'playwright\'s clock, which a later page can have again',
    first: { options: { clock: 'paused' }, act: async ({ page }) => assert.equal(await page.evaluate(() => Date.now()), FAKE_NOW_MS) },
    second: {
      check: async ({ page }) => {
        const [now, clock] = await page.evaluate(() => [Date.now(), '__pwClock' in window]);
        assert.ok(Math.abs(now - Date.now()) < 60000, `page time ${now}`);
        assert.equal(clock, false);
      },
    },
    third: { options: { clock: 'paused' }, check: async ({ page }) => assert.equal(await page.evaluate(() => Date.now()), FAKE_NOW_MS) },
  },
  {
    name: 'listeners of the test',
    first: { act: ({ page }) => page.on('dialog', (dialog) => dialog.accept()) },
    second: {
      check: async ({ page }) => {
        assert.equal(page.listenerCount('dialog'), 0);
        // Dismissed, as playwright does with a dialog nobody handles.
        assert.equal(await page.evaluate(() => window.confirm('Reset?')), false);
      },
    },
  },
  {
    name: 'viewport and media emulation',
    first: {
      act: async ({ page }) => {
        await page.setViewportSize({ width: 1400, height: 900 });
        await page.emulateMedia({ reducedMotion: 'reduce', colorScheme: 'dark' });
      },
    },
    second: {
      check: async ({ page }) =>
        assert.deepEqual(await page.evaluate(() => [innerWidth, innerHeight, matchMedia('(prefers-reduced-motion: reduce)').matches, matchMedia('(prefers-color-scheme: dark)').matches]), [420, 320, false, false]),
    },
  },
  {
    name: 'requests to other hosts, recorded for their own page',
    first: {
      act: async ({ page, blocked }) => {
        assert.equal(await page.evaluate(() => fetch('http://example.invalid/first').then(() => 'answered', () => 'failed')), 'failed');
        assert.deepEqual(blocked, ['http://example.invalid/first']);
      },
    },
    second: {
      check: async ({ page, blocked }) => {
        assert.deepEqual(blocked, []);
        assert.equal(await page.evaluate(() => fetch('http://10.0.0.1/second').then(() => 'answered', () => 'failed')), 'failed');
        assert.deepEqual(blocked, ['http://10.0.0.1/second']);
      },
    },
  },
];

test('a kept tab shows its next page nothing of the page before', async () => {
  // A pool of its own: every page here has the same kept context.
  const pool = new ContextPool(env.browser, env.baseUrl, env.contexts.siteFor);
  for (const c of cases) {
    let context = null;
    for (const step of [c.first, c.second, c.third].filter(Boolean)) {
      const opened = await pool.open(env.baseUrl, step.options || {});
      let failed = true;
      try {
        if (context) assert.equal(opened.context, context, `${c.name}: the kept context`);
        context = opened.context;
        await (step.act || step.check || (() => {}))(opened);
        assert.deepEqual(opened.pageErrors, [], c.name);
        failed = false;
      } finally {
        await opened.close(failed);
      }
    }
  }
  await pool.close();
});

test('a context whose page failed is closed, not kept', async () => {
  const pool = new ContextPool(env.browser, env.baseUrl, env.contexts.siteFor);
  const first = await pool.open(env.baseUrl, {});
  await first.close(true);
  assert.equal(first.page.isClosed(), true);
  const second = await pool.open(env.baseUrl, {});
  try {
    assert.notEqual(second.context, first.context);
  } finally {
    await second.close(false);
    await pool.close();
  }
});
