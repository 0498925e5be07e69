// The settings view: what the first start stores, the stored values each control shows, the
// connection read-out, the actor id, the keybind recorder, the details monitor, the live
// switches, send logs, and the links that are settings of the build.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { pagesEnvironment, withPage } = require('./support/harness');
const { click } = require('./support/page_click');
const { waitFor } = require('./support/page_wait');
const { SNAPSHOT_HANDLERS, storageScript, push, rows, snapshot, settle, brightest, contrast } = require('./support/meter_page');
const { loadModule } = require('./support/modules');

const { hotkeyLabel } = loadModule('src/settings/keybinds.js');

const env = pagesEnvironment(before, after);

const SETTINGS = { label: 'settings' };
const stored = (calls) => calls.map((c) => [c.args.key, c.args.value]);
const text = (page, selector) => page.$eval(selector, (el) => el.textContent);

test('the first start stores the bar opacity reset, its marker, both bold switches and the Advanced defaults', async () => {
  await withPage(env, SETTINGS, async ({ page, shell }) => {
    const writes = stored(await shell.calls('update_settings'));
    for (const pair of [
      ['dpsMeter.meterFillOpacity', '80'],
      ['dpsMeter.migration.opacityReset1', 'done'],
      ['dpsMeter.mainPlayerNamesBold', 'true'],
      ['dpsMeter.mainPlayerDpsBold', 'true'],
      ['dpsMeter.targetSelectionWindowMs', '5000'],
      ['dpsMeter.allTargetsWindowMs', '120000'],
      ['dpsMeter.trainSelectionMode', 'all'],
    ]) {
      assert.ok(writes.some(([k, v]) => k === pair[0] && v === pair[1]), JSON.stringify(pair) + ' in ' + JSON.stringify(writes));
    }
    assert.equal(await page.evaluate(() => localStorage.getItem('dpsMeter.migration.opacityReset1')), 'done');
    assert.equal(await page.$eval('.meterOpacityInput', (el) => el.value), '80');
    assert.equal(await text(page, '.meterOpacityValue'), '80%');
    // Debug logging is sent to the back end at every start.
    assert.deepEqual((await shell.calls('set_debug_logging')).map((c) => c.args), [{ enabled: false }]);
  });
});

test('until the stored settings are applied the window shows them loading, never blanks for values', async () => {
  // The interface texts' table is held, and with it the page's start.
  const holdStart = `(() => {
    const fetchNow = window.fetch.bind(window);
    let release;
    const held = new Promise((resolve) => (release = resolve));
    window.__releaseStart = release;
    window.fetch = (url, init) => (String(url).includes('/i18n/ui/') ? held.then(() => fetchNow(url, init)) : fetchNow(url, init));
  })();`;
  await withPage(env, { ...SETTINGS, wait: false, initScripts: [holdStart] }, async ({ page }) => {
    await waitFor(page, () => typeof window.__releaseStart === 'function' && document.querySelector('.settingsPanel.isOpen'));
    const seen = () =>
      page.evaluate(() => {
        const shown = (el) => !!el && getComputedStyle(el).visibility === 'visible' && getComputedStyle(el).display !== 'none' && el.getClientRects().length > 0;
        // The capture device's button names the locked device, and none is locked here.
        const buttons = [...document.querySelectorAll('.settingsBody .settingsDropdown:not(.deviceDropdown) .settingsDropdownBtn')].filter(shown).map((b) => b.textContent);
        const boxes = ['.showPingCheckbox', '.roundDpsCheckbox', '.showTotalDpsCheckbox'].map((s) => document.querySelector(s)).filter(shown).map((b) => b.checked);
        return { loading: shown(document.querySelector('.settingsLoading')), blanks: buttons.filter((t) => t === '-').length, unticked: boxes.filter((c) => !c).length, shownButtons: buttons.length };
      });
    assert.deepEqual(await seen(), { loading: true, blanks: 0, unticked: 0, shownButtons: 0 });
    await page.evaluate(() => window.__releaseStart());
    await waitFor(page, () => window.dpsApp && window.dpsApp.started === true);
    const after = await seen();
    assert.deepEqual({ ...after, shownButtons: after.shownButtons > 0 }, { loading: false, blanks: 0, unticked: 0, shownButtons: true });
  });
});

test('once its values are in place the panel gives way before the rest of the start, so a press on the header is not held up', async () => {
  // A task queued the moment the panel turns ready: it runs where the page gives way, as a
  // press would.
  const watch = `(() => {
    window.__seen = [];
    new MutationObserver(() => {
      const panel = document.querySelector('.settingsPanel');
      if (!panel || !panel.classList.contains('isReady') || window.__seen.length) return;
      window.__seen.push('ready');
      const channel = new MessageChannel();
      channel.port1.onmessage = () => window.__seen.push(window.dpsApp && window.dpsApp.started ? 'after the start' : 'during the start');
      channel.port2.postMessage(null);
    }).observe(document, { subtree: true, attributes: true, attributeFilter: ['class'] });
  })();`;
  await withPage(env, { ...SETTINGS, initScripts: [watch] }, async ({ page }) => {
    await waitFor(page, () => window.__seen.length === 2);
    assert.deepEqual(await page.evaluate(() => window.__seen), ['ready', 'during the start']);
  });
});

test('stored values: the marker keeps the bar opacity, bold stays off, Advanced values are kept or replaced', async () => {
  const cases = [
    {
      stored: {
        'dpsMeter.migration.opacityReset1': 'done',
        'dpsMeter.meterFillOpacity': '35',
        'dpsMeter.mainPlayerNamesBold': 'false',
        'dpsMeter.targetSelectionWindowMs': '20000',
        'dpsMeter.allTargetsWindowMs': '999',
        'dpsMeter.trainSelectionMode': 'highestDamage',
      },
      opacity: '35',
      namesBold: false,
      advanced: ['20000', '120000', 'highestDamage'],
    },
    {
      stored: { 'dpsMeter.mainPlayerNamesBold': '', 'dpsMeter.targetSelectionWindowMs': '5000 ', 'dpsMeter.trainSelectionMode': 'All' },
      opacity: '80',
      namesBold: true,
      advanced: ['5000', '120000', 'all'],
    },
  ];
  for (const c of cases) {
    await withPage(env, { ...SETTINGS, initScripts: [storageScript(c.stored)] }, async ({ page }) => {
      const seen = await page.evaluate(() => ({
        opacity: document.querySelector('.meterOpacityInput').value,
        namesBold: document.querySelector('.playerNamesBoldCheckbox').checked,
        advanced: ['dpsMeter.targetSelectionWindowMs', 'dpsMeter.allTargetsWindowMs', 'dpsMeter.trainSelectionMode'].map((k) => localStorage.getItem(k)),
      }));
      assert.deepEqual(seen, { opacity: c.opacity, namesBold: c.namesBold, advanced: c.advanced }, JSON.stringify(c.stored));
    });
  }
});

test('each switch shows its stored text by its default: on unless "false", or off unless "true"', async () => {
  const boxes = {
    showPing: '.showPingCheckbox',
    roundDps: '.roundDpsCheckbox',
    pinMeToTop: '.pinMeToTopCheckbox',
    autoHideMeter: '.autoHideMeterCheckbox',
    debugLoggingEnabled: '.debugLoggingCheckbox',
    saveRawPackets: '.saveRawPacketsCheckbox',
  };
  const cases = [
    [{}, { showPing: true, roundDps: true, pinMeToTop: false, autoHideMeter: false, debugLoggingEnabled: false, saveRawPackets: false }],
    [
      { showPing: 'false', roundDps: 'no', pinMeToTop: 'true', autoHideMeter: 'true', debugLoggingEnabled: 'TRUE', saveRawPackets: 'true' },
      { showPing: false, roundDps: true, pinMeToTop: true, autoHideMeter: true, debugLoggingEnabled: false, saveRawPackets: true },
    ],
  ];
  for (const [values, expected] of cases) {
    const storedValues = Object.fromEntries(Object.entries(values).map(([k, v]) => ['dpsMeter.' + k, v]));
    await withPage(env, { ...SETTINGS, initScripts: [storageScript(storedValues)] }, async ({ page }) => {
      const seen = await page.evaluate((b) => Object.fromEntries(Object.entries(b).map(([k, s]) => [k, document.querySelector(s).checked])), boxes);
      assert.deepEqual(seen, expected, JSON.stringify(values));
    });
  }
});

test('the auto-hide switch sends its value twice; the packet-log switch sends its command', async () => {
  await withPage(env, SETTINGS, async ({ page, shell }) => {
    await shell.clearCalls();
    await click(page, '.autoHideMeterCheckbox');
    await click(page, '.saveRawPacketsCheckbox');
    await settle(page);
    // The bridge's status poll may come in between.
    const calls = (await shell.calls()).filter((c) => ['update_settings', 'set_packet_logging'].includes(c.name)).map((c) => [c.name, c.args]);
    assert.deepEqual(calls, [
      ['update_settings', { key: 'dpsMeter.autoHideMeter', value: 'true' }],
      ['update_settings', { key: 'dpsMeter.autoHideMeter', value: 'true' }],
      ['update_settings', { key: 'dpsMeter.saveRawPackets', value: 'true' }],
      ['set_packet_logging', { enabled: true }],
    ]);
  });
});

test('the port read-out: a number, else detecting while the game runs, else Auto; capture off says so', async () => {
  const captureOff = { command: null, message: 'Capture is off: the packet-capture library libpcap is not installed (Debian package libpcap0.8).', reason: 'library' };
  const cases = [
    { title: 'AION2 | Lumi', status: { port: null, device: '', ip: '127.0.0.1', localPlayerId: null }, ip: 'Local Loopback', port: 'Detecting AION2 connection...' },
    { title: null, status: { port: null, device: '', ip: '127.0.0.1', localPlayerId: null }, ip: 'Local Loopback', port: 'Auto' },
    { title: null, status: { device: '', ip: '10.0.0.5' }, ip: '10.0.0.5', port: 'Auto' },
    { title: 'AION2 | Lumi', status: { port: 16000, device: 'Ethernet', ip: 'Ethernet', localPlayerId: 77 }, ip: 'Ethernet', port: '16000', actorId: '77' },
    { title: 'AION2 | Lumi', status: { captureOff, port: null, device: '', ip: '127.0.0.1', localPlayerId: null }, ip: 'Local Loopback', port: 'Capture off' },
  ];
  for (const c of cases) {
    const options = { ...SETTINGS, replies: { get_capture_status: c.status, get_aion2_window_title: c.title } };
    await withPage(env, options, async ({ page }) => {
      await waitFor(page, () => window.javaBridge.getConnectionInfo() !== null);
      await waitFor(page, (title) => window.javaBridge.getAion2WindowTitle() === title, c.title);
      await page.evaluate(() => {
        window.dpsApp.checkAion2WindowTitle();
        window.dpsApp.refreshConnectionInfo();
      });
      const seen = { ip: await text(page, '.lockedIp'), port: await text(page, '.lockedPort') };
      assert.deepEqual(seen, { ip: c.ip, port: c.port }, JSON.stringify(c));
      if (c.actorId) assert.equal(await page.$eval('.actorIdInput', (el) => el.value), c.actorId);
    });
  }
});

test('a settings file the meter would not read is named at the top of the panel, in its words, until it reads one', async () => {
  const kept = 'Refused to read /home/u/.local/share/korvane/settings.json: Is a link to a file outside its folder; it is kept as it is, and setting changes last only until the meter closes';
  const status = { port: null, device: '', ip: '127.0.0.1', localPlayerId: null };
  await withPage(env, { ...SETTINGS, replies: { get_capture_status: { ...status, settingsKept: kept } } }, async ({ page, shell }) => {
    await waitFor(page, () => !!document.querySelector('.settingsBody .settingsFileKept'));
    const shown = () =>
      page.evaluate(() => {
        const line = document.querySelector('.settingsFileKept');
        const box = line.getBoundingClientRect();
        return {
          text: line.textContent,
          title: line.title,
          role: line.getAttribute('role'),
          first: line.parentElement.firstElementChild === line,
          visible: !line.hidden && box.width > 0 && box.height > 0,
        };
      });
    assert.deepEqual(await shown(), { text: kept, title: kept, role: 'status', first: true, visible: true });
    // Every read-out keeps the one line.
    await page.evaluate(() => window.dpsApp.refreshConnectionInfo());
    await settle(page);
    assert.equal(await page.$$eval('.settingsFileKept', (lines) => lines.length), 1);
    // A status without a kept file takes it away, at the next read-out.
    await shell.reply('get_capture_status', { ...status, settingsKept: null });
    await waitFor(page, () => JSON.parse(window.javaBridge.getConnectionInfo()).settingsKept === null);
    await page.evaluate(() => window.dpsApp.refreshConnectionInfo());
    await settle(page);
    assert.equal((await shown()).visible, false);
  });
  // A readable file: no line at all.
  await withPage(env, { ...SETTINGS, replies: { get_capture_status: { ...status, settingsKept: null } } }, async ({ page }) => {
    await waitFor(page, () => window.javaBridge.getConnectionInfo() !== null);
    await page.evaluate(() => window.dpsApp.refreshConnectionInfo());
    await settle(page);
    assert.equal(await page.$$eval('.settingsFileKept', (lines) => lines.length), 0);
  });
});

test('the actor id field: digits only, a number binds it with the name, empty releases it with 0', async () => {
  await withPage(env, { ...SETTINGS, initScripts: [storageScript({ 'dpsMeter.userName': 'Lumi' })] }, async ({ page, shell }) => {
    await shell.clearCalls();
    await page.fill('.actorIdInput', '12a3');
    assert.equal(await page.$eval('.actorIdInput', (el) => el.value), '123');
    await page.dispatchEvent('.actorIdInput', 'change');
    await settle(page);
    const bound = (await shell.calls()).filter((c) => c.name.startsWith('bind_local')).map((c) => [c.name, c.args]);
    assert.deepEqual(bound.slice(0, 2), [
      ['bind_local_actor_id', { actorId: 123 }],
      ['bind_local_nickname', { actorId: 123, nickname: 'Lumi' }],
    ]);

    await shell.clearCalls();
    await page.fill('.actorIdInput', '');
    await page.dispatchEvent('.actorIdInput', 'change');
    await settle(page);
    assert.deepEqual((await shell.calls('bind_local_actor_id')).map((c) => c.args), [{ actorId: 0 }]);
    assert.equal(await page.evaluate(() => window.dpsApp.identity.localPlayerId), null);
  });
});

test('the name field saves once after typing stops, trimmed, as a manual entry', async () => {
  await withPage(env, { ...SETTINGS, clock: 'paused' }, async ({ page, shell }) => {
    await shell.clearCalls();
    await click(page, '.characterNameInput');
    await page.keyboard.type(' Mira ');
    await page.clock.runFor(500);
    assert.deepEqual(await shell.calls('set_character_name'), []);
    await page.clock.runFor(400);
    assert.deepEqual((await shell.calls('set_character_name')).map((c) => c.args), [{ name: 'Mira', manual: true }]);
    assert.ok(stored(await shell.calls('update_settings')).some(([k, v]) => k === 'dpsMeter.userName' && v === 'Mira'));
    // Leaving the field with the same name saves nothing again.
    await page.keyboard.press('Enter');
    assert.equal((await shell.calls('set_character_name')).length, 1);
  });
});

test('keybinds: modifiers alone, a key alone, and a binding shown by its label and stored by its name', async () => {
  // The clock stands still: the 1200 ms hint cannot go before it is read.
  await withPage(env, { ...SETTINGS, clock: 'paused' }, async ({ page, shell }) => {
    const button = '.reloadKeybindBtn';
    assert.equal(await text(page, button), 'Ctrl+Alt+R');
    await click(page, button);
    assert.equal(await text(page, button), 'Press keys...');
    assert.equal(await page.$eval(button, (el) => el.classList.contains('recording')), true);

    await page.keyboard.down('Control');
    assert.equal(await text(page, button), 'Ctrl+...');
    await page.keyboard.down('Alt');
    assert.equal(await text(page, button), 'Ctrl+Alt+...');
    await page.keyboard.up('Alt');
    await page.keyboard.up('Control');

    await page.keyboard.press('a');
    assert.equal(await text(page, button), 'Need 1+ modifier');

    await shell.clearCalls();
    await page.keyboard.press('Control+Shift+PageUp');
    assert.equal(await text(page, button), 'Ctrl+Shift+PgUp');
    assert.equal(await page.$eval(button, (el) => el.classList.contains('recording')), false);
    assert.deepEqual(stored(await shell.calls('update_settings')), [['dpsMeter.hotkey', 'Ctrl+Shift+PageUp']]);

    // Escape ends a recording without closing the window; the stored text comes back.
    await click(page, '.toggleKeybindBtn');
    await page.keyboard.press('Escape');
    assert.equal(await text(page, '.toggleKeybindBtn'), 'Ctrl+Alt+Up');
    assert.deepEqual(await shell.calls('close_settings_window'), []);
    // A click elsewhere ends one too.
    await click(page, '.toggleKeybindBtn');
    await click(page, '.settingsTitle');
    assert.equal(await text(page, '.toggleKeybindBtn'), 'Ctrl+Alt+Up');
  });
});

test('keybinds say when another program holds a hotkey, and that a new binding waits for the next start', async () => {
  const status = { locked: false, port: null, device: '', ip: '127.0.0.1', localPlayerId: null, characterName: null, characterNameFromGame: false };
  await withPage(env, { ...SETTINGS, clock: true, replies: { get_capture_status: { ...status, hotkeysRefused: ['toggle'] } } }, async ({ page, shell }) => {
    const notes = () =>
      page.$$eval('.settingsKeybinds .settingsRow:not([hidden])', (list) =>
        list.map((row) => {
          const note = row.querySelector('.keybindNote');
          return [row.querySelector('.keybindBtn').textContent, note && !note.hidden ? note.textContent : null, !!note && note.classList.contains('isWarning')];
        }),
      );
    await page.clock.runFor(3000);
    const taken = 'Another program holds this combination, so it does nothing here. Choose another.';
    assert.deepEqual(await notes(), [
      ['Ctrl+Alt+R', null, false],
      ['Ctrl+Alt+Up', taken, true],
    ]);
    // A new binding for it: the back end takes it at its next start.
    await click(page, '.toggleKeybindBtn');
    await page.keyboard.press('Control+Shift+K');
    const later = 'Takes effect the next time the program starts.';
    assert.deepEqual(await notes(), [
      ['Ctrl+Alt+R', null, false],
      ['Ctrl+Shift+K', later, false],
    ]);
    // Every hotkey taken, the note stays until the next start.
    await shell.reply('get_capture_status', { ...status, hotkeysRefused: [] });
    await page.clock.runFor(6000);
    assert.deepEqual((await notes())[1], ['Ctrl+Shift+K', later, false]);
  });
});

test('key labels of the recorder', () => {
  const cases = [
    [2, 65, 'Ctrl+A'],
    [1 | 2 | 4 | 8, 112, 'Ctrl+Alt+Shift+Win+F1'],
    [1, 123, 'Alt+F12'],
    [2, 96, 'Ctrl+Num0'],
    [2, 105, 'Ctrl+Num9'],
    [4, 34, 'Shift+PgDn'],
    [2, 106, 'Ctrl+Num*'],
    [2, 186, 'Ctrl+;'],
    [2, 192, 'Ctrl+`'],
    [2, 220, 'Ctrl+\\'],
    [2, 222, "Ctrl+'"],
    [2, 27, 'Ctrl+Esc'],
    [2, 250, 'Ctrl+Key250'],
    [0, 0, '—'],
  ];
  for (const [mods, code, label] of cases) {
    assert.equal(hotkeyLabel(mods, code), label, label);
  }
});

const MONITORS = [
  { index: 0, width: 1920, height: 1080, isPrimary: true, side: null },
  { index: 1, width: 2560.4, height: 1439.6, isPrimary: false, side: 'right' },
];

test('the theme picker shows each theme in its own colours, its name legible on its bar', async () => {
  await withPage(env, SETTINGS, async ({ page }) => {
    await page.setViewportSize({ width: 900, height: 900 });
    await click(page, '.themeDropdown .settingsDropdownBtn');
    const items = await page.$$eval('.themeDropdown .settingsDropdownMenu > *', (list) => list.map((el) => el.textContent));
    assert.equal(items.length, 10);
    for (const name of items) {
      // Behind the name only: the text itself made invisible for the picture.
      const { clip, colour } = await page.evaluate((label) => {
        const item = [...document.querySelectorAll('.themeDropdown .settingsDropdownMenu > *')].find((el) => el.textContent === label);
        const colour = getComputedStyle(item).color;
        const range = document.createRange();
        range.selectNodeContents(item);
        const box = range.getBoundingClientRect();
        item.style.color = 'transparent';
        item.style.textShadow = 'none';
        return { clip: { x: box.left, y: box.top, width: box.width, height: box.height }, colour };
      }, name);
      const ratio = contrast(colour, await brightest(page, clip));
      assert.ok(ratio >= 4.5, name + ' ' + ratio.toFixed(2));
    }
  });
});

test('the details monitor: the list as options; an unplugged display turns the choice off with a hint', async () => {
  await withPage(env, { ...SETTINGS, replies: { list_monitors: MONITORS } }, async ({ page, shell }) => {
    await waitFor(page, () => document.querySelectorAll('.detailsMonitorDropdown .settingsDropdownItem').length === 3);
    const items = await page.$$eval('.detailsMonitorDropdown .settingsDropdownItem', (els) => els.map((el) => [el.dataset.value, el.textContent]));
    assert.deepEqual(items, [
      ['off', 'Off'],
      ['0', '1 — 1920×1080 (primary)'],
      ['1', '2 — 2560×1440 (right)'],
    ]);
    assert.equal(await text(page, '.detailsMonitorHint'), '');

    await shell.clearCalls();
    await click(page, '.detailsMonitorDropdown .settingsDropdownBtn');
    await click(page, '.detailsMonitorDropdown .settingsDropdownItem[data-value="1"]');
    await shell.waitForCalls('open_details_window');
    assert.deepEqual((await shell.calls('open_details_window')).map((c) => c.args), [{ monitorIndex: 1 }]);

    // The display goes away before the next choice reaches it.
    await shell.reply('list_monitors', [MONITORS[0]]);
    await shell.clearCalls();
    await page.evaluate(() => window.dpsApp.applyDetailsMonitor('1', { persist: true }));
    assert.equal(await text(page, '.detailsMonitorHint'), 'That display is not connected.');
    assert.equal((await shell.calls('close_details_window')).length, 1);
    assert.deepEqual(stored(await shell.calls('update_settings')), [
      ['dpsMeter.detailsMonitor', '1'],
      ['dpsMeter.detailsMonitor', 'off'],
    ]);
    await page.evaluate(() => window.dpsApp.initializeSettingsDropdowns());
    assert.equal(await text(page, '.detailsMonitorDropdown .settingsDropdownBtn'), 'Off');
    assert.equal(await text(page, '.detailsMonitorHint'), 'That display is not connected.');
  });
});

test('a stored monitor that is gone at start shows off and the hint; one display says so', async () => {
  const options = { replies: { list_monitors: [MONITORS[0]] }, initScripts: [storageScript({ 'dpsMeter.detailsMonitor': '1' })] };
  await withPage(env, options, async ({ page, shell }) => {
    await shell.waitForCalls('close_details_window');
    await waitFor(page, () => document.querySelector('.detailsMonitorHint').textContent !== '');
    assert.equal(await text(page, '.detailsMonitorHint'), 'That display is not connected.');
    assert.equal(await text(page, '.detailsMonitorDropdown .settingsDropdownBtn'), 'Off');
    // Nothing is stored at start: the display may come back.
    assert.deepEqual(stored(await shell.calls('update_settings')).filter(([k]) => k === 'dpsMeter.detailsMonitor'), []);
    assert.deepEqual(await shell.calls('open_details_window'), []);
  });
  await withPage(env, { ...SETTINGS, replies: { list_monitors: [MONITORS[0]] } }, async ({ page }) => {
    await waitFor(page, () => document.querySelectorAll('.detailsMonitorDropdown .settingsDropdownItem').length === 2);
    assert.equal(await text(page, '.detailsMonitorHint'), 'Only one display detected — connect a second screen to use this.');
  });
});

test('Round DPS changed in the settings window changes the meter at once', async () => {
  await withPage(env, { handlers: SNAPSHOT_HANDLERS }, async ({ page, shell }) => {
    await push(page, shell, snapshot([[5, 'Lumi', 12345, 50000]]));
    assert.equal((await rows(page))[0].value, '12k/s');
    await shell.emit('setting-changed', { key: 'dpsMeter.roundDps', value: 'false' });
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    assert.equal((await rows(page))[0].value, '12,345/s');
    assert.equal(await page.$eval('.roundDpsCheckbox', (el) => el.checked), false);
  });
});

test('languages: English, those whose names the resource folder holds, and the current one; one without texts of its own says English stands', async () => {
  const status = { locked: false, port: null, device: '', ip: '127.0.0.1', localPlayerId: null };
  const seen = (page) =>
    page.evaluate(() => {
      const hint = document.querySelector('.languageHint');
      return {
        offered: [...document.querySelectorAll('.languageDropdown .settingsDropdownItem')].map((el) => el.dataset.value),
        button: document.querySelector('.languageDropdown .settingsDropdownBtn').textContent,
        hint: hint.hidden ? null : hint.textContent,
        title: document.querySelector('.settingsTitle').textContent,
      };
    });
  const offeredIs = (page, codes) => waitFor(page, (want) => [...document.querySelectorAll('.languageDropdown .settingsDropdownItem')].map((el) => el.dataset.value).join() === want, codes.join());

  // The folder holds German and Traditional Chinese names; the bundle German texts only where
  // a test serves them.
  await withPage(env, { ...SETTINGS, replies: { get_capture_status: { ...status, languages: ['de', 'en', 'zh-Hant'] } } }, async ({ page, shell }) => {
    await offeredIs(page, ['en', 'de', 'zh-Hant']);
    assert.deepEqual(await seen(page), { offered: ['en', 'de', 'zh-Hant'], button: 'English', hint: null, title: 'Settings' });
    await click(page, '.languageDropdown .settingsDropdownBtn');
    await click(page, '.languageDropdown .settingsDropdownItem[data-value="de"]');
    await waitFor(page, () => !document.querySelector('.languageHint').hidden);
    assert.deepEqual(await seen(page), {
      offered: ['en', 'de', 'zh-Hant'],
      button: 'Deutsch',
      hint: 'The Deutsch interface texts are not installed; English stands.',
      title: 'Settings',
    });
    // The back end still switches its names.
    assert.deepEqual((await shell.calls('set_language')).map((c) => c.args), [{ language: 'de' }]);
  });
  const german = { '/i18n/ui/de.json': { settings: { title: 'Einstellungen' } } };
  await withPage(env, { ...SETTINGS, fixtures: german, initScripts: [storageScript({ 'dpsMeter.language': 'de' })], replies: { get_capture_status: { ...status, languages: ['de'] } } }, async ({ page }) => {
    await offeredIs(page, ['en', 'de']);
    assert.deepEqual(await seen(page), { offered: ['en', 'de'], button: 'Deutsch', hint: null, title: 'Einstellungen' });
  });
  // A stored language the folder holds nothing for stays offered, so that it can be left.
  await withPage(env, { ...SETTINGS, initScripts: [storageScript({ 'dpsMeter.language': 'ja' })], replies: { get_capture_status: { ...status, languages: [] } } }, async ({ page }) => {
    await offeredIs(page, ['en', 'ja']);
    assert.deepEqual(await seen(page), { offered: ['en', 'ja'], button: '日本語', hint: 'The 日本語 interface texts are not installed; English stands.', title: 'Settings' });
  });
  // Before the back end has said, every language.
  await withPage(env, { ...SETTINGS, replies: { get_capture_status: null } }, async ({ page }) => {
    assert.deepEqual((await seen(page)).offered, ['en', 'de', 'es', 'fr', 'ja', 'ko', 'pt', 'ru', 'zh-Hant', 'zh-Hans']);
  });
});

test('send logs: asks every time; declined sends nothing; the rejection is shown as it came', async () => {
  const rejection = 'Command send_logs_to_dev not found';
  await withPage(env, { ...SETTINGS, rejections: { send_logs_to_dev: rejection } }, async ({ page, shell }) => {
    assert.equal(await text(page, '.sendLogsStatus'), 'Sends your 3 newest packet logs to the developer, for a bug report.');
    const dialogs = [];
    let answer = false;
    page.on('dialog', (dialog) => {
      dialogs.push(dialog.message());
      if (answer) dialog.accept();
      else dialog.dismiss();
    });
    await click(page, '.sendLogsBtn');
    assert.deepEqual(await shell.calls('send_logs_to_dev'), []);
    answer = true;
    await click(page, '.sendLogsBtn');
    await waitFor(page, () => document.querySelector('.sendLogsStatus').textContent.startsWith('Could not send'));
    assert.equal(await text(page, '.sendLogsStatus'), 'Could not send: ' + rejection);
    assert.equal(dialogs.length, 2);
    assert.ok(dialogs[0].startsWith('Send your 3 newest packet logs to the Korvane developer?'), dialogs[0]);
    assert.equal((await shell.calls('send_logs_to_dev')).length, 1);
    assert.equal(await page.$eval('.sendLogsBtn', (el) => el.disabled), false);
    // A shown result is not translated back to the hint.
    await page.evaluate(() => window.i18n.translateMarkup());
    assert.equal(await text(page, '.sendLogsStatus'), 'Could not send: ' + rejection);
  });
});

test('send logs: a report code, or "?" when the answer has none', async () => {
  for (const [reply, code] of [
    [{ code: 'K7Q2' }, 'K7Q2'],
    [{}, '?'],
  ]) {
    await withPage(env, { ...SETTINGS, replies: { send_logs_to_dev: reply } }, async ({ page }) => {
      page.on('dialog', (dialog) => dialog.accept());
      await click(page, '.sendLogsBtn');
      await waitFor(page, () => document.querySelector('.sendLogsStatus').textContent.startsWith('Sent.'));
      assert.equal(await text(page, '.sendLogsStatus'), `Sent. Your report code is ${code}: give it to the developer on Discord.`);
    });
  }
});

test('footer links and the releases page are settings of the build: hidden and inert when unset', async () => {
  await withPage(env, { ...SETTINGS, replies: { get_app_version: 'V2.0.44' } }, async ({ page, shell }) => {
    assert.deepEqual(await page.$$eval('.settingsLinkBtn', (els) => els.map((el) => el.hidden)), [true, true]);
    await waitFor(page, () => document.querySelector('.settingsVersionValue').textContent !== '-');
    assert.equal(await text(page, '.settingsVersionValue'), 'v2.0.44');
    await click(page, '.settingsVersionValue');
    await settle(page);
    assert.deepEqual(await shell.calls('open_url'), []);
  });

  const config = {
    npcapDownloadUrl: '',
    webFontSheets: [],
    discordInviteUrl: 'https://127.0.0.1/invite',
    websiteUrl: 'https://127.0.0.1/site',
    websiteName: 'Korvane Site',
    releasesUrl: 'https://127.0.0.1/releases',
  };
  await withPage(env, { ...SETTINGS, buildSettings: config }, async ({ page, shell }) => {
    assert.deepEqual(await page.$$eval('.settingsLinkBtn', (els) => els.map((el) => [el.hidden, el.textContent])), [
      [false, 'Discord'],
      [false, 'Korvane Site'],
    ]);
    await click(page, '.settingsDiscordBtn');
    await click(page, '.settingsWebsiteBtn');
    await click(page, '.settingsVersionValue');
    await settle(page);
    assert.deepEqual(
      (await shell.calls('open_url')).map((c) => c.args.url),
      ['https://127.0.0.1/invite', 'https://127.0.0.1/site', 'https://127.0.0.1/releases'],
    );
  });
});

test('the capture device: auto-detect disables the list; a hand choice is sent; ticking goes back to automatic', async () => {
  const options = { ...SETTINGS, replies: { get_available_devices: ['Ethernet', 'Wi-Fi'], get_capture_status: { port: 16000, device: 'Wi-Fi', ip: 'Wi-Fi' } } };
  await withPage(env, options, async ({ page, shell }) => {
    await waitFor(page, () => document.querySelectorAll('.deviceDropdown .settingsDropdownItem').length === 2);
    assert.equal(await page.$eval('.deviceDropdown .settingsDropdownBtn', (el) => el.disabled), true);
    assert.equal(await text(page, '.deviceDropdown .settingsDropdownBtn'), 'Wi-Fi');

    await shell.clearCalls();
    await click(page, '.autoDetectDeviceCheckbox');
    await click(page, '.deviceDropdown .settingsDropdownBtn');
    await click(page, '.deviceDropdown .settingsDropdownItem[data-value="Ethernet"]');
    assert.equal(await text(page, '.deviceDropdown .settingsDropdownBtn'), 'Ethernet');
    await click(page, '.autoDetectDeviceCheckbox');
    await click(page, '.resetDetectionBtn');
    await settle(page);
    const calls = (await shell.calls()).filter((c) => ['set_manual_device', 'reset_auto_detection'].includes(c.name));
    assert.deepEqual(
      calls.map((c) => [c.name, c.args]),
      [
        ['set_manual_device', { device: 'Ethernet' }],
        ['set_manual_device', { device: '' }],
        ['reset_auto_detection', {}],
      ],
    );
  });
});

test('while automatic the device field names the device of the lock, and none before it; by hand, the chosen one', async () => {
  const unlocked = { locked: false, port: null, device: '', ip: '127.0.0.1', localPlayerId: null };
  const options = { ...SETTINGS, replies: { get_available_devices: ['eth0', 'lo'], get_capture_status: unlocked } };
  await withPage(env, options, async ({ page, shell }) => {
    await waitFor(page, () => document.querySelectorAll('.deviceDropdown .settingsDropdownItem').length === 2);
    const seen = async () => {
      await page.evaluate(() => window.dpsApp.refreshConnectionInfo());
      return [await text(page, '.deviceDropdown .settingsDropdownBtn'), await text(page, '.lockedIp')];
    };
    // The line names the status's address, the field no device it did not find.
    assert.deepEqual(await seen(), ['-', 'Local Loopback']);
    await click(page, '.autoDetectDeviceCheckbox');
    await waitFor(page, () => document.querySelector('.deviceDropdown .settingsDropdownBtn').textContent === 'eth0');
    await click(page, '.deviceDropdown .settingsDropdownBtn');
    await click(page, '.deviceDropdown .settingsDropdownItem[data-value="lo"]');
    assert.deepEqual(await seen(), ['lo', 'Local Loopback']);
    await click(page, '.autoDetectDeviceCheckbox');
    assert.deepEqual(await seen(), ['-', 'Local Loopback']);
    await shell.reply('get_capture_status', { ...unlocked, locked: true, port: 16000, device: 'lo', ip: 'lo' });
    await waitFor(page, () => JSON.parse(window.javaBridge.getConnectionInfo()).port === 16000);
    assert.deepEqual(await seen(), ['lo', 'lo']);
  });
});

test('the Advanced part folds; its reset button clears everything without asking and reloads', async () => {
  // The page's storage as the back end's clear found it, kept over the reload.
  const options = { ...SETTINGS, handlers: { clear_settings: () => window.sessionStorage.setItem('clearedWith', String(window.localStorage.length)) } };
  await withPage(env, options, async ({ page }) => {
    assert.equal(await page.$eval('.settingsAdvanced', (el) => el.hidden), true);
    await click(page, '.settingsAdvancedToggle');
    assert.equal(await page.$eval('.settingsAdvanced', (el) => el.hidden), false);
    assert.ok(await page.evaluate(() => localStorage.length > 0));
    let asked = false;
    page.on('dialog', (dialog) => {
      asked = true;
      dialog.dismiss();
    });
    await Promise.all([page.waitForEvent('load'), click(page, '.resetAllSettingsBtn')]);
    assert.equal(await page.evaluate(() => sessionStorage.getItem('clearedWith')), '0');
    assert.equal(asked, false);
  });
});
