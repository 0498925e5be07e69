// The support dialog over the fake shell: nothing to show without targets from the build,
// the primary kind and titles by language, pages opened, addresses copied, QR pictures only
// for kinds the build ships, and the ways to close it.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { pagesEnvironment, withPage } = require('./support/harness');
const { storageScript, settle } = require('./support/meter_page');
const { CLIPBOARD_SCRIPT } = require('./support/history_page');

const env = pagesEnvironment(before, after);

const TARGETS = {
  afdianUrl: 'https://127.0.0.1/afdian/author',
  kofiUrl: 'https://127.0.0.1/kofi/author',
  paypalUrl: 'https://127.0.0.1/paypal/author',
  btcAddress: 'bc1qexampleaddress0000',
  ethAddress: '',
  usdcAddress: '0xexampleusdc',
  qrKinds: ['kofi', 'wechat'],
};

const buildConfig = (support) => ({ npcapDownloadUrl: '', webFontSheets: [], releaseServerOrigin: '', support });

function dialogPage(support, { language, initScripts = [] } = {}) {
  const storage = language ? { 'dpsMeter.language': language } : {};
  return {
    label: 'settings',
    buildSettings: buildConfig(support),
    initScripts: [storageScript(storage), CLIPBOARD_SCRIPT, ...initScripts],
  };
}

function dialog(page) {
  return page.evaluate(() => {
    const modal = document.getElementById('supportModal');
    const image = modal.querySelector('.supportQrImage');
    const primary = modal.querySelector('.supportPrimaryButton');
    return {
      open: modal.classList.contains('isOpen'),
      ariaHidden: modal.getAttribute('aria-hidden'),
      title: (modal.querySelector('#supportModalTitle') || {}).textContent,
      qr: image && !image.hidden ? new URL(image.src).pathname : null,
      nothing: !modal.querySelector('.supportNothing').hidden,
      primary: primary && !primary.hidden ? [primary.dataset.support, primary.textContent, primary.getAttribute('aria-label')] : null,
      buttons: [...modal.querySelectorAll('.supportIconButton')].filter((b) => !b.hidden).map((b) => b.dataset.support),
      active: [...modal.querySelectorAll('.supportIconButton.active')].map((b) => b.dataset.support),
      status: modal.querySelector('.supportCopyStatus').textContent,
    };
  });
}

const openDialog = (page) => page.evaluate(() => window.dpsApp.openSupportDialog());

test('without support targets the dialog says there is nothing to show', async () => {
  await withPage(env, dialogPage({}), async ({ page, blocked }) => {
    assert.equal(await openDialog(page), true);
    const shown = await dialog(page);
    assert.equal(shown.open, true);
    assert.equal(shown.ariaHidden, 'false');
    assert.equal(shown.nothing, true);
    assert.deepEqual(shown.buttons, []);
    assert.equal(shown.qr, null);
    assert.deepEqual(blocked, []);
  });
});

test('the primary kind, its QR picture and the title follow the language', async () => {
  const cases = [
    { language: 'en', primary: ['kofi', 'Ko-fi', 'Support on Ko-fi'], qr: '/assets/kofi.png', title: 'Support the author on Ko-fi' },
    { language: 'zh-Hans', primary: 'afdian', label: '爱发电', qr: null },
  ];
  for (const c of cases) {
    await withPage(env, dialogPage(TARGETS, { language: c.language }), async ({ page }) => {
      await openDialog(page);
      const shown = await dialog(page);
      if (Array.isArray(c.primary)) assert.deepEqual(shown.primary, c.primary, c.language);
      else assert.deepEqual(shown.primary.slice(0, 2), [c.primary, c.label], c.language);
      assert.equal(shown.qr, c.qr, c.language);
      if (c.title) assert.equal(shown.title, c.title, c.language);
      assert.equal(shown.nothing, false, c.language);
      // Only kinds with a target have a button.
      assert.deepEqual(shown.buttons.slice(1), ['wechat', 'paypal', 'btc', 'usdc'], c.language);
    });
  }
});

test('a button shows its QR picture, opens its page or copies its address', async () => {
  const cases = [
    { kind: 'kofi', selector: '.supportPrimaryButton', opened: [TARGETS.kofiUrl], qr: '/assets/kofi.png', title: 'Support the author on Ko-fi', active: ['kofi'] },
    { kind: 'wechat', opened: [], qr: '/assets/wechat.png', title: 'Support the author on WeChat', active: ['wechat'] },
    { kind: 'paypal', opened: [TARGETS.paypalUrl], copied: [] },
    { kind: 'btc', opened: [], copied: [TARGETS.btcAddress], status: 'Copied BTC address' },
    { kind: 'usdc', opened: [], copied: [TARGETS.usdcAddress], status: 'Copied USDC address' },
  ];
  for (const c of cases) {
    await withPage(env, dialogPage(TARGETS), async ({ page, shell }) => {
      await openDialog(page);
      await page.click(c.selector || `.supportIconButton[data-support="${c.kind}"]`);
      await settle(page);
      const shown = await dialog(page);
      assert.deepEqual((await shell.calls('open_url')).map((x) => x.args.url), c.opened, c.kind);
      if (c.qr) {
        assert.equal(shown.qr, c.qr, c.kind);
        assert.equal(shown.title, c.title, c.kind);
        assert.deepEqual(shown.active, c.active, c.kind);
      }
      if (c.copied) assert.deepEqual(await page.evaluate(() => window.__copied), c.copied, c.kind);
      assert.equal(shown.status, c.status || '', c.kind);
    });
  }
});

test('the dialog closes on its button, the backdrop and Escape, and Escape leaves the window open', async () => {
  for (const how of ['button', 'backdrop', 'escape', 'card']) {
    await withPage(env, dialogPage(TARGETS), async ({ page, shell }) => {
      await openDialog(page);
      if (how === 'button') await page.click('.supportClose');
      if (how === 'backdrop') await page.mouse.click(3, 3);
      if (how === 'escape') await page.keyboard.press('Escape');
      if (how === 'card') await page.click('#supportModalTitle');
      const shown = await dialog(page);
      assert.equal(shown.open, how === 'card', how);
      assert.equal(shown.ariaHidden, how === 'card' ? 'false' : 'true', how);
      if (how === 'escape') assert.equal((await shell.calls('close_settings_window')).length, 0);
      // Opening again clears the copy status.
      await page.evaluate(() => {
        document.querySelector('.supportCopyStatus').textContent = 'old';
      });
      await openDialog(page);
      assert.equal((await dialog(page)).status, '', how);
    });
  }
});

test('a support button of the page opens the dialog', async () => {
  const addButton = `document.addEventListener('DOMContentLoaded', () => {
    const b = document.createElement('button');
    b.className = 'supportBtn';
    b.textContent = 'Support Me';
    document.querySelector('.settingsFooter').appendChild(b);
  });`;
  await withPage(env, dialogPage(TARGETS, { initScripts: [addButton] }), async ({ page }) => {
    await page.click('.supportBtn');
    assert.equal((await dialog(page)).open, true);
  });
});
