// The back-end bridge over the fake shell: load-time requests, caches, polls, events, the
// hotkey texts and the defaults a rejected command leaves.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { pagesEnvironment, withPage } = require('./support/harness');
const { waitFor } = require('./support/page_wait');
const { click } = require('./support/page_click');

const env = pagesEnvironment(before, after);

// A new task in the page: replies resolved by the previous step have reached their caches.
const settle = (page) => page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 0)));

const LOAD_TIME_REQUESTS = [
  'get_settings',
  'is_capture_suspended',
  'get_app_version',
  'get_available_devices',
  'get_fight_history',
  'default_screenshot_folder',
  'debug_status',
  'get_aion2_window_title',
  'get_capture_status',
];

test('load-time requests go out first, in order, with the status poll right after them', async () => {
  await withPage(env, {}, async ({ shell, blocked }) => {
    const names = await shell.names();
    assert.deepEqual(names.slice(0, LOAD_TIME_REQUESTS.length), LOAD_TIME_REQUESTS);
    for (const call of (await shell.calls()).slice(0, LOAD_TIME_REQUESTS.length)) assert.deepEqual(call.args, {}, call.name);
    assert.deepEqual(blocked, []);
  });
});

test('the bridge listens to each of its events', async () => {
  await withPage(env, {}, async ({ shell }) => {
    const events = [
      'dps-update',
      'ping-update',
      'setting-changed',
      'account-changed',
      'settings-shown',
      'overlay-lock-changed',
      'npcap-missing',
      'combat-reset',
      'force-resize',
    ];
    for (const name of events) assert.equal(await shell.listenerCount(name), 1, name);
  });
});

test('the status poll runs every 3000 ms and the fight list every 10 000 ms', async () => {
  await withPage(env, { clock: 'paused' }, async ({ page, shell }) => {
    const count = async (name) => (await shell.calls(name)).length;
    assert.equal(await count('get_aion2_window_title'), 1);
    assert.equal(await count('get_fight_history'), 1);
    await page.clock.runFor(3000);
    assert.equal(await count('get_aion2_window_title'), 2);
    assert.equal(await count('get_capture_status'), 2);
    await page.clock.runFor(6999);
    assert.equal(await count('get_fight_history'), 1);
    assert.equal(await count('get_aion2_window_title'), 4);
    await page.clock.runFor(1);
    assert.equal(await count('get_fight_history'), 2);
  });
});

test('getFightHistory answers "[]" before the first reply, then the list', async () => {
  await withPage(env, { hold: ['get_fight_history'] }, async ({ page, shell }) => {
    await shell.waitForHeld('get_fight_history');
    assert.equal(await page.evaluate(() => window.javaBridge.getFightHistory()), '[]');
    await shell.release('get_fight_history', [{ id: 'auto_7_1000', bossName: 'Krao' }]);
    await settle(page);
    assert.equal(await page.evaluate(() => window.javaBridge.getFightHistory()), '[{"id":"auto_7_1000","bossName":"Krao"}]');
    // Every read starts a refresh for the next one.
    assert.ok((await shell.calls('get_fight_history')).length >= 3);
  });
});

test('the device list and the details context answer from the previous request', async () => {
  const options = {
    hold: ['get_available_devices'],
    handlers: { get_details_context: () => ({ currentTargetId: 7, targets: [] }) },
  };
  await withPage(env, options, async ({ page, shell }) => {
    await shell.waitForHeld('get_available_devices');
    assert.equal(await page.evaluate(() => window.javaBridge.getAvailableDevices()), '[]');
    await shell.release('get_available_devices', ['eth0', 'lo']);
    await settle(page);
    assert.equal(await page.evaluate(() => window.javaBridge.getAvailableDevices()), '["eth0","lo"]');

    assert.equal(await page.evaluate(() => window.dpsData.getDetailsContext()), null);
    await settle(page);
    assert.equal(await page.evaluate(() => window.dpsData.getDetailsContext()), '{"currentTargetId":7,"targets":[]}');
  });
});

test('"setting-changed" stores text values and ignores payloads without a text key', async () => {
  await withPage(env, {}, async ({ page, shell }) => {
    await page.evaluate(() => {
      window.__remote = [];
      window.dpsApp.applyRemoteSettingChange = (key, value) => window.__remote.push([key, value]);
    });
    const cases = [
      { payload: { key: 5, value: 'x' }, key: '5', stored: null },
      { payload: null, key: 'null', stored: null },
      { payload: { value: 'x' }, key: 'undefined', stored: null },
      { payload: { key: 'dpsMeter.theme', value: 'frost' }, key: 'dpsMeter.theme', stored: 'frost' },
      { payload: { key: 'dpsMeter.playerLimit', value: 8 }, key: 'dpsMeter.playerLimit', stored: '8' },
    ];
    for (const c of cases) {
      await page.evaluate(() => {
        window.__remote = [];
      });
      await shell.emit('setting-changed', c.payload);
      const seen = await page.evaluate((key) => ({
        setting: window.javaBridge.getSetting(key),
        storage: window.localStorage.getItem(key),
        remote: window.__remote,
      }), c.key);
      assert.equal(seen.setting, c.stored, JSON.stringify(c.payload));
      assert.equal(seen.storage, c.stored, JSON.stringify(c.payload));
      assert.deepEqual(seen.remote, c.stored === null ? [] : [[c.key, c.stored]], JSON.stringify(c.payload));
    }
  });
});

test('a remote setting drives its control once, and an identical event changes nothing', async () => {
  await withPage(env, {}, async ({ page, shell }) => {
    await page.evaluate(() => {
      window.__events = [];
      const checkbox = document.createElement('input');
      checkbox.type = 'checkbox';
      checkbox.className = 'showPingCheckbox';
      checkbox.checked = true;
      const slider = document.createElement('input');
      slider.type = 'range';
      slider.min = '8';
      slider.max = '20';
      slider.step = '0.5';
      slider.value = '15';
      slider.className = 'bossNameSizeInput';
      for (const control of [checkbox, slider]) document.body.appendChild(control);
      document.body.addEventListener('change', (e) => window.__events.push('change:' + e.target.className));
      document.body.addEventListener('input', (e) => window.__events.push('input:' + e.target.className));
    });
    const state = () =>
      page.evaluate(() => ({
        ping: document.querySelector('.showPingCheckbox').checked,
        size: document.querySelector('.bossNameSizeInput').value,
        events: window.__events.slice(),
      }));
    const cases = [
      [{ key: 'dpsMeter.showPing', value: 'false' }, false, '15', ['change:showPingCheckbox']],
      [{ key: 'dpsMeter.showPing', value: 'false' }, false, '15', ['change:showPingCheckbox']],
      [{ key: 'dpsMeter.showPing', value: 'anything' }, true, '15', ['change:showPingCheckbox', 'change:showPingCheckbox']],
      [
        { key: 'dpsMeter.bossNameSize', value: '12.5' },
        true,
        '12.5',
        ['change:showPingCheckbox', 'change:showPingCheckbox', 'change:bossNameSizeInput', 'input:bossNameSizeInput'],
      ],
      [
        { key: 'dpsMeter.bossNameSize', value: '12.5' },
        true,
        '12.5',
        ['change:showPingCheckbox', 'change:showPingCheckbox', 'change:bossNameSizeInput', 'input:bossNameSizeInput'],
      ],
      // A key without a control in the table, or a control missing from the page: nothing.
      [
        { key: 'dpsMeter.showLockBtn', value: 'false' },
        true,
        '12.5',
        ['change:showPingCheckbox', 'change:showPingCheckbox', 'change:bossNameSizeInput', 'input:bossNameSizeInput'],
      ],
    ];
    for (const [payload, ping, size, events] of cases) {
      await shell.emit('setting-changed', payload);
      assert.deepEqual(await state(), { ping, size, events }, JSON.stringify(payload));
    }
  });
});

test('a remote user name is taken trimmed, into the name field, without a command', async () => {
  await withPage(env, {}, async ({ page, shell }) => {
    await page.evaluate(() => {
      const field = document.createElement('input');
      field.className = 'characterNameInput';
      document.body.appendChild(field);
    });
    await shell.clearCalls();
    await shell.emit('setting-changed', { key: 'dpsMeter.userName', value: '  Alice ' });
    const seen = await page.evaluate(() => [window.dpsApp.userName, document.querySelector('.characterNameInput').value]);
    assert.deepEqual(seen, ['Alice', 'Alice']);
    const sent = (await shell.names()).filter((n) => !n.startsWith('get_'));
    assert.deepEqual(sent, []);
  });
});

test('bindLocalActorId: 0 unbinds, ids above 0 bind with the name and refresh the snapshot, anything else sends nothing', async () => {
  const snapshot = { targetId: 9, map: {} };
  await withPage(env, { replies: { get_dps_snapshot: snapshot } }, async ({ page, shell }) => {
    const relevant = new Set(['bind_local_actor_id', 'bind_local_nickname', 'get_dps_snapshot']);
    const cases = [
      { arg: 0, name: '', calls: [['bind_local_actor_id', { actorId: 0 }]] },
      { arg: 'x', name: '', calls: [] },
      { arg: -3, name: '', calls: [] },
      { arg: null, name: '', calls: [] },
      { arg: 'Infinity', name: '', calls: [] },
      {
        arg: 42,
        name: '',
        calls: [
          ['bind_local_actor_id', { actorId: 42 }],
          ['get_dps_snapshot', {}],
        ],
      },
      {
        arg: 42,
        name: 'Alice',
        calls: [
          ['bind_local_actor_id', { actorId: 42 }],
          ['bind_local_nickname', { actorId: 42, nickname: 'Alice' }],
          ['get_dps_snapshot', {}],
        ],
      },
    ];
    for (const c of cases) {
      await shell.clearCalls();
      await page.evaluate(([arg, name]) => {
        window.dpsApp.userName = name;
        window.javaBridge.bindLocalActorId(arg);
      }, [c.arg, c.name]);
      await settle(page);
      const calls = (await shell.calls()).filter((call) => relevant.has(call.name)).map((call) => [call.name, call.args]);
      assert.deepEqual(calls, c.calls, JSON.stringify(c));
    }
    assert.equal(await page.evaluate(() => window.dpsData.getDpsData()), JSON.stringify(snapshot));
  });
});

test('hotkey texts: modifier bits in Ctrl, Alt, Shift order, then the key name', async () => {
  await withPage(env, {}, async ({ page }) => {
    const cases = [
      [0x06, 0x52, 'Ctrl+Shift+R'],
      [0x07, 0x26, 'Ctrl+Alt+Shift+Up'],
      [0x01, 0x75, 'Alt+F6'],
      [0x03, 0x70, 'Ctrl+Alt+F1'],
      [0x03, 0x7b, 'Ctrl+Alt+F12'],
      [0x02, 0x2e, 'Ctrl+Delete'],
      [0x04, 0x1b, 'Shift+Esc'],
      [0x03, 0x22, 'Ctrl+Alt+PageDown'],
      [0x03, 0x30, 'Ctrl+Alt+0'],
      [0x00, 0x41, 'A'],
    ];
    for (const [mods, vk, text] of cases) {
      assert.equal(await page.evaluate(([m, k]) => window.javaBridge._buildHotkeyLabel(m, k), [mods, vk]), text, `${mods}/${vk}`);
    }
  });
});

test('hotkey settings: stored texts, the shared defaults, and setters storing the built text', async () => {
  await withPage(env, { replies: { get_settings: { 'dpsMeter.toggleWindowHotkey': 'Ctrl+Shift+F5' } } }, async ({ page, shell }) => {
    const current = await page.evaluate(() => [
      window.javaBridge.getCurrentHotKey(),
      window.javaBridge.getCurrentToggleWindowHotKey(),
      window.javaBridge.getCurrentLockHotKey(),
    ]);
    assert.deepEqual(current, ['Ctrl+Alt+R', 'Ctrl+Shift+F5', 'Ctrl+Alt+L']);
    await shell.clearCalls();
    await page.evaluate(() => {
      window.javaBridge.setHotkey(0x06, 0x52);
      window.javaBridge.setToggleWindowHotkey(0x03, 0x28);
      window.javaBridge.setLockHotkey(0x01, 0x4c);
    });
    assert.deepEqual(await shell.calls('update_settings'), [
      { name: 'update_settings', args: { key: 'dpsMeter.hotkey', value: 'Ctrl+Shift+R' } },
      { name: 'update_settings', args: { key: 'dpsMeter.toggleWindowHotkey', value: 'Ctrl+Alt+Down' } },
      { name: 'update_settings', args: { key: 'dpsMeter.lockHotkey', value: 'Alt+L' } },
    ]);
    assert.equal(await page.evaluate(() => window.javaBridge.getCurrentHotKey()), 'Ctrl+Shift+R');
  });
});

test('settings: the reply replaces the cache; without one, reads fall back to local storage', async () => {
  const cases = [
    { name: 'object reply', options: { replies: { get_settings: { 'dpsMeter.theme': 'frost', 'dpsMeter.playerLimit': 8 } } }, theme: 'frost', limit: '8' },
    { name: 'reply not an object', options: { replies: { get_settings: 'nope' } }, theme: 'ember', limit: null },
    { name: 'rejected', options: { rejections: { get_settings: 'no settings' } }, theme: 'ember', limit: null },
  ];
  for (const c of cases) {
    await withPage(env, c.options, async ({ page }) => {
      // The value of the last run, left in local storage.
      await page.evaluate(() => window.localStorage.setItem('dpsMeter.theme', 'ember'));
      await page.reload();
      await waitFor(page, () => window.dpsApp && window.dpsApp.started);
      const seen = await page.evaluate(() => [window.javaBridge.getSetting('dpsMeter.theme'), window.javaBridge.getSetting('dpsMeter.playerLimit')]);
      assert.deepEqual(seen, [c.theme, c.limit], c.name);
      if (c.theme === 'frost') {
        assert.equal(await page.evaluate(() => window.localStorage.getItem('dpsMeter.theme')), 'frost', c.name);
      }
    });
  }
});

test('setSetting writes cache, storage and the back end; the language also goes to set_language', async () => {
  await withPage(env, {}, async ({ page, shell }) => {
    await shell.clearCalls();
    await page.evaluate(() => {
      window.javaBridge.setSetting('dpsMeter.roundDps', false);
      window.javaBridge.setSetting('dpsMeter.language', 'ko');
    });
    const sent = (await shell.calls()).filter((c) => c.name === 'update_settings' || c.name === 'set_language');
    assert.deepEqual(sent, [
      { name: 'update_settings', args: { key: 'dpsMeter.roundDps', value: 'false' } },
      { name: 'update_settings', args: { key: 'dpsMeter.language', value: 'ko' } },
      { name: 'set_language', args: { language: 'ko' } },
    ]);
    const read = await page.evaluate(() => [window.javaBridge.getSetting('dpsMeter.roundDps'), window.localStorage.getItem('dpsMeter.language')]);
    assert.deepEqual(read, ['false', 'ko']);

    await page.evaluate(() => window.javaBridge.clearAllSettings());
    const cleared = await page.evaluate(() => [window.javaBridge.getSetting('dpsMeter.roundDps'), window.localStorage.length]);
    assert.deepEqual(cleared, [null, 0]);
    assert.equal((await shell.calls('clear_settings')).length, 1);
  });
});

test('debug_status: the reply goes to the console, and a warning when not running as admin', async () => {
  const warning = '[Korvane] NOT RUNNING AS ADMIN — packet capture will not work!';
  const cases = [
    [{ isAdmin: false, npcap: true }, true],
    [{ isAdmin: true }, false],
    [{}, false],
  ];
  for (const [reply, warned] of cases) {
    await withPage(env, { replies: { debug_status: reply } }, async ({ consoleLines }) => {
      assert.ok(consoleLines.some((l) => l.type === 'log' && l.text === '[Korvane] debug_status ' + JSON.stringify(reply)));
      assert.equal(consoleLines.some((l) => l.type === 'warning' && l.text === warning), warned, JSON.stringify(reply));
    });
  }
});

test('cached values from the load-time replies, pushes and polls', async () => {
  const options = {
    replies: {
      get_app_version: '2.0.44',
      is_capture_suspended: true,
      default_screenshot_folder: '/home/user/Pictures/Korvane DPS Meter',
      get_aion2_window_title: 'AION2',
      get_capture_status: { locked: true, port: 7777 },
    },
  };
  await withPage(env, options, async ({ page, shell }) => {
    await shell.emit('dps-update', { targetId: 5, map: { 1: { dps: 10 } } });
    await shell.emit('ping-update', 42);
    const seen = await page.evaluate(() => ({
      version: window.dpsData.getVersion(),
      suspended: window.javaBridge.isCaptureSuspended(),
      folder: window.javaBridge.getDefaultScreenshotFolder(),
      title: window.javaBridge.getAion2WindowTitle(),
      status: window.javaBridge.getConnectionInfo(),
      snapshot: window.dpsData.getDpsData(),
      ping: window.javaBridge.getPingMs(),
    }));
    assert.deepEqual(seen, {
      version: '2.0.44',
      suspended: true,
      folder: '/home/user/Pictures/Korvane DPS Meter',
      title: 'AION2',
      status: '{"locked":true,"port":7777}',
      snapshot: '{"targetId":5,"map":{"1":{"dps":10}}}',
      ping: 42,
    });
    await shell.emit('combat-reset');
    assert.equal(await page.evaluate(() => window.dpsData.getDpsData()), null);
    await page.evaluate(() => window.javaBridge.suspendCapture(false));
    assert.equal(await page.evaluate(() => window.javaBridge.isCaptureSuspended()), false);
    assert.deepEqual((await shell.calls('suspend_capture')).map((c) => c.args), [{ suspended: false }]);
  });
});

test('getBattleDetail asks for the cached target and one actor', async () => {
  await withPage(env, { replies: { get_skill_details: { skills: [] } } }, async ({ page, shell }) => {
    assert.equal(await page.evaluate(() => window.dpsData.getBattleDetail(3)), null);
    await shell.emit('dps-update', { targetId: 7 });
    const cases = [
      [3, { targetId: 7, actorIds: [3] }],
      [0, { targetId: 7, actorIds: null }],
      ['3', { targetId: 7, actorIds: null }],
    ];
    for (const [actor, args] of cases) {
      await shell.clearCalls();
      const reply = await page.evaluate((a) => window.dpsData.getBattleDetail(a), actor);
      assert.equal(reply, '{"skills":[]}');
      assert.deepEqual((await shell.calls('get_skill_details')).map((c) => c.args), [args], String(actor));
    }
  });
});

test('getTargetDetails sends numbers and logs a failure', async () => {
  await withPage(env, { rejections: { get_skill_details: 'no such target' } }, async ({ page, shell, consoleLines }) => {
    const reply = await page.evaluate(() => window.dpsData.getTargetDetails('12', '[1, "2"]'));
    assert.equal(reply, null);
    assert.deepEqual((await shell.calls('get_skill_details')).map((c) => c.args), [{ targetId: 12, actorIds: [1, 2] }]);
    assert.ok(consoleLines.some((l) => l.text.startsWith('[Korvane] getTargetDetails error:')));
    await page.evaluate(() => window.dpsData.getTargetDetails(12, ''));
    await page.evaluate(() => window.dpsData.getTargetDetails(12, '{"a":1}'));
    assert.deepEqual((await shell.calls('get_skill_details')).slice(1).map((c) => c.args.actorIds), [null, null]);
  });
});

test('a rejected command leaves each caller its default', async () => {
  const names = [
    'list_monitors',
    'take_pending_details_request',
    'overlay_lock_supported',
    'share_status',
    'load_fight',
    'choose_screenshot_folder',
    'capture_screenshot',
    'read_cached_icon',
    'get_fight_history',
  ];
  const rejections = Object.fromEntries(names.map((n) => [n, 'refused']));
  await withPage(env, { rejections }, async ({ page }) => {
    const seen = await page.evaluate(async () => {
      const b = window.javaBridge;
      return {
        monitors: await b.listMonitors(),
        pending: await b.takePendingDetailsRequest(),
        lock: await b.overlayLockSupported(),
        share: await b.shareStatus(),
        fight: await b.getFightDetails('x'),
        folder: await b.chooseScreenshotFolder(null),
        shot: await b.captureScreenshot({ x: 0, y: 0, width: 10, height: 10 }),
        clipboard: await b.captureScreenshotToClipboard(0, 0, 10, 10, 1),
        icon: await b.readCachedIcon('a.png'),
        refreshed: await b.refreshFightHistory(),
      };
    });
    assert.deepEqual(seen, {
      monitors: [],
      pending: null,
      lock: false,
      share: {},
      fight: null,
      folder: null,
      shot: { clipboard: false, file: null },
      clipboard: false,
      icon: null,
      refreshed: false,
    });
  });
});

test('callers that wait for the result get the rejection text', async () => {
  const names = ['send_logs_to_dev', 'preview_share', 'upload_fight', 'account_status', 'account_begin_link', 'request_details_view'];
  await withPage(env, { rejections: Object.fromEntries(names.map((n) => [n, 'refused: ' + n])) }, async ({ page }) => {
    const seen = await page.evaluate(async () => {
      const b = window.javaBridge;
      const calls = {
        send_logs_to_dev: () => b.sendLogsToDev(),
        preview_share: () => b.previewShare('f'),
        upload_fight: () => b.uploadFight('f'),
        account_status: () => b.accountStatus(),
        account_begin_link: () => b.accountBeginLink(),
        request_details_view: () => b.requestDetailsView({ kind: 'history' }),
      };
      const out = {};
      for (const [name, call] of Object.entries(calls)) {
        try {
          await call();
          out[name] = 'resolved';
        } catch (err) {
          out[name] = err;
        }
      }
      return out;
    });
    assert.deepEqual(seen, Object.fromEntries(names.map((n) => [n, 'refused: ' + n])));
  });
});

test('command arguments as the back end reads them', async () => {
  await withPage(env, {}, async ({ page, shell }) => {
    await shell.clearCalls();
    await page.evaluate(() => {
      const b = window.javaBridge;
      b.openDetailsWindow('two');
      b.openDetailsWindow(1);
      b.setCharacterName('Alice', 'yes');
      b.requestDetailsView();
      b.toolWindowReady('history');
      b.setManualDevice(null);
      b.setAutoHideMeter(false);
      b.captureScreenshot({ x: 1, y: 2, width: 3, height: 4, scale: 2, includeMeter: 1, saveFile: true, folder: '/tmp/shots', filename: 'a.png' });
      b.writeCachedIcon('', 'abc');
      b.writeCachedIcon('k.png', 'abc');
      b.deleteFight('f1');
    });
    await settle(page);
    const calls = (await shell.calls()).filter((c) => !['get_aion2_window_title', 'get_capture_status', 'get_fight_history'].includes(c.name));
    assert.deepEqual(calls, [
      { name: 'open_details_window', args: { monitorIndex: 0 } },
      { name: 'open_details_window', args: { monitorIndex: 1 } },
      { name: 'set_character_name', args: { name: 'Alice', manual: true } },
      { name: 'request_details_view', args: { payload: {} } },
      { name: 'tool_window_ready', args: { label: 'history' } },
      { name: 'set_manual_device', args: { device: '' } },
      { name: 'update_settings', args: { key: 'dpsMeter.autoHideMeter', value: 'false' } },
      {
        name: 'capture_screenshot',
        args: { x: 1, y: 2, width: 3, height: 4, scale: 2, includeMeter: true, saveFile: true, folder: '/tmp/shots', filename: 'a.png' },
      },
      { name: 'write_cached_icon', args: { key: 'k.png', data: 'abc' } },
      { name: 'delete_fight', args: { id: 'f1' } },
    ]);
    assert.equal(await page.evaluate(() => window.javaBridge.readCachedIcon('k.png')), 'abc');
  });
});

test('the page objects carry every method the views call', async () => {
  await withPage(env, {}, async ({ page }) => {
    const methods = await page.evaluate(() => ({
      dpsData: Object.keys(window.dpsData).sort(),
      javaBridge: Object.keys(window.javaBridge).filter((k) => typeof window.javaBridge[k] === 'function').length,
    }));
    assert.deepEqual(methods.dpsData, ['getBattleDetail', 'getDetailsContext', 'getDpsData', 'getTargetDetails', 'getVersion']);
    assert.equal(methods.javaBridge, 74);
    const constants = await page.evaluate(() => [
      window.javaBridge.getLastParsedAtMs(),
      window.javaBridge.getParsingBacklog(),
      window.javaBridge.isRunningFromIde(),
      window.javaBridge.deleteFight('x'),
    ]);
    assert.deepEqual(constants, [0, 0, false, true]);
  });
});

test('"npcap-missing" puts why capture is off inside the meter, with no dialog, and the footer keeps saying it', async () => {
  await withPage(env, {}, async ({ page, shell }) => {
    const dialogs = [];
    page.on('dialog', (dialog) => {
      dialogs.push(dialog.type());
      dialog.accept();
    });
    const notice = {
      command: "sudo setcap cap_net_raw=p '/usr/bin/korvane_dps_meter'",
      message: 'Capture is off: this program may not capture packets. Allow it once with this command, then start the meter again:',
      reason: 'permission',
    };
    // The event carries nothing: why capture is off stands in the capture status.
    await shell.reply('get_capture_status', { captureOff: notice, locked: false, port: null });
    await shell.emit('npcap-missing', null);
    await waitFor(page, () => !!document.querySelector('.meter .captureNotice'));
    const shown = () =>
      page.evaluate(() => {
        const line = document.querySelector('.meter .captureNotice');
        return {
          inMeter: !!line,
          text: line ? line.firstChild.textContent : null,
          command: line && line.querySelector('code') ? line.querySelector('code').textContent : null,
          noDrag: line ? line.hasAttribute('data-no-drag') : false,
          status: document.querySelector('.analysisStatus').textContent,
        };
      });
    assert.deepEqual(await shown(), { inMeter: true, text: notice.message, command: notice.command, noDrag: true, status: 'Capture off' });
    // The status poll and a game that comes and goes do not take it away.
    await page.evaluate(() => window._dpsApp.updateConnectionStatusUi());
    assert.equal((await shown()).status, 'Capture off');
    assert.deepEqual(dialogs, []);
    assert.deepEqual(await shell.opened(), []);
  });
});

test('the setcap command breaks only at a blank or after a slash, scrolls a name wider than the meter, and a click selects it whole without moving the window, kept when told again', async () => {
  const message = 'Capture is off: this program may not capture packets. Allow it once with this command, then start the meter again:';
  const longName = 'x'.repeat(90);
  const cases = [
    { name: 'a deep path', path: '/home/player/games/korvane-dps-meter-1.2.3/build/release/src/korvane_dps_meter', scrolls: false },
    { name: 'a name wider than the meter', path: '/opt/' + longName + '/korvane_dps_meter', scrolls: true },
  ];
  for (const c of cases) {
    const notice = { command: "sudo setcap cap_net_raw,cap_net_admin=eip '" + c.path + "'", message, reason: 'permission' };
    await withPage(env, { replies: { get_capture_status: { captureOff: notice, locked: false, port: null } } }, async ({ page, shell }) => {
      await shell.emit('npcap-missing', null);
      await waitFor(page, () => !!document.querySelector('.meter .captureNoticeCommand'));
      const laidOut = await page.evaluate(() => {
        const code = document.querySelector('.captureNoticeCommand');
        // Every character of the text with the top of the line it is drawn on.
        const chars = [];
        const walker = document.createTreeWalker(code, NodeFilter.SHOW_TEXT);
        for (let node = walker.nextNode(); node; node = walker.nextNode()) {
          for (let i = 0; i < node.data.length; i++) {
            const range = document.createRange();
            range.setStart(node, i);
            range.setEnd(node, i + 1);
            chars.push([node.data[i], Math.round(range.getBoundingClientRect().top)]);
          }
        }
        const breaks = [];
        for (let i = 1; i < chars.length; i++) if (chars[i][1] > chars[i - 1][1]) breaks.push(chars[i - 1][0]);
        return {
          text: code.textContent,
          breaks,
          scrolls: code.scrollWidth > code.clientWidth,
          meterWidth: document.querySelector('.meter').getBoundingClientRect().width,
        };
      });
      assert.equal(laidOut.text, notice.command, c.name);
      assert.ok(laidOut.breaks.length > 0, c.name + ': the command takes more than one line');
      // A line ends after a blank or a slash, never inside a name.
      for (const last of laidOut.breaks) assert.ok(last === ' ' || last === '/', c.name + ' breaks after ' + JSON.stringify(last));
      assert.equal(laidOut.scrolls, c.scrolls, c.name);
      assert.equal(laidOut.meterWidth, 380, c.name);
      // The press is the page's, not a move of the window.
      await shell.clearCalls();
      await click(page, '.captureNoticeCommand');
      assert.equal(await page.evaluate(() => window.getSelection().toString()), notice.command, c.name);
      assert.deepEqual(await shell.calls('start_drag'), [], c.name);
      // The same notice again (the event after the capture status) keeps the selection.
      await shell.clearCalls();
      await shell.emit('npcap-missing', null);
      await shell.waitForCalls('get_capture_status');
      await settle(page);
      assert.equal(await page.evaluate(() => window.getSelection().toString()), notice.command, c.name + ', told again');
    });
  }
});

test('a page that loads after the notice learns it from the capture status; tool windows leave it to the meter', async () => {
  const captureOff = { command: null, message: 'Capture is off: the packet-capture library libpcap is not installed (Debian package libpcap0.8).', reason: 'library' };
  const cases = [
    { query: '', notice: captureOff.message },
    { query: '?view=settings', notice: null },
    { query: '?view=details', notice: null },
    { query: '?view=history', notice: null },
  ];
  for (const c of cases) {
    await withPage(env, { query: c.query, replies: { get_capture_status: { captureOff, locked: false, port: null } } }, async ({ page, shell }) => {
      await shell.waitForCalls('get_capture_status');
      await shell.emit('npcap-missing', null);
      await shell.waitForCalls('get_capture_status', 2);
      if (c.notice) await waitFor(page, () => !!document.querySelector('.captureNotice'));
      else await settle(page);
      const text = await page.evaluate(() => {
        const line = document.querySelector('.captureNotice');
        return line ? line.textContent : null;
      });
      assert.equal(text, c.notice, c.query || 'main');
    });
  }
});

test('without the shell there is no bridge and no view; the page starts after its wait', async () => {
  await withPage(env, { shell: false, clock: 'paused', wait: false }, async ({ page }) => {
    const before = await page.evaluate(() => [typeof window.javaBridge, typeof window.dpsData, typeof window.KV_VIEW, window.dpsApp.started]);
    assert.deepEqual(before, ['undefined', 'undefined', 'undefined', false]);
    await page.clock.runFor(9000);
    assert.equal(await page.evaluate(() => window.dpsApp.startup), null);
    await page.clock.runFor(1000);
    await waitFor(page, () => window.dpsApp.started === true);
    assert.equal(await page.evaluate(() => window.dpsApp.safeGetSetting('dpsMeter.theme')), null);
  });
});

test('events the page application handles reach its running instance', async () => {
  await withPage(env, {}, async ({ page, shell }) => {
    await page.evaluate(() => {
      window.__forwarded = [];
      const app = window._dpsApp;
      for (const method of ['refreshAccountPanel', '_onOverlayLockChanged', 'updatePing', 'clearMeterState']) {
        app[method] = (...args) => window.__forwarded.push([method, ...args]);
      }
    });
    const cases = [
      ['account-changed', { connected: false, error: 'denied' }, [['refreshAccountPanel', { connected: false, error: 'denied' }]]],
      ['settings-shown', null, [['refreshAccountPanel']]],
      ['overlay-lock-changed', true, [['_onOverlayLockChanged', true]]],
      ['ping-update', 87, [['updatePing', 87]]],
      ['combat-reset', null, [['clearMeterState']]],
      ['dps-update', { targetId: 1 }, []],
    ];
    for (const [name, payload, forwarded] of cases) {
      await page.evaluate(() => {
        window.__forwarded.length = 0;
      });
      await shell.emit(name, payload);
      assert.deepEqual(await page.evaluate(() => window.__forwarded), forwarded, name);
    }
    // The reset after the back end's own: nothing is sent back.
    assert.deepEqual(await shell.calls('reset_combat'), []);
  });
});

test('the cached account status comes wrapped, or null before any check', async () => {
  const cases = [
    [null, null],
    [{ displayName: 'Alice', supporter: true }, { who: { displayName: 'Alice', supporter: true } }],
  ];
  for (const [reply, expected] of cases) {
    await withPage(env, { replies: { account_status_cached: reply } }, async ({ page }) => {
      assert.deepEqual(await page.evaluate(() => window.javaBridge.accountStatusCached()), expected);
    });
  }
});
