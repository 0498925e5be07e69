// The page shell: the skeleton, the view a window shows, the tool windows' start, details
// requests routed between windows, and the details window's close button.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { pagesEnvironment, withPage } = require('./support/harness');

const env = pagesEnvironment(before, after);

const settle = (page) => page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 0)));

// Records what the details view is asked to show, whatever view implementation is loaded.
const DETAILS_SPY = `(() => {
  window.__details = [];
  let real = null;
  const wrap = (options) => {
    const ui = real(options);
    if (!ui) return ui;
    for (const method of ['open', 'openHistoryFight', 'resetDetailsMode']) {
      const original = ui[method];
      ui[method] = (...args) => {
        window.__details.push([method, JSON.parse(JSON.stringify(args.length ? args : []))]);
        return original.apply(ui, args);
      };
    }
    return ui;
  };
  Object.defineProperty(window, 'createDetailsUI', {
    configurable: true,
    get: () => (real ? wrap : undefined),
    set: (fn) => { real = fn; },
  });
})();`;

const ALL_TARGETS = ['open', [null, { defaultTargetAll: true, pin: true, force: true }]];

const details = (page) => page.evaluate(() => window.__details.slice());

test('the page skeleton: scripts in their order, nothing fetched from outside, no font sheet', async () => {
  await withPage(env, {}, async ({ page, blocked, pageErrors }) => {
    const scripts = await page.evaluate(() => [...document.scripts].map((s) => new URL(s.src).pathname + new URL(s.src).search));
    // The icon library in the head, then the nine page scripts in their order: each later one
    // uses what the earlier ones define.
    assert.deepEqual(scripts, [
      '/vendor/lucide.min.js',
      '/src/js/shellBridge.js?v=202b2',
      '/src/js/battleTime.js',
      '/src/js/meter.js',
      '/src/js/skillIcons.js',
      '/src/js/details.js?v=2021a',
      '/src/js/history.js?v=2018a',
      '/src/js/checkRelease.js?v=202b6',
      '/src/js/i18n.js',
      '/src/js/core.js?v=2018a',
    ]);
    assert.equal(await page.evaluate(() => document.head.querySelectorAll('script').length), 1);
    const skeleton = await page.evaluate(async () => ({
      title: document.title,
      lang: document.documentElement.lang,
      sheets: [...document.querySelectorAll('link[rel=stylesheet]')].map((l) => new URL(l.href).pathname),
      order: [...document.querySelector('.meter').children].map((e) => e.className.split(' ')[0]),
      header: [...document.querySelectorAll('.headerBtns > button')].map((b) => [b.classList[1], b.hidden]),
      modals: [!!document.getElementById('updateModal'), !!document.getElementById('supportModal')],
      // As served: the running page labels the buttons by the modes it applied.
      footer: await fetch(location.href)
        .then((r) => r.text())
        .then((html) => {
          const served = new DOMParser().parseFromString(html, 'text/html');
          return [served.querySelector('.targetModeBtn').textContent, served.querySelector('.metricToggleBtn').textContent];
        }),
    }));
    assert.deepEqual(skeleton, {
      title: 'Korvane DPS Meter',
      lang: 'en',
      sheets: ['/assets/index-DBVUlkaX.css'],
      order: ['header', 'bossHpBar', 'detailsPanel', 'settingsPanel', 'historyPanel', 'list', 'meterFooter', 'resizeHandle', 'detailsMonitorBadge'],
      header: [
        ['lockBtn', true],
        ['suspendBtn', true],
        ['historyBtn', false],
        ['resetBtn', false],
        ['settingsBtn', false],
      ],
      modals: [true, true],
      footer: ['TARGET', 'DPS'],
    });
    assert.deepEqual(blocked, []);
    assert.deepEqual(pageErrors, []);
  });
});

test('the page scripts publish only the page globals they are named for', async () => {
  await withPage(env, {}, async ({ page }) => {
    const added = await page.evaluate(() => {
      const frame = document.createElement('iframe');
      document.body.appendChild(frame);
      const fresh = new Set(Object.getOwnPropertyNames(frame.contentWindow));
      frame.remove();
      return Object.getOwnPropertyNames(window)
        .filter((name) => !fresh.has(name) && !/^\d+$/.test(name))
        .sort();
    });
    const fromTheTest = ['korvaneShell', '__fakeShell'];
    const fromTheIconLibrary = ['lucide'];
    assert.deepEqual(
      added.filter((name) => !fromTheTest.includes(name) && !fromTheIconLibrary.includes(name)),
      ['KV_VIEW', 'ReleaseChecker', '_dpsApp', 'createBattleTimeUI', 'createDetailsUI', 'createHistoryUI', 'createI18n', 'createMeterUI', 'dpsApp', 'dpsData', 'i18n', 'javaBridge', 'skillIcons'].sort(),
    );
  });
});

test('a started page asks its own origin only for files of the bundle that pages load', async () => {
  await withPage(env, {}, async ({ page }) => {
    const paths = await page.evaluate(() =>
      performance
        .getEntriesByType('resource')
        .map((entry) => new URL(entry.name))
        .filter((url) => url.origin === location.origin)
        .map((url) => url.pathname),
    );
    const loadable = [
      /^\/assets\/index-DBVUlkaX\.css$/,
      /^\/vendor\/lucide\.min\.js$/,
      /^\/src\/js\/(shellBridge|battleTime|meter|skillIcons|details|history|checkRelease|i18n|core)\.js$/,
      /^\/src\/assets\/logo\.png$/,
      /^\/assets\/[^/]+\.png$/,
      /^\/data\/skill_icons\.json$/,
      /^\/i18n\/(ui|skills|npcs|dungeons)\/[A-Za-z-]+\.json$/,
      // Asked for by the browser itself, not by the page.
      /^\/favicon\.ico$/,
    ];
    assert.deepEqual(paths.filter((p) => !loadable.some((pattern) => pattern.test(p))), []);
    assert.equal(paths.filter((p) => p.startsWith('/src/js/')).length, 9);
  });
});

test('the logo answers at both of its paths with the same picture', async () => {
  await withPage(env, {}, async ({ page }) => {
    const answers = await page.evaluate(async () => {
      const read = async (path) => {
        const reply = await fetch(path);
        return { status: reply.status, type: reply.headers.get('content-type'), bytes: [...new Uint8Array(await reply.arrayBuffer())] };
      };
      return [await read('/assets/logo.png'), await read('/src/assets/logo.png')];
    });
    const [assets, src] = answers;
    assert.deepEqual([assets.status, assets.type], [200, 'image/png']);
    assert.deepEqual(assets.bytes.slice(0, 8), [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a], 'a PNG file');
    assert.deepEqual(assets, src);
    // The meter header shows it.
    assert.ok(await page.$eval('.bossIcon img', (img) => img.complete && img.naturalWidth > 0));
  });
});

test('font sheets named by the build are requested without holding up the page', async () => {
  const config = { npcapDownloadUrl: '', webFontSheets: ['https://fonts.example.invalid/pretendard.css'] };
  await withPage(env, { buildSettings: config }, async ({ page, blocked }) => {
    const links = await page.evaluate(() => [...document.querySelectorAll('link[rel=stylesheet]')].map((l) => [l.href, l.media]));
    assert.deepEqual(links, [
      ['https://fonts.example.invalid/pretendard.css', 'print'],
      [new URL('/assets/index-DBVUlkaX.css', page.url()).href, ''],
    ]);
    // The harness lets nothing leave the machine.
    assert.deepEqual(blocked, ['https://fonts.example.invalid/pretendard.css']);
  });
});

test('the view: injected value, then the address query, then the window label', async () => {
  const cases = [
    { view: 'history', query: '?view=details', label: 'main', expect: 'history' },
    { query: '?view=settings', label: 'main', expect: 'settings' },
    { query: '?view=details', label: 'history', expect: 'details' },
    { label: 'details', expect: 'details' },
    { label: 'settings', expect: 'settings' },
    { label: 'history', expect: 'history' },
    { label: 'details-7', expect: 'main' },
    { label: 'main', expect: 'main' },
    { label: undefined, expect: 'main' },
    { view: 'bogus', query: '?view=details', label: 'details', expect: 'main' },
    { view: 'details', label: 'details-7', expect: 'details' },
  ];
  const rootClass = { main: '', details: 'detailsWindow', settings: 'settingsWindow', history: 'historyWindow' };
  for (const c of cases) {
    const options = { label: c.label, query: c.query };
    if (c.view !== undefined) options.view = c.view;
    await withPage(env, options, async ({ page }) => {
      const seen = await page.evaluate(() => [window.KV_VIEW, document.documentElement.className]);
      assert.deepEqual(seen, [c.expect, rootClass[c.expect]], JSON.stringify(c));
    });
  }
});

test('tool windows open their panel, take their body class and ask to be shown', async () => {
  const cases = [
    { label: 'settings', panel: '.settingsPanel', open: 'isOpen', body: 'isSettingsWindow', ready: ['tool_window_ready', { label: 'settings' }] },
    { label: 'history', panel: '.historyPanel', open: 'open', body: 'isHistoryWindow', ready: ['tool_window_ready', { label: 'history' }] },
    { label: 'details', panel: '.detailsPanel', open: 'open', body: 'isDetailsWindow', ready: ['details_window_ready', {}] },
    { label: 'details-auto_7_1000', view: 'details', panel: '.detailsPanel', open: 'open', body: 'isDetailsWindow isFightWindow', ready: ['details_window_ready', {}] },
  ];
  for (const c of cases) {
    await withPage(env, { label: c.label, view: c.view }, async ({ page, shell }) => {
      await shell.waitForCalls(c.ready[0]);
      const seen = await page.evaluate(
        ([panel, open]) => [
          document.querySelector(panel).classList.contains(open),
          // The window-mode classes; the look settings add their own.
          [...document.body.classList].filter((cls) => cls.endsWith('Window')).join(' '),
        ],
        [c.panel, c.open],
      );
      assert.deepEqual(seen, [true, c.body], c.label);
      assert.deepEqual((await shell.calls(c.ready[0])).map((x) => x.args), [c.ready[1]], c.label);
    });
  }
});

test('a tool window shows uncaught errors in its error bar', async () => {
  await withPage(env, { label: 'settings' }, async ({ page }) => {
    await page.evaluate(() => {
      setTimeout(() => {
        throw new Error('kaput');
      }, 0);
    });
    await page.waitForSelector('.toolWindowError');
    const bar = await page.evaluate(() => {
      const el = document.querySelector('.toolWindowError');
      const style = getComputedStyle(el);
      return { text: el.textContent, position: style.position, z: style.zIndex, background: style.backgroundColor, border: style.borderTopColor };
    });
    assert.match(bar.text, /^Uncaught Error: kaput\n {4}at \S*:\d+:\d+\n$/);
    assert.deepEqual([bar.position, bar.z, bar.background, bar.border], ['fixed', '99999', 'rgb(74, 18, 32)', 'rgb(255, 95, 122)']);
  });
  await withPage(env, { label: 'main' }, async ({ page }) => {
    await page.evaluate(() =>
      setTimeout(() => {
        throw new Error('kaput');
      }, 0),
    );
    await settle(page);
    assert.equal(await page.evaluate(() => document.querySelector('.toolWindowError')), null);
  });
});

test('a details request is applied once per seq; one without seq is always applied', async () => {
  const options = {
    label: 'details',
    initScripts: [DETAILS_SPY],
    handlers: { load_fight: (args) => ({ id: args.id, bossName: 'Krao', targetId: 7 }) },
  };
  await withPage(env, options, async ({ page, shell }) => {
    await shell.waitForCalls('details_window_ready');
    await shell.clearCalls();
    const requests = [
      { kind: 'fight', fightId: 'a', seq: 5 },
      { kind: 'fight', fightId: 'b', seq: 5 },
      { kind: 'fight', fightId: 'b2', seq: 4 },
      'not an object',
      { kind: 'fight', fightId: 'c' },
      { kind: 'fight', fightId: 'd', seq: 6 },
    ];
    for (const request of requests) {
      await shell.emit('details-request', request);
      await settle(page);
    }
    assert.deepEqual(
      (await shell.calls('load_fight')).map((c) => c.args.id),
      ['a', 'c', 'd'],
    );
    const opened = (await details(page)).filter(([m]) => m === 'openHistoryFight').map(([, args]) => args[0].id);
    assert.deepEqual(opened, ['a', 'c', 'd']);
  });
});

test('a routed meter row opens forced and pinned with its target options', async () => {
  await withPage(env, { label: 'details', initScripts: [DETAILS_SPY] }, async ({ page, shell }) => {
    await shell.waitForCalls('details_window_ready');
    await page.evaluate(() => {
      window.__details.length = 0;
    });
    const row = { id: 42, name: 'Alice', job: '검성', isIdentifying: false };
    await shell.emit('details-request', { kind: 'row', row, defaultTargetAll: 1, seq: 3 });
    await shell.emit('details-request', { kind: 'row', row, defaultTargetAll: false, defaultTargetId: 9, seq: 4 });
    await settle(page);
    assert.deepEqual(await details(page), [
      ['open', [row, { force: true, pin: true, defaultTargetAll: true, defaultTargetId: null }]],
      ['open', [row, { force: true, pin: true, defaultTargetAll: false, defaultTargetId: 9 }]],
    ]);
  });
});

test('the parked request is taken once the listener is in place, and its second delivery is ignored', async () => {
  const options = {
    label: 'details-auto_7_1000',
    view: 'details',
    initScripts: [DETAILS_SPY],
    // Answers the parked request only to a window that already listens.
    handlers: {
      take_pending_details_request: () =>
        window.__fakeShell.listenerCount('details-request') > 0 ? { kind: 'fight', fightId: 'auto_7_1000', seq: 2 } : 'not listening yet',
      load_fight: (args) => ({ id: args.id, bossName: 'Krao' }),
    },
  };
  await withPage(env, options, async ({ page, shell }) => {
    await shell.waitForCalls('details_window_ready');
    await shell.emit('details-request', { kind: 'fight', fightId: 'auto_7_1000', seq: 2 });
    await settle(page);
    assert.deepEqual((await shell.calls('load_fight')).map((c) => c.args), [{ id: 'auto_7_1000' }]);
    const names = await shell.names();
    assert.ok(names.indexOf('take_pending_details_request') < names.indexOf('details_window_ready'));
    // A fight window does not show the live targets while its fight is on its way.
    assert.deepEqual(await details(page), [
      ['resetDetailsMode', []],
      ['openHistoryFight', [{ id: 'auto_7_1000', bossName: 'Krao' }]],
    ]);
  });
});

test('a window whose fight cannot be loaded shows all live targets; the live window shows them at once', async () => {
  const cases = [
    {
      name: 'fight window, load rejected',
      options: { label: 'details-x', view: 'details', replies: { take_pending_details_request: { kind: 'fight', fightId: 'x', seq: 1 } }, rejections: { load_fight: 'gone' } },
      expect: [ALL_TARGETS],
    },
    {
      name: 'fight window, no record',
      options: { label: 'details-x', view: 'details', replies: { take_pending_details_request: { kind: 'fight', fightId: 'x', seq: 1 }, load_fight: null } },
      expect: [ALL_TARGETS],
    },
    { name: 'fight window, nothing parked', options: { label: 'details-x', view: 'details' }, expect: [] },
    { name: 'live window', options: { label: 'details' }, expect: [ALL_TARGETS] },
  ];
  for (const c of cases) {
    await withPage(env, { ...c.options, initScripts: [DETAILS_SPY] }, async ({ page, shell }) => {
      await shell.waitForCalls('details_window_ready');
      assert.deepEqual(await details(page), c.expect, c.name);
    });
  }
});

test('the live details window shows all targets again when its panel was closed', async () => {
  await withPage(env, { label: 'details', initScripts: [DETAILS_SPY], clock: true }, async ({ page, shell }) => {
    await shell.waitForCalls('details_window_ready');
    await page.evaluate(() => {
      window.dpsApp.detailsUI.close();
      window.__details.length = 0;
    });
    await page.clock.runFor(1000);
    assert.deepEqual(await details(page), [ALL_TARGETS]);
  });
});

test('the history button routes to the history window, or opens the panel here when that fails', async () => {
  const cases = [
    { name: 'routed', options: {}, panelOpen: false, logged: false },
    { name: 'rejected', options: { rejections: { request_details_view: 'no history window' } }, panelOpen: true, logged: true },
  ];
  for (const c of cases) {
    await withPage(env, c.options, async ({ page, shell, consoleLines }) => {
      await page.click('.historyBtn');
      await settle(page);
      assert.deepEqual((await shell.calls('request_details_view')).map((x) => x.args), [{ payload: { kind: 'history' } }], c.name);
      assert.equal(await page.evaluate(() => document.querySelector('.historyPanel').classList.contains('open')), c.panelOpen, c.name);
      const failed = consoleLines.some((l) => l.type === 'error' && l.text === '[Korvane] requestDetailsView failed no history window');
      assert.equal(failed, c.logged, c.name);
    });
  }
});

test('the history button also answers Enter and Space', async () => {
  await withPage(env, {}, async ({ page, shell }) => {
    await page.focus('.historyBtn');
    await page.keyboard.press('Enter');
    await page.keyboard.press(' ');
    await settle(page);
    assert.equal((await shell.calls('request_details_view')).length >= 2, true);
  });
});

test('routing in a details window and a throwing fallback', async () => {
  await withPage(env, { label: 'details' }, async ({ page, shell, consoleLines }) => {
    await shell.waitForCalls('details_window_ready');
    const ran = await page.evaluate(async () => {
      let ran = false;
      await window.dpsApp.openDetailsSurface({ kind: 'history' }, () => {
        ran = true;
      });
      return ran;
    });
    assert.equal(ran, true);
    assert.deepEqual(await shell.calls('request_details_view'), []);
    await page.evaluate(() =>
      window.dpsApp.openDetailsSurface({ kind: 'history' }, () => {
        throw new Error('boom');
      }),
    );
    assert.ok(consoleLines.some((l) => l.type === 'error' && l.text.startsWith('[Korvane] details fallback failed')));
  });
});

test('a fight picked in the history list asks for its own window; a record without id opens here', async () => {
  await withPage(env, { initScripts: [DETAILS_SPY] }, async ({ page, shell }) => {
    await page.evaluate(() => window.dpsApp.historyUI.open());
    await page.evaluate(() => window.dpsApp.openFightFromHistory({ id: 'auto_7_1000', bossName: 'Krao' }));
    assert.deepEqual((await shell.calls('request_details_view')).map((x) => x.args), [{ payload: { kind: 'fight', fightId: 'auto_7_1000' } }]);
    assert.deepEqual(await details(page), []);
    await page.evaluate(() => window.dpsApp.openFightFromHistory({ bossName: 'Nameless' }));
    assert.equal((await shell.calls('request_details_view')).length, 1);
    assert.deepEqual(await details(page), [['openHistoryFight', [{ bossName: 'Nameless' }]]]);
    assert.equal(await page.evaluate(() => document.querySelector('.historyPanel').classList.contains('open')), false);
  });
});

test('closing the live details window stores "off"; closing a fight window stores nothing', async () => {
  const cases = [
    {
      name: 'live',
      options: { label: 'details' },
      calls: [
        ['update_settings', { key: 'dpsMeter.detailsMonitor', value: 'off' }],
        ['close_details_window', {}],
      ],
      stored: 'off',
    },
    { name: 'fight', options: { label: 'details-auto_7_1000', view: 'details' }, calls: [['close_tool_window', {}]], stored: null },
  ];
  for (const c of cases) {
    await withPage(env, c.options, async ({ page, shell }) => {
      await shell.waitForCalls('details_window_ready');
      await shell.clearCalls();
      await page.click('.detailsWindowClose');
      await settle(page);
      const calls = (await shell.calls()).filter((x) => !x.name.startsWith('get_')).map((x) => [x.name, x.args]);
      assert.deepEqual(calls, c.calls, c.name);
      assert.equal(await page.evaluate(() => window.localStorage.getItem('dpsMeter.detailsMonitor')), c.stored, c.name);
    });
  }
});

test('the details back button', async () => {
  const cases = [
    { name: 'fight window, routed', options: { label: 'details-f', view: 'details' }, calls: ['request_details_view', 'close_tool_window'], panel: false },
    {
      name: 'fight window, refused',
      options: { label: 'details-f', view: 'details', rejections: { request_details_view: 'no' } },
      calls: ['request_details_view', 'close_tool_window'],
      panel: false,
    },
    { name: 'live window, routed', options: { label: 'details' }, calls: ['request_details_view'], panel: false },
    { name: 'live window, refused', options: { label: 'details', rejections: { request_details_view: 'no' } }, calls: ['request_details_view'], panel: true },
    { name: 'meter window', options: {}, calls: [], panel: true },
  ];
  for (const c of cases) {
    await withPage(env, c.options, async ({ page, shell }) => {
      if (c.options.label) await shell.waitForCalls('details_window_ready');
      await shell.clearCalls();
      await page.evaluate(() => window.dpsApp.onDetailsBack());
      await settle(page);
      // The meter window sizes itself to an opened panel; an opened history panel reads the
      // share status.
      const calls = (await shell.calls()).filter((x) => !x.name.startsWith('get_') && x.name !== 'resize_window' && x.name !== 'share_status');
      assert.deepEqual(calls.map((x) => x.name), c.calls, c.name);
      if (c.calls[0]) assert.deepEqual(calls[0].args, { payload: { kind: 'history' } }, c.name);
      assert.equal(await page.evaluate(() => document.querySelector('.historyPanel').classList.contains('open')), c.panel, c.name);
    });
  }
});

test('the monitor badge of a details window', async () => {
  await withPage(env, { label: 'details' }, async ({ page, shell }) => {
    await shell.waitForCalls('details_window_ready');
    const cases = [
      [{ number: 2, width: 1920, height: 1080, isPrimary: true }, ['2', 'Monitor 2 · 1920×1080 · primary']],
      [{ number: 1, width: 2560, height: 1440, isPrimary: false }, ['1', 'Monitor 1 · 2560×1440']],
    ];
    for (const [payload, expected] of cases) {
      await shell.emit('details-placed', payload);
      const seen = await page.evaluate(() => [
        document.querySelector('.detailsMonitorBadgeNum').textContent,
        document.querySelector('.detailsMonitorBadgeText').textContent,
        document.querySelector('.detailsMonitorBadge').classList.contains('isVisible'),
      ]);
      assert.deepEqual(seen, [...expected, true]);
    }
  });
});

test('history window: the list is refreshed, and × and Escape close the window', async () => {
  for (const action of ['click', 'escape']) {
    await withPage(env, { label: 'history' }, async ({ page, shell }) => {
      await shell.waitForCalls('tool_window_ready');
      assert.ok((await shell.calls('get_fight_history')).length >= 2);
      await shell.clearCalls();
      if (action === 'click') await page.click('.historyClose');
      else await page.keyboard.press('Escape');
      assert.deepEqual((await shell.calls('close_tool_window')).length, 1, action);
      assert.equal(await page.evaluate(() => document.querySelector('.historyPanel').classList.contains('open')), true);
    });
  }
});

test('history window keeps its panel open', async () => {
  await withPage(env, { label: 'history', clock: true }, async ({ page, shell }) => {
    await shell.waitForCalls('tool_window_ready');
    await page.evaluate(() => window.dpsApp.historyUI.close());
    await page.clock.runFor(1000);
    assert.equal(await page.evaluate(() => document.querySelector('.historyPanel').classList.contains('open')), true);
  });
});

test('settings window: × and Escape close it, Quit quits', async () => {
  const cases = [
    ['.settingsClose', 'close_settings_window'],
    ['Escape', 'close_settings_window'],
    ['.settingsQuitBtn', 'quit_app'],
  ];
  for (const [action, command] of cases) {
    await withPage(env, { label: 'settings' }, async ({ page, shell }) => {
      await shell.waitForCalls('tool_window_ready');
      await shell.clearCalls();
      if (action.startsWith('.')) await page.click(action);
      else await page.keyboard.press(action);
      assert.deepEqual((await shell.names()).filter((n) => !n.startsWith('get_')), [command], action);
    });
  }
});

test('the settings button opens the settings window from the meter and the panel elsewhere', async () => {
  await withPage(env, { rejections: { open_settings_window: 'cannot' } }, async ({ page, shell, consoleLines }) => {
    await page.click('.settingsBtn');
    await settle(page);
    assert.equal((await shell.calls('open_settings_window')).length, 1);
    assert.ok(consoleLines.some((l) => l.type === 'error' && l.text === '[Korvane] openSettingsWindow cannot'));
    assert.equal(await page.evaluate(() => document.querySelector('.settingsPanel').classList.contains('isOpen')), false);
  });
  // The clock stands still, so no poll or refresh of the page asks anything in between.
  await withPage(env, { label: 'details', clock: 'paused' }, async ({ page, shell }) => {
    // A details window says it is ready two frames after its start.
    await page.clock.runFor(100);
    await shell.waitForCalls('details_window_ready');
    await shell.clearCalls();
    await page.evaluate(() => window.dpsApp.onSettingsButton());
    await page.clock.runFor(0);
    // Opened in place, the panel also asks for the capture devices afresh.
    assert.deepEqual(await shell.names(), ['list_monitors', 'get_available_devices']);
    assert.equal(await page.evaluate(() => document.querySelector('.settingsPanel').classList.contains('isOpen')), true);
  });
});

test('one DpsApp per page, and settings access that survives a missing bridge', async () => {
  await withPage(env, {}, async ({ page }) => {
    const same = await page.evaluate(() => new window.dpsApp.constructor() === window.dpsApp && window._dpsApp === window.dpsApp);
    assert.equal(same, true);
    const seen = await page.evaluate(() => {
      const app = window.dpsApp;
      app.safeSetSetting('dpsMeter.theme', 'natura');
      const viaBridge = app.safeGetSetting('dpsMeter.theme');
      const bridge = window.javaBridge;
      window.javaBridge = { getSetting: () => { throw new Error('gone'); }, setSetting: () => { throw new Error('gone'); } };
      app.safeSetSetting('dpsMeter.roundDps', 'false');
      const afterwards = [app.safeGetSetting('dpsMeter.theme'), app.safeGetSetting('dpsMeter.roundDps')];
      window.javaBridge = bridge;
      return [viaBridge, ...afterwards];
    });
    assert.deepEqual(seen, ['natura', 'natura', 'false']);
  });
});

test('reset all settings clears everything, tells the back end, and reloads the page', async () => {
  // The fake shell starts over with the page; the back end's part is noted where a reload keeps it.
  const options = { handlers: { clear_settings: () => window.sessionStorage.setItem('clearedBeforeReload', String(window.localStorage.length)) } };
  await withPage(env, options, async ({ page }) => {
    await page.evaluate(() => window.javaBridge.setSetting('dpsMeter.theme', 'frost'));
    await Promise.all([page.waitForEvent('load'), page.evaluate(() => window.dpsApp.resetAllSettings())]);
    await page.waitForFunction(() => window.dpsApp && window.dpsApp.started);
    const seen = await page.evaluate(() => [window.sessionStorage.getItem('clearedBeforeReload'), window.localStorage.getItem('dpsMeter.theme')]);
    assert.deepEqual(seen, ['0', null]);
  });
});
