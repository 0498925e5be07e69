// The account group of the settings window over the fake shell: the signed-out and signed-in
// paintings, the device-code box, "account-changed" with its outcome, sign-out, the Discord
// group, the group's switches, and the group when no account service is known.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { pagesEnvironment, withPage } = require('./support/harness');
const { click } = require('./support/page_click');
const { waitFor } = require('./support/page_wait');
const { storageScript, settle } = require('./support/meter_page');
const { loadModule } = require('./support/modules');

const env = pagesEnvironment(before, after);

const GRANT = { userCode: 'KQ7P-M2XD', verificationUri: 'https://127.0.0.1/device', verificationUriComplete: 'https://127.0.0.1/device?c=1', expiresIn: 600 };

function panel(page) {
  return page.evaluate(() => {
    const q = (s) => document.querySelector('.accountGroup ' + s);
    return {
      state: q('.accountState').textContent,
      connect: { hidden: q('.accountConnectBtn').hidden, disabled: q('.accountConnectBtn').disabled },
      signOut: q('.accountSignOutBtn').hidden ? 'hidden' : 'shown',
      code: q('.accountCodeBox').hidden ? null : q('.accountCode').textContent,
    };
  });
}

const waitForState = (page, text) => waitFor(page, (t) => document.querySelector('.accountState').textContent === t, text);

const settingsWindow = (options = {}) => ({ label: 'settings', ...options });

test('account states as the status check answers', async () => {
  const signedOut = { state: 'Not signed in', connect: { hidden: false, disabled: false }, signOut: 'hidden', code: null };
  const signedIn = (state) => ({ state, connect: { hidden: true, disabled: false }, signOut: 'shown', code: null });
  const cases = [
    { name: 'no account', status: null, expect: signedOut },
    { name: 'refused check', rejection: 'offline', expect: signedOut },
    { name: 'signed in', status: { displayName: 'Mira', supporter: false, scopes: [] }, expect: signedIn('Signed in as Mira') },
    { name: 'supporter', status: { displayName: 'Mira', supporter: true }, expect: signedIn('Signed in as Mira · Supporter') },
    { name: 'snake-case name', status: { display_name: 'Tarn' }, expect: signedIn('Signed in as Tarn') },
    { name: 'no name', status: { supporter: false }, expect: signedIn('Signed in as ') },
  ];
  for (const c of cases) {
    const options = c.rejection ? { rejections: { account_status: c.rejection } } : { replies: { account_status: c.status } };
    await withPage(env, settingsWindow(options), async ({ page, shell }) => {
      await shell.waitForCalls('account_status');
      await settle(page);
      assert.deepEqual(await panel(page), c.expect, c.name);
    });
  }
});

test('the cached status is painted first, then the checked one', async () => {
  await withPage(env, settingsWindow({ replies: { account_status_cached: { displayName: 'Cached' } }, hold: ['account_status'] }), async ({ page, shell }) => {
    await shell.waitForHeld('account_status');
    await waitForState(page, 'Signed in as Cached');
    await shell.release('account_status', null);
    await waitForState(page, 'Not signed in');
    const names = (await shell.names()).filter((n) => n.startsWith('account_status'));
    assert.deepEqual(names.slice(0, 2), ['account_status_cached', 'account_status']);
  });
});

test('sign-in shows the code, keeps it while waiting, and paints the outcome of "account-changed"', async () => {
  await withPage(env, settingsWindow({ replies: { account_begin_link: GRANT, account_status: null } }), async ({ page, shell }) => {
    await shell.waitForCalls('account_status');
    await settle(page);
    await click(page, '.accountConnectBtn');
    await waitForState(page, 'Waiting for approval…');
    const waiting = { state: 'Waiting for approval…', connect: { hidden: false, disabled: true }, signOut: 'hidden', code: 'KQ7P-M2XD' };
    assert.deepEqual(await panel(page), waiting);
    assert.equal((await shell.calls('account_begin_link')).length, 1);

    // The settings window shown again while the sign-in waits: code and line stay.
    await shell.emit('settings-shown', null);
    await shell.waitForCalls('account_status', 2);
    await settle(page);
    assert.deepEqual(await panel(page), waiting);

    await shell.reply('account_status', { displayName: 'Mira', supporter: true });
    await shell.emit('account-changed', { connected: true });
    await waitForState(page, 'Signed in as Mira · Supporter');
    assert.deepEqual(await panel(page), { state: 'Signed in as Mira · Supporter', connect: { hidden: true, disabled: false }, signOut: 'shown', code: null });
  });
});

test('a failed sign-in shows its error and gives the button back', async () => {
  const cases = [
    { name: 'account-changed error', begin: { replies: { account_begin_link: GRANT } }, event: { connected: false, error: 'The code expired.' }, state: 'Sign-in failed: The code expired.' },
    { name: 'refused start', begin: { rejections: { account_begin_link: 'Account service is not set in this build' } }, state: 'Sign-in failed: Account service is not set in this build' },
  ];
  for (const c of cases) {
    const options = settingsWindow({ ...c.begin, replies: { account_status: null, ...(c.begin.replies || {}) } });
    await withPage(env, options, async ({ page, shell }) => {
      await shell.waitForCalls('account_status');
      await settle(page);
      await click(page, '.accountConnectBtn');
      if (c.event) {
        await waitForState(page, 'Waiting for approval…');
        await shell.emit('account-changed', c.event);
      }
      await waitForState(page, c.state);
      assert.deepEqual(await panel(page), { state: c.state, connect: { hidden: false, disabled: false }, signOut: 'hidden', code: null }, c.name);
    });
  }
});

test('sign-out tells the back end and paints the checked status again', async () => {
  await withPage(env, settingsWindow({ replies: { account_status: { displayName: 'Mira' } } }), async ({ page, shell }) => {
    await waitForState(page, 'Signed in as Mira');
    await shell.reply('account_status', null);
    await click(page, '.accountSignOutBtn');
    await waitForState(page, 'Not signed in');
    const names = await shell.names();
    const at = names.indexOf('account_sign_out');
    assert.ok(at >= 0);
    assert.ok(names.slice(at + 1).includes('account_status'), 'the status is checked after signing out');
    assert.equal((await panel(page)).signOut, 'hidden');
  });
});

test('the Discord group shows only when the activity is available', async () => {
  const cases = [
    { name: 'available', options: { replies: { discord_activity_available: true } }, hidden: false },
    { name: 'not available', options: { replies: { discord_activity_available: false } }, hidden: true },
    { name: 'no answer', options: {}, hidden: true },
    { name: 'refused', options: { rejections: { discord_activity_available: 'no' } }, hidden: true },
  ];
  for (const c of cases) {
    await withPage(env, settingsWindow(c.options), async ({ page, shell }) => {
      await shell.waitForCalls('discord_activity_available');
      await settle(page);
      assert.equal(await page.evaluate(() => document.querySelector('.discordActivityGroup').hidden), c.hidden, c.name);
    });
  }
});

test('the group switches read and write their settings', async () => {
  const cases = [
    { box: '.autoUploadCheckbox', key: 'dpsMeter.autoUpload', unset: false },
    { box: '.discordActivityCheckbox', key: 'dpsMeter.discordActivity', unset: false },
    { box: '.showSupporterColorsCheckbox', key: 'dpsMeter.showSupporterColors', unset: true },
  ];
  // Nothing stored: each switch at its default.
  await withPage(env, settingsWindow({ replies: { discord_activity_available: true } }), async ({ page, shell }) => {
    for (const c of cases) {
      assert.equal(await page.isChecked(c.box), c.unset, c.key);
      await click(page, c.box);
      await shell.waitForCalls('update_settings');
      const sent = (await shell.calls('update_settings')).map((x) => x.args);
      assert.deepEqual(sent[sent.length - 1], { key: c.key, value: c.unset ? 'false' : 'true' }, c.key);
      assert.equal(await page.evaluate((k) => localStorage.getItem(k), c.key), c.unset ? 'false' : 'true', c.key);
    }
  });
  // Stored values: on only for exactly "true", off only for exactly "false".
  const stored = { 'dpsMeter.autoUpload': 'yes', 'dpsMeter.discordActivity': 'true', 'dpsMeter.showSupporterColors': 'no' };
  await withPage(env, settingsWindow({ initScripts: [storageScript(stored)], replies: { discord_activity_available: true } }), async ({ page }) => {
    assert.deepEqual(await Promise.all(cases.map((c) => page.isChecked(c.box))), [false, true, true]);
  });
});

test('the group reads like the other sections, its switches take the theme\'s accent, and a long failure moves nothing', async () => {
  await withPage(env, settingsWindow({ replies: { account_status: null } }), async ({ page, shell }) => {
    await shell.waitForCalls('account_status');
    await settle(page);
    const look = () =>
      page.evaluate(() => {
        const style = (selector, prop) => getComputedStyle(document.querySelector(selector))[prop];
        return {
          title: [style('.accountGroupTitle', 'fontSize'), style('.settingsSectionTitle', 'fontSize')],
          text: [style('.accountState', 'fontSize'), style('.accountSwitch span', 'fontSize'), style('.settingsCheck span', 'fontSize')],
          button: [style('.accountConnectBtn', 'fontSize'), style('.accountConnectBtn', 'height'), style('.resetDetectionBtn', 'fontSize'), style('.resetDetectionBtn', 'height')],
          accent: [style('.autoUploadCheckbox', 'accentColor'), style('.showPingCheckbox', 'accentColor')],
        };
      });
    for (const theme of ['aion2', 'ember']) {
      await page.evaluate((id) => window.dpsApp.applyTheme(id), theme);
      const seen = await look();
      const same = (pair) => pair.every((v) => v === pair[0]);
      assert.ok(same(seen.title) && same(seen.text) && seen.button[0] === seen.button[2] && seen.button[1] === seen.button[3], theme + ' ' + JSON.stringify(seen));
      assert.ok(same(seen.accent) && seen.accent[0] !== 'auto', theme + ' ' + JSON.stringify(seen.accent));
    }
    const spot = () => page.$eval('.autoUploadCheckbox', (el) => Math.round(el.getBoundingClientRect().top));
    const before = await spot();
    const error = 'could not reach the account service: no address is set for the account service (KORVANE_API, or the build\'s account service origin)';
    await shell.emit('account-changed', { connected: false, error });
    await waitForState(page, 'Sign-in failed: ' + error);
    assert.equal(await spot(), before);
    assert.equal(await page.$eval('.accountState', (el) => el.title), 'Sign-in failed: ' + error);
  });
});

test('with no account service the group says so in a sentence, why in its tooltip, and its service controls are disabled and look it in every theme', async () => {
  const { THEMES } = loadModule('src/meter/look.js');
  const reason = "no address is set for the account service (KORVANE_API, or the build's account service origin)";
  const sentence = 'Sign-in is off: no account service is set up for this meter.';
  const status = { captureOff: null, device: '', hotkeysRefused: [], ip: '127.0.0.1', localPlayerId: null, locked: false, port: null };
  const controls = (page) =>
    page.evaluate(() => {
      const q = (s) => document.querySelector('.accountGroup ' + s);
      // What the user sees of a control: how opaque it is drawn, through its ancestors too.
      const opacity = (el) => {
        let seen = 1;
        for (let node = el; node; node = node.parentElement) seen *= Number(getComputedStyle(node).opacity);
        return Math.round(seen * 100) / 100;
      };
      const look = (el) => ({ disabled: el.disabled, opacity: opacity(el), cursor: getComputedStyle(el).cursor });
      return {
        state: [q('.accountState').textContent, q('.accountState').title],
        connect: look(q('.accountConnectBtn')),
        autoUpload: { ...look(q('.autoUploadCheckbox')), label: opacity(q('.autoUploadCheckbox').closest('label').querySelector('span')), cursor: getComputedStyle(q('.autoUploadCheckbox').closest('label')).cursor },
        supporters: q('.showSupporterColorsCheckbox').disabled,
        discord: q('.discordActivityCheckbox').disabled,
      };
    });
  const options = settingsWindow({ replies: { get_capture_status: { ...status, accountServiceMissing: reason }, account_status: null, discord_activity_available: true } });
  await withPage(env, options, async ({ page, shell }) => {
    await shell.waitForCalls('account_status');
    await waitForState(page, sentence);
    await settle(page);
    // The sentence is shown whole: nothing of it is cut off.
    assert.equal(await page.$eval('.accountState', (el) => el.scrollWidth <= el.clientWidth && el.scrollHeight <= el.clientHeight), true);
    for (const theme of THEMES) {
      await page.evaluate((id) => window.dpsApp.applyTheme(id), theme);
      const seen = await controls(page);
      assert.deepEqual(seen.state, [sentence, reason], theme);
      assert.equal(seen.connect.disabled, true, theme);
      assert.ok(seen.connect.opacity <= 0.5 && seen.connect.cursor === 'default', theme + ' ' + JSON.stringify(seen.connect));
      assert.equal(seen.autoUpload.disabled, true, theme);
      assert.ok(seen.autoUpload.label <= 0.5 && seen.autoUpload.cursor === 'default', theme + ' ' + JSON.stringify(seen.autoUpload));
      // The Discord activity goes through the Discord app and the supporter roster through the
      // content server: neither needs the account service.
      assert.deepEqual([seen.supporters, seen.discord], [false, false], theme);
    }
    // A click where the pointer is reaches nothing.
    await shell.clearCalls();
    for (const selector of ['.accountConnectBtn', '.autoUploadCheckbox + span']) {
      const box = await page.$eval('.accountGroup ' + selector, (el) => {
        const r = el.getBoundingClientRect();
        return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
      });
      await page.mouse.click(box.x, box.y);
    }
    await settle(page);
    assert.deepEqual(await shell.calls('account_begin_link'), []);
    assert.deepEqual(await shell.calls('update_settings'), []);
    assert.equal(await page.isChecked('.autoUploadCheckbox'), false);
    assert.equal((await controls(page)).state[0], sentence);
  });
  // With a service known, the same status leaves every control in reach.
  await withPage(env, settingsWindow({ replies: { get_capture_status: { ...status, accountServiceMissing: null }, account_status: null } }), async ({ page, shell }) => {
    await shell.waitForCalls('account_status');
    await waitForState(page, 'Not signed in');
    await settle(page);
    const seen = await controls(page);
    assert.deepEqual([seen.connect.disabled, seen.autoUpload.disabled, seen.connect.opacity, seen.autoUpload.label], [false, false, 1, 1]);
  });
});

test('without a Discord application in the build the switch is off and disabled, and says why beside it', async () => {
  const reason = 'this build has no Discord application id (the build setting KV_DISCORD_APPLICATION_ID is empty), so it shows no Discord activity';
  const status = { captureOff: null, device: '', hotkeysRefused: [], ip: '127.0.0.1', localPlayerId: null, locked: false, port: null, accountServiceMissing: null };
  const seen = (page) =>
    page.evaluate(() => {
      const q = (s) => document.querySelector('.accountGroup ' + s);
      const note = q('.discordActivityNote');
      return {
        box: [q('.discordActivityCheckbox').checked, q('.discordActivityCheckbox').disabled],
        note: note.hidden ? null : [note.textContent, note.title],
        tooltip: q('.discordActivitySwitch').title,
      };
    });
  const cases = [
    {
      name: 'no application',
      missing: reason,
      expected: { box: [false, true], note: ['Not available: this build has no Discord application id.', reason], tooltip: reason },
    },
    {
      name: 'an application',
      missing: null,
      expected: {
        box: [true, false],
        note: null,
        tooltip: "While AION2 is open, your Discord status shows your character's name, class, level and server, and the boss you are fighting. It goes through the Discord app on this computer; no account is needed.",
      },
    },
  ];
  for (const c of cases) {
    // Stored on: the switch still shows off while no activity can be shown.
    const options = settingsWindow({
      initScripts: [storageScript({ 'dpsMeter.discordActivity': 'true' })],
      replies: { get_capture_status: { ...status, discordActivityMissing: c.missing }, account_status: null, discord_activity_available: true },
    });
    await withPage(env, options, async ({ page, shell }) => {
      await shell.waitForCalls('account_status');
      await waitFor(page, () => !document.querySelector('.discordActivityGroup').hidden);
      await waitFor(page, (missing) => document.querySelector('.discordActivityCheckbox').disabled === (missing !== null), c.missing);
      assert.deepEqual(await seen(page), c.expected, c.name);
      if (c.missing === null) return;
      // A click reaches nothing, and nothing is stored.
      await shell.clearCalls();
      const box = await page.$eval('.discordActivitySwitch span', (el) => {
        const r = el.getBoundingClientRect();
        return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
      });
      await page.mouse.click(box.x, box.y);
      await settle(page);
      assert.deepEqual(await shell.calls('update_settings'), []);
      assert.deepEqual((await seen(page)).box, [false, true]);
    });
  }
});
