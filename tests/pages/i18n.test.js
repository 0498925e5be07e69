// The translation service: look-ups over small fixture tables, the dungeon difficulty,
// language switches with the English fallback, and the three roads a table is loaded by.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { pagesEnvironment, withPage } = require('./support/harness');
const { waitFor } = require('./support/page_wait');

const env = pagesEnvironment(before, after);

const SKILLS = {
  30000171: 'Flame Theostone',
  1100: 'Slash',
  3000018: '   ',
  30000191: 'Frost Theostone',
  3000019: '',
  30000001: 'First Stone',
  30999991: 'Last Stone',
  31000001: 'Out of Range',
};

const NPCS = {
  2000001: { name: 'Krao', isBoss: true, category: 'dungeon', tier: '3', dungeonId: 600003 },
  2000002: 'Plain Mob',
  2000003: { name: '  ', isBoss: false },
  2000004: { isBoss: true },
  2000005: { name: 'Training Scarecrow', isBoss: false, isDummy: true },
};

// Groups: 60000x (three ids), 60005x (nine ids), 60001x (one id with its own difficulty).
const DUNGEONS = {
  600001: { name: 'Krao Cave' },
  600002: { name: 'Krao Cave' },
  600003: { name: 'Krao Cave', difficulty: 'hard' },
  600011: { name: 'Ash Hall', difficulty: 'normal' },
  600015: { name: 'Ash Hall' },
  600021: { difficulty: 'hard' },
};
for (let digit = 1; digit <= 9; digit += 1) DUNGEONS[600050 + digit] = { name: 'Tower of Trials' };

const EN_FIXTURES = {
  '/i18n/skills/en.json': SKILLS,
  '/i18n/npcs/en.json': NPCS,
  '/i18n/dungeons/en.json': DUNGEONS,
};

test('skill names, with the theostone damage-over-time rule', async () => {
  await withPage(env, { fixtures: EN_FIXTURES }, async ({ page }) => {
    const cases = [
      [3000017, 'Flame Theostone'],
      ['3000017', 'Flame Theostone'],
      [1100, 'Slash'],
      [' 1100 ', 'Slash'],
      [3000018, '?'], // blank own entry and no base entry
      [3000019, 'Frost Theostone'], // empty own entry falls through to the base
      [30000171, 'Flame Theostone'],
      [3000000, 'First Stone'],
      [3099999, 'Last Stone'],
      [3100000, '?'],
      [2999999, '?'],
      [999, '?'],
    ];
    for (const [code, name] of cases) {
      assert.equal(await page.evaluate((c) => window.i18n.getSkillName(c, '?'), code), name, String(code));
    }
    assert.equal(await page.evaluate(() => window.i18n.getSkillName(999)), '');
  });
});

test('NPC names from entries and plain strings', async () => {
  await withPage(env, { fixtures: EN_FIXTURES }, async ({ page }) => {
    const cases = [
      [2000001, 'Krao'],
      ['2000002', 'Plain Mob'],
      [2000003, 'given'],
      [2000004, 'given'],
      [2000005, 'Training Scarecrow'],
      [1234567, 'given'],
    ];
    for (const [id, name] of cases) {
      assert.equal(await page.evaluate((i) => window.i18n.getNpcName(i, 'given'), id), name, String(id));
    }
  });
});

test('dungeon labels and difficulties', async () => {
  await withPage(env, { fixtures: EN_FIXTURES }, async ({ page }) => {
    const cases = [
      [600003, 'Krao Cave (Hard)', { key: 'hard', label: 'Hard' }],
      [600001, 'Krao Cave (Exploration)', { key: 'exploration', label: 'Exploration' }],
      ['600002', 'Krao Cave (Normal)', { key: 'normal', label: 'Normal' }],
      [600054, 'Tower of Trials (Level 4)', { key: 'level', label: 'Level 4' }],
      [600051, 'Tower of Trials (Level 1)', { key: 'level', label: 'Level 1' }],
      [600011, 'Ash Hall (Normal)', { key: 'normal', label: 'Normal' }],
      [600015, 'Ash Hall', null],
      [600021, '', { key: 'hard', label: 'Hard' }],
      [600099, '', null],
      [0, '', null],
      ['x', '', null],
    ];
    for (const [id, label, difficulty] of cases) {
      const seen = await page.evaluate((i) => [window.i18n.getDungeonLabel(i), window.i18n.getDungeonDifficulty(i)], id);
      assert.deepEqual(seen, [label, difficulty], String(id));
    }
  });
});

test('texts and placeholders', async () => {
  await withPage(env, {}, async ({ page }) => {
    const cases = [
      ['format', 'skills.dot', { name: 'Slash' }, '', 'Slash - DOT'],
      ['format', 'skills.fallback', { code: 1100 }, '', 'Skill 1100'],
      ['format', 'meter.identifyingPlayer', { id: null }, '', '#'],
      ['format', 'dungeon.difficulty.level', { n: 4 }, '', 'Level 4'],
      ['format', 'no.such.key', { a: 1 }, 'x {a} {b}', 'x 1 '],
      ['format', 'no.such.key', {}, '', ''],
      ['t', 'settings.title', null, 'fallback', 'Settings'],
      ['t', 'settings.detailsMonitor', null, 'a group, not a text', 'a group, not a text'],
      ['t', 'settings.discord', null, 'Discord', 'Discord'],
      ['t', 'update.cancel', null, 'Cancel', 'Cancel'],
      ['t', 'no.such.key', null, undefined, ''],
    ];
    for (const [fn, key, vars, fallback, text] of cases) {
      const seen = await page.evaluate(
        ([f, k, v, fb]) => (f === 't' ? window.i18n.t(k, fb === null ? undefined : fb) : window.i18n.format(k, v, fb)),
        [fn, key, vars, fallback === undefined ? null : fallback],
      );
      assert.equal(seen, text, `${fn} ${key}`);
    }
  });
});

test('an unsupported language loads the English tables and becomes "en"', async () => {
  await withPage(env, {}, async ({ page, shell }) => {
    const requested = [];
    page.on('request', (request) => {
      const url = new URL(request.url());
      if (url.pathname.startsWith('/i18n/')) requested.push(url.pathname);
    });
    await shell.clearCalls();
    const code = await page.evaluate(() => window.i18n.setLanguage('it'));
    assert.equal(code, 'en');
    assert.equal(await page.evaluate(() => [window.i18n.getLanguage(), document.documentElement.lang].join()), 'en,en');
    for (const table of ['ui', 'skills', 'npcs', 'dungeons']) assert.ok(requested.includes(`/i18n/${table}/en.json`), table);
    assert.ok(!requested.some((p) => p.includes('/it.json')));
    const sent = (await shell.calls()).filter((c) => c.name === 'update_settings' || c.name === 'set_language');
    assert.deepEqual(sent, [
      { name: 'update_settings', args: { key: 'dpsMeter.language', value: 'en' } },
      { name: 'set_language', args: { language: 'en' } },
    ]);
  });
});

test('switching to a language and back re-translates the markup and tells every listener', async () => {
  const fixtures = { '/i18n/ui/de.json': { settings: { title: 'Einstellungen' } } };
  await withPage(env, { fixtures }, async ({ page }) => {
    await page.evaluate(() => {
      window.__languages = [];
      window.i18n.onChange((code) => window.__languages.push(code));
      const removed = window.i18n.onChange(() => window.__languages.push('removed listener'));
      removed();
      const probe = document.createElement('div');
      probe.id = 'probe';
      probe.innerHTML =
        '<span data-i18n="settings.title">Settings</span>' +
        '<span data-i18n="history.empty">No boss fights recorded yet.</span>' +
        '<span data-i18n="no.such.key">markup text</span>' +
        '<button data-i18n-title="settings.quit" data-i18n-aria-label="settings.title" data-i18n-tip="settings.showPing"></button>' +
        '<input data-i18n-placeholder="settings.characterNamePlaceholder">';
      document.body.appendChild(probe);
    });
    const probe = () =>
      page.evaluate(() => {
        const p = document.getElementById('probe');
        const button = p.querySelector('button');
        return {
          lang: document.documentElement.lang,
          texts: [...p.querySelectorAll('span')].map((s) => s.textContent),
          button: [button.title, button.getAttribute('aria-label'), button.getAttribute('data-tip')],
          placeholder: p.querySelector('input').placeholder,
        };
      });
    await page.evaluate(() => window.i18n.setLanguage('de', { persist: false }));
    assert.deepEqual(await probe(), {
      lang: 'de',
      // Texts the German table lacks show the English text.
      texts: ['Einstellungen', 'No boss fights recorded yet.', 'markup text'],
      button: ['Quit', 'Einstellungen', 'Show ping'],
      placeholder: 'Enter your character name',
    });
    assert.equal(await page.evaluate(() => window.i18n.t('settings.quit')), 'Quit');
    await page.evaluate(() => window.i18n.setLanguage('en', { persist: false }));
    assert.deepEqual(await probe(), {
      lang: 'en',
      texts: ['Settings', 'No boss fights recorded yet.', 'markup text'],
      button: ['Quit', 'Settings', 'Show ping'],
      placeholder: 'Enter your character name',
    });
    assert.deepEqual(await page.evaluate(() => window.__languages), ['de', 'en']);
  });
});

test('the stored language is loaded at start without being stored again', async () => {
  const cases = [
    { name: 'from the settings', options: { replies: { get_settings: { 'dpsMeter.language': 'ko' } } }, storage: null, lang: 'ko' },
    { name: 'from local storage', options: {}, storage: 'ja', lang: 'ja' },
    { name: 'unsupported', options: { replies: { get_settings: { 'dpsMeter.language': 'tlh' } } }, storage: null, lang: 'en' },
    { name: 'nothing stored', options: {}, storage: null, lang: 'en' },
  ];
  for (const c of cases) {
    await withPage(env, c.options, async ({ page, shell }) => {
      if (c.storage) {
        await page.evaluate((v) => window.localStorage.setItem('dpsMeter.language', v), c.storage);
        await page.reload();
        await waitFor(page, () => window.dpsApp && window.dpsApp.started);
      }
      assert.equal(await page.evaluate(() => [window.i18n.getLanguage(), document.documentElement.lang].join()), `${c.lang},${c.lang}`, c.name);
      const stored = (await shell.calls()).filter((x) => x.name === 'set_language' || (x.name === 'update_settings' && x.args.key === 'dpsMeter.language'));
      assert.deepEqual(stored, [], c.name);
    });
  }
});

// Answers one path with a list of replies, one per request (the last one repeats).
async function routeSequence(page, pathname, replies, counter) {
  await page.route(
    (url) => url.pathname === pathname,
    (route) => {
      counter[pathname] = (counter[pathname] || 0) + 1;
      const reply = replies[Math.min(counter[pathname], replies.length) - 1];
      return route.fulfill(reply);
    },
  );
}

test('a table is loaded by fetch, then by the older request, then by the resource reader', async () => {
  const table = { 1100: 'Slash' };
  const good = { status: 200, contentType: 'application/json', body: JSON.stringify(table) };
  const failed = { status: 500, contentType: 'text/plain', body: 'broken' };
  const notJson = { status: 200, contentType: 'text/html', body: '<!doctype html><title>index</title>' };
  const cases = [
    { name: 'fetch', path: [good], count: 1, name1100: 'Slash' },
    { name: 'older request after a failed fetch', path: [failed, good], count: 2, name1100: 'Slash' },
    { name: 'resource reader after two failures', path: [failed, failed, good], count: 3, name1100: 'Slash' },
    { name: 'an empty object counts as missing', path: [{ ...good, body: '{}' }, good], count: 2, name1100: 'Slash' },
    { name: 'text that is not JSON on every road', path: [notJson], count: 3, name1100: '' },
  ];
  for (const c of cases) {
    await withPage(env, {}, async ({ page }) => {
      const counter = {};
      await routeSequence(page, '/i18n/skills/fr.json', c.path, counter);
      await page.evaluate(() => window.i18n.setLanguage('fr', { persist: false }));
      assert.equal(counter['/i18n/skills/fr.json'], c.count, c.name);
      assert.equal(await page.evaluate(() => window.i18n.getSkillName(1100)), c.name1100, c.name);
    });
  }
});

test('the resource reader tries the path, then under /src/data, then under /src', async () => {
  const missing = { status: 404, contentType: 'text/plain', body: '' };
  const table = { status: 200, contentType: 'application/json', body: JSON.stringify({ 1100: 'Slash' }) };
  await withPage(env, {}, async ({ page }) => {
    const counter = {};
    await routeSequence(page, '/i18n/skills/pt.json', [missing], counter);
    await routeSequence(page, '/src/data/i18n/skills/pt.json', [missing], counter);
    await routeSequence(page, '/src/i18n/skills/pt.json', [table], counter);
    await page.evaluate(() => window.i18n.setLanguage('pt', { persist: false }));
    assert.deepEqual(counter, { '/i18n/skills/pt.json': 3, '/src/data/i18n/skills/pt.json': 1, '/src/i18n/skills/pt.json': 1 });
    assert.equal(await page.evaluate(() => window.i18n.getSkillName(1100)), 'Slash');
    for (const candidate of ['/absent.json', '/src/data/absent.json', '/src/absent.json']) {
      await routeSequence(page, candidate, [missing], counter);
    }
    assert.equal(await page.evaluate(() => window.javaBridge.readResource('/absent.json')), null);
    assert.equal(counter['/src/absent.json'], 1);
  });
});

test('the last of two quick switches wins', async () => {
  const fixtures = {
    '/i18n/ui/de.json': { settings: { title: 'Einstellungen' } },
    '/i18n/ui/fr.json': { settings: { title: 'Paramètres' } },
  };
  await withPage(env, { fixtures }, async ({ page }) => {
    const seen = await page.evaluate(async () => {
      const first = window.i18n.setLanguage('de', { persist: false });
      const second = window.i18n.setLanguage('fr', { persist: false });
      await Promise.all([first, second]);
      return [window.i18n.getLanguage(), window.i18n.t('settings.title'), document.documentElement.lang];
    });
    assert.deepEqual(seen, ['fr', 'Paramètres', 'fr']);
  });
});
