// The overlay's window behaviour, as the calls it sends: sizing to the content, a panel and
// the tooltip, moving through the system, the resize handle, the click-through lock, the
// suspend button, and the screenshots with their flash.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { pagesEnvironment, withPage } = require('./support/harness');
const { click } = require('./support/page_click');
const { waitFor } = require('./support/page_wait');
const { SNAPSHOT_HANDLERS, storageScript, push, snapshot, settle } = require('./support/meter_page');

const env = pagesEnvironment(before, after);

// Screen geometry as the page is told it.
function screenScript({ availLeft = 0, availWidth, availTop = 0, availHeight = 1080, screenX = 0, screenY = 0, dpr = 1 }) {
  return `(() => {
    const define = (object, name, value) => Object.defineProperty(object, name, { configurable: true, get: () => value });
    define(window.screen, 'availLeft', ${availLeft});
    define(window.screen, 'availWidth', ${availWidth});
    define(window.screen, 'availTop', ${availTop});
    define(window.screen, 'availHeight', ${availHeight});
    define(window, 'screenX', ${screenX});
    define(window, 'screenY', ${screenY});
    define(window, 'devicePixelRatio', ${dpr});
  })();`;
}

const lastResize = async (shell) => {
  const calls = await shell.calls('resize_window');
  return calls.length ? calls[calls.length - 1].args : null;
};

// Runs the page's clock past the 500 ms sizing poll and answers the last size sent. Pages
// that call it open with `clock: true`.
async function sized(page, shell) {
  await page.clock.runFor(550);
  return lastResize(shell);
}

test('the window takes the meter\'s size, 1540 × at least 820 with a panel, and the size again at another pixel ratio', async () => {
  await withPage(env, { clock: true, initScripts: [screenScript({ availWidth: 1920, screenX: 100 })] }, async ({ page, shell }) => {
    const meter = await page.evaluate(() => {
      const el = document.querySelector('.meter');
      const rect = el.getBoundingClientRect();
      return [Math.ceil(rect.width) + 16, Math.ceil(Math.max(rect.height, el.scrollHeight)) + 10];
    });
    assert.equal(meter[0], 396);
    assert.deepEqual(await sized(page, shell), { width: meter[0], height: meter[1], scale: 1 });

    await shell.clearCalls();
    await page.evaluate(() => document.querySelector('.settingsPanel').classList.add('isOpen'));
    await settle(page);
    // The class observer sizes at once, before any poll: the panel's width, and its height
    // unless the meter with the panel open is taller.
    const open = await page.evaluate(() => {
      const el = document.querySelector('.meter');
      return Math.ceil(Math.max(el.getBoundingClientRect().height, el.scrollHeight)) + 10;
    });
    assert.deepEqual(await lastResize(shell), { width: 1540, height: Math.max(820, open), scale: 1 });
    await page.evaluate(() => document.querySelector('.settingsPanel').classList.remove('isOpen'));
    await settle(page);
    assert.deepEqual(await lastResize(shell), { width: meter[0], height: meter[1], scale: 1 });

    // Nothing new to send: the key is unchanged.
    await shell.clearCalls();
    assert.equal(await sized(page, shell), null);
    await page.evaluate(() => Object.defineProperty(window, 'devicePixelRatio', { configurable: true, get: () => 1.25 }));
    assert.deepEqual(await sized(page, shell), { width: meter[0], height: meter[1], scale: 1.25 });
    // "force-resize" sends the same size again.
    await shell.clearCalls();
    await shell.emit('force-resize');
    assert.deepEqual(await lastResize(shell), { width: meter[0], height: meter[1], scale: 1.25 });
  });
});

test('with the tooltip shown the window widens to the screen edge, at most 800 beside the meter, never below the meter', async () => {
  // A widened meter puts the tooltip further right, and the room for it with it.
  const cases = [
    { space: 500, meterWidth: null, width: 500 },
    { space: 1000, meterWidth: null, width: 800 },
    { space: 300, meterWidth: null, width: 396 },
    { space: 1000, meterWidth: 884, width: 1000 },
    { space: 1600, meterWidth: 884, width: 1304 },
    { space: 800, meterWidth: 884, width: 900 },
  ];
  for (const c of cases) {
    const options = { clock: true, initScripts: [screenScript({ availLeft: 1000, availWidth: 1000, screenX: 2000 - c.space })] };
    await withPage(env, options, async ({ page, shell }) => {
      await page.evaluate((w) => {
        if (w) document.querySelector('.meter').style.width = w + 'px';
        const tip = document.querySelector('.hoverDetailsTooltip');
        tip.textContent = 'x';
        tip.classList.add('isVisible');
      }, c.meterWidth);
      await settle(page);
      const args = await sized(page, shell);
      assert.equal(args.width, c.width, JSON.stringify(c));
    });
  }
});

test('a press on the meter hands the move to the system; controls, rows and panels keep theirs', async () => {
  await withPage(env, {}, async ({ page, shell }) => {
    await push(page, shell, snapshot([[1, 'A', 10, 10]]));
    const press = (selector) =>
      page.evaluate((s) => {
        let reached = 0;
        const count = () => {
          reached += 1;
        };
        document.addEventListener('mousedown', count);
        const el = document.querySelector(s);
        el.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: 0 }));
        document.removeEventListener('mousedown', count);
        return reached;
      }, selector);
    const cases = [
      ['.bossName', 1, 0],
      ['.meterFooter', 1, 0],
      ['.tick', 1, 0],
      ['.list .item .name', 0, 1],
      ['.resetBtn', 0, 1],
      ['.historyBtn svg', 0, 1],
      ['.bossIcon', 0, 1],
      ['.targetModeBtn', 0, 1],
    ];
    for (const [selector, drags, reached] of cases) {
      await shell.clearCalls();
      const seen = await press(selector);
      await settle(page);
      assert.equal((await shell.calls('start_drag')).length, drags, selector);
      // A press that starts the move reaches no other handler.
      assert.equal(seen, reached, selector);
    }
    // The secondary button starts nothing.
    await shell.clearCalls();
    await page.evaluate(() => document.querySelector('.bossName').dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: 2 })));
    assert.deepEqual(await shell.calls('start_drag'), []);
  });
  // A tool window never moves the overlay.
  await withPage(env, { label: 'details' }, async ({ page, shell }) => {
    await shell.clearCalls();
    await page.evaluate(() => document.querySelector('.detailsPanel').dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: 0 })));
    await settle(page);
    assert.deepEqual(await shell.calls('start_drag'), []);
  });
});

test('the resize handle: room to grow, the 300 × 30 minimum, and the end of the drag', async () => {
  const options = { clock: true, initScripts: [screenScript({ availWidth: 1920, availHeight: 1080, screenX: 1000, screenY: 200 })] };
  await withPage(env, options, async ({ page, shell }) => {
    const start = await page.evaluate(() => {
      const rect = document.querySelector('.meter').getBoundingClientRect();
      return { width: rect.width, height: rect.height };
    });
    const mouse = (type, target, screenX, screenY, buttons) =>
      page.evaluate(
        ([t, sel, x, y, b]) => {
          const el = sel ? document.querySelector(sel) : window;
          el.dispatchEvent(new MouseEvent(t, { bubbles: true, cancelable: true, button: 0, buttons: b, screenX: x, screenY: y }));
        },
        [type, target, screenX, screenY, buttons],
      );
    const size = () => page.evaluate(() => [document.querySelector('.meter').style.width, document.querySelector('.meter').style.height, document.querySelector('.meter').style.minHeight]);

    await shell.clearCalls();
    await mouse('mousedown', '.resizeHandle', 500, 500, 1);
    assert.deepEqual(await lastResize(shell), { width: 920, height: 880, scale: 1 });
    // While grown, no sizing pass shrinks the window.
    await shell.clearCalls();
    await page.clock.runFor(550);
    assert.deepEqual(await shell.calls('resize_window'), []);

    const cases = [
      [500 + 100, 500 + 50, `${start.width + 100}px`, `${start.height + 50}px`],
      [500 - (start.width - 250), 500 - (start.height - 20), '300px', '30px'],
    ];
    for (const [x, y, width, height] of cases) {
      await mouse('mousemove', null, x, y, 1);
      assert.deepEqual((await size()).slice(0, 2), [width, height]);
    }
    // Released outside the window: the next move, with no button held, ends the drag.
    await mouse('mousemove', null, 900, 900, 0);
    assert.deepEqual(await size(), ['300px', '', '30px']);
    await mouse('mousemove', null, 950, 950, 1);
    assert.deepEqual(await size(), ['300px', '', '30px']);
    // The window shrinks back to the meter.
    await settle(page);
    const args = await lastResize(shell);
    assert.equal(args.width, 316);
  });
});

test('the click-through lock: restored at start when its button shows, never when hidden or unsupported', async () => {
  const cases = [
    { supported: true, stored: { 'dpsMeter.showLockBtn': 'true', 'dpsMeter.overlayLocked': 'true' }, button: true, locked: true },
    { supported: true, stored: { 'dpsMeter.showLockBtn': 'false', 'dpsMeter.overlayLocked': 'true' }, button: false, locked: false },
    { supported: true, stored: { 'dpsMeter.showLockBtn': 'true' }, button: true, locked: false },
    { supported: false, stored: { 'dpsMeter.showLockBtn': 'true', 'dpsMeter.overlayLocked': 'true' }, button: false, locked: false },
  ];
  const markup = `document.addEventListener('DOMContentLoaded', () => {
    const row = document.createElement('div');
    row.className = 'lockSetting';
    row.hidden = true;
    document.body.appendChild(row);
  });`;
  for (const c of cases) {
    const options = { replies: { overlay_lock_supported: c.supported }, initScripts: [markup, storageScript(c.stored)] };
    await withPage(env, options, async ({ page, shell }) => {
      await page.evaluate(async () => {
        await window.dpsApp.overlayLockReady;
        await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
      });
      const seen = await page.evaluate(() => ({
        button: !document.querySelector('.lockBtn').hidden,
        locked: document.body.classList.contains('overlayLocked'),
        settingRow: !document.querySelector('.lockSetting').hidden,
        icon: document.querySelector('.lockBtn [data-lucide]').getAttribute('data-lucide'),
      }));
      assert.deepEqual(seen, { button: c.button, locked: c.locked, settingRow: c.supported, icon: c.locked ? 'lock' : 'lock-open' }, JSON.stringify(c));
      assert.deepEqual(
        (await shell.calls('set_overlay_locked')).map((x) => x.args),
        c.locked ? [{ locked: true }] : [],
        JSON.stringify(c),
      );
      if (c.button) {
        const rect = (await shell.calls('set_lock_button_rect')).pop();
        assert.ok(rect && rect.args.width > 0 && rect.args.height > 0 && rect.args.scale === 1, JSON.stringify(c));
      }
    });
  }
});

test('the lock button and the lock hotkey switch the same state', async () => {
  const options = { replies: { overlay_lock_supported: true }, initScripts: [storageScript({ 'dpsMeter.showLockBtn': 'true' })] };
  await withPage(env, options, async ({ page, shell }) => {
    await waitFor(page, () => !document.querySelector('.lockBtn').hidden);
    await shell.clearCalls();
    await click(page, '.lockBtn');
    const state = () =>
      page.evaluate(() => [document.body.classList.contains('overlayLocked'), document.querySelector('.lockBtn').classList.contains('isLocked'), localStorage.getItem('dpsMeter.overlayLocked')]);
    assert.deepEqual(await state(), [true, true, 'true']);
    assert.deepEqual(
      (await shell.names()).filter((n) => n.startsWith('set_')),
      ['set_lock_button_rect', 'set_overlay_locked'],
    );
    // The hotkey: the back end has switched already, so nothing is sent back.
    await shell.clearCalls();
    await shell.emit('overlay-lock-changed', false);
    assert.deepEqual(await state(), [false, false, 'false']);
    assert.deepEqual(await shell.calls('set_overlay_locked'), []);
  });
});

test('the suspend button: shown when chosen, suspends and resumes, and hiding it resumes', async () => {
  const options = { clock: true, initScripts: [storageScript({ 'dpsMeter.showSuspendBtn': 'true' })] };
  await withPage(env, options, async ({ page, shell }) => {
    const read = () =>
      page.evaluate(() => {
        const b = document.querySelector('.suspendBtn');
        const line = document.querySelector('.analysisStatus');
        return {
          shown: !b.hidden,
          suspended: b.classList.contains('isSuspended'),
          icon: b.querySelector('[data-lucide]').getAttribute('data-lucide'),
          line: line.hidden || !document.querySelector('.battleTime').classList.contains('isVisible') ? null : line.textContent,
          wide: document.querySelector('.headerBtns').classList.contains('hasSuspendBtn'),
        };
      });
    assert.deepEqual(await read(), { shown: true, suspended: false, icon: 'power', line: 'AION2 not running', wide: true });
    await shell.clearCalls();
    await click(page, '.suspendBtn');
    await push(page, shell, snapshot([], { targetId: 0 }));
    // A suspended capture comes before every other message, the game's absence too.
    assert.deepEqual(await read(), { shown: true, suspended: true, icon: 'power-off', line: 'App suspended', wide: true });
    // With the game running and the port found, it still stands in the status line (once the
    // bridge's 3000 ms status poll has read the new replies).
    await shell.reply('get_aion2_window_title', 'AION2');
    await shell.reply('get_capture_status', { port: 5 });
    await page.clock.runFor(3100);
    await page.evaluate(() => {
      window.dpsApp.checkAion2WindowTitle();
      window.dpsApp.refreshConnectionInfo();
      window.dpsApp.fetchDps();
    });
    assert.equal((await read()).line, 'App suspended');
    assert.deepEqual(
      (await shell.calls('suspend_capture')).map((c) => c.args),
      [{ suspended: true }],
    );
    await page.evaluate(() => window.dpsApp.setShowSuspendBtn(false, { persist: true }));
    assert.deepEqual((await read()).shown, false);
    assert.deepEqual(
      (await shell.calls('suspend_capture')).map((c) => c.args),
      [{ suspended: true }, { suspended: false }],
    );
    assert.equal(await page.evaluate(() => localStorage.getItem('dpsMeter.showSuspendBtn')), 'false');
  });
});

test('every icon button of the meter names what it does in its tooltip', async () => {
  const options = { replies: { overlay_lock_supported: true }, initScripts: [storageScript({ 'dpsMeter.showLockBtn': 'true', 'dpsMeter.showSuspendBtn': 'true' })] };
  await withPage(env, options, async ({ page }) => {
    await waitFor(page, () => !document.querySelector('.lockBtn').hidden && !document.querySelector('.suspendBtn').hidden);
    const titles = await page.evaluate(() =>
      Object.fromEntries(['.bossIcon', '.lockBtn', '.suspendBtn', '.historyBtn', '.resetBtn', '.settingsBtn', '.collapseBtn'].map((s) => [s, document.querySelector(s).title])),
    );
    assert.deepEqual(titles, {
      '.bossIcon': 'Copy the meter to the clipboard',
      '.lockBtn': 'Lock: clicks go through to the game',
      '.suspendBtn': 'Suspend or resume capture',
      '.historyBtn': 'Battle History',
      '.resetBtn': 'Reset the meter',
      '.settingsBtn': 'Settings',
      '.collapseBtn': 'Reverse the sort order',
    });
  });
});

test('the meter screenshot goes to the clipboard, then flashes the meter and says where the picture went', async () => {
  const cases = [
    [{ clipboard: true, file: null }, true, 'Saved to clipboard'],
    [{ clipboard: false, file: null }, false, 'Screenshot failed'],
  ];
  for (const [reply, flash, note] of cases) {
    // The clock stands still: the flash (1000 ms) cannot end before it is read.
    await withPage(env, { clock: 'paused', replies: { capture_screenshot: reply } }, async ({ page, shell }) => {
      const rect = await page.evaluate(() => {
        const r = document.querySelector('.meter').getBoundingClientRect();
        return { x: r.left, y: r.top, width: r.width, height: r.height };
      });
      const noteShown = () =>
        page.evaluate(() => {
          const el = document.querySelector('.meterScreenshotNote');
          return el && getComputedStyle(el).display !== 'none' ? el.textContent : null;
        });
      // Nothing is on screen while the picture is taken.
      await shell.hold('capture_screenshot');
      await click(page, '.bossIcon');
      await shell.waitForHeld('capture_screenshot');
      assert.deepEqual([await noteShown(), await page.evaluate(() => document.querySelector('.meter').classList.contains('flash'))], [null, false]);
      await shell.release('capture_screenshot', reply);
      await page.clock.runFor(0);
      const calls = await shell.calls('capture_screenshot');
      assert.deepEqual(
        calls.map((c) => c.args),
        [{ ...rect, scale: 1, includeMeter: false, saveFile: false, folder: null, filename: null }],
      );
      assert.equal(await page.evaluate(() => document.querySelector('.meter').classList.contains('flash')), flash);
      assert.equal(await noteShown(), note);
      await page.clock.runFor(2000);
      assert.equal(await noteShown(), null, 'the note goes after 2 s');
    });
  }
});

test('the details screenshot: rectangles, options and the note', async () => {
  const markup = `document.addEventListener('DOMContentLoaded', () => {
    const header = document.querySelector('.detailsHeader');
    const button = document.createElement('button');
    button.className = 'detailsScreenshotBtn';
    const note = document.createElement('span');
    note.className = 'detailsScreenshotNote';
    header.append(button, note);
  });`;
  const cases = [
    {
      name: 'in the meter window, with the meter, to a file',
      options: { label: 'main' },
      stored: { 'dpsMeter.detailsIncludeMeterScreenshot': 'true', 'dpsMeter.detailsSaveScreenshotToFolder': 'true', 'dpsMeter.detailsScreenshotFolder': '/tmp/shots' },
      reply: { clipboard: true, file: '/tmp/shots/a.png' },
      union: true,
      includeMeter: false,
      saveFile: true,
      note: 'Saved to clipboard + file: a.png',
      meterFlash: true,
    },
    {
      name: 'in its own window, with the meter',
      options: { label: 'details' },
      stored: { 'dpsMeter.detailsIncludeMeterScreenshot': 'true' },
      reply: { clipboard: true, file: null },
      union: false,
      includeMeter: true,
      saveFile: false,
      note: 'Saved to clipboard',
      meterFlash: false,
    },
    {
      name: 'a file asked for and not written',
      options: { label: 'details' },
      stored: { 'dpsMeter.detailsSaveScreenshotToFolder': 'true' },
      reply: { clipboard: true, file: null },
      union: false,
      includeMeter: false,
      saveFile: true,
      note: 'Saved to clipboard (file failed)',
      meterFlash: false,
    },
    {
      name: 'the file only',
      options: { label: 'details' },
      stored: { 'dpsMeter.detailsSaveScreenshotToFolder': 'true' },
      reply: { clipboard: false, file: '/x/b.png' },
      union: false,
      includeMeter: false,
      saveFile: true,
      note: 'Saved to file: b.png',
      meterFlash: false,
    },
    {
      name: 'a refused capture',
      options: { label: 'details', rejections: { capture_screenshot: 'no screen' } },
      stored: {},
      reply: null,
      union: false,
      includeMeter: false,
      saveFile: false,
      note: 'Screenshot failed',
      meterFlash: false,
    },
  ];
  for (const c of cases) {
    // The clock stands still but where the test runs it on: note and flash stay until then.
    const options = { ...c.options, clock: 'paused', initScripts: [markup, storageScript(c.stored)] };
    if (c.reply) options.replies = { capture_screenshot: c.reply };
    await withPage(env, options, async ({ page, shell }) => {
      if (c.options.label === 'main') await page.evaluate(() => window.dpsApp.detailsUI.open(null, {}));
      else {
        // A details window says it is ready two frames after its start.
        await page.clock.runFor(100);
        await shell.waitForCalls('details_window_ready');
      }
      const expected = await page.evaluate((union) => {
        const d = document.querySelector('.detailsPanel').getBoundingClientRect();
        const m = document.querySelector('.meter').getBoundingClientRect();
        const rects = union ? [d, m] : [d];
        const left = Math.min(...rects.map((r) => r.left));
        const top = Math.min(...rects.map((r) => r.top));
        return {
          x: left,
          y: top,
          width: Math.max(1, Math.max(...rects.map((r) => r.right)) - left),
          height: Math.max(1, Math.max(...rects.map((r) => r.bottom)) - top),
        };
      }, c.union);
      await page.evaluate(() => document.querySelector('.detailsScreenshotBtn').click());
      await page.clock.runFor(0);
      const call = (await shell.calls('capture_screenshot'))[0];
      const { filename, ...rest } = call.args;
      assert.deepEqual(
        rest,
        { ...expected, scale: 1, includeMeter: c.includeMeter, saveFile: c.saveFile, folder: c.saveFile ? c.stored['dpsMeter.detailsScreenshotFolder'] || '' : null },
        c.name,
      );
      if (c.saveFile) assert.match(filename, /^KORVANE_DPS_\d{8}_\d{6}\.png$/, c.name);
      else assert.equal(filename, null, c.name);
      const seen = await page.evaluate(() => [
        document.querySelector('.detailsScreenshotNote').textContent,
        document.querySelector('.detailsScreenshotNote').classList.contains('isVisible'),
        document.querySelector('.detailsPanel').classList.contains('flash'),
        document.querySelector('.meter').classList.contains('flash'),
        document.querySelector('.detailsScreenshotBtn').title,
        document.querySelector('.detailsScreenshotNote').title,
      ]);
      const ok = !!(c.reply && (c.reply.clipboard || c.reply.file));
      const file = c.reply && c.reply.file ? c.reply.file : '';
      const title = 'Captured Screenshot' + (file ? ': ' + file : '');
      // The note names the file; its tooltip, like the button's, holds the whole path.
      assert.deepEqual(seen, [c.note, true, ok, c.meterFlash, title, file], c.name);
      // The note goes 2000 ms after the click, the flash after 1000 ms.
      await page.clock.runFor(2000);
      const later = await page.evaluate(() => [
        document.querySelector('.detailsScreenshotNote').textContent,
        document.querySelector('.detailsScreenshotNote').classList.contains('isVisible'),
        document.querySelector('.detailsPanel').classList.contains('flash'),
      ]);
      assert.deepEqual(later, ['', false, false], c.name);
    });
  }
});

test('rows added grow the window', async () => {
  await withPage(env, { clock: true, handlers: SNAPSHOT_HANDLERS }, async ({ page, shell }) => {
    const before = await sized(page, shell);
    await push(page, shell, snapshot([[1, 'A', 10, 10]]));
    const one = await sized(page, shell);
    await push(
      page,
      shell,
      snapshot([
        [1, 'A', 10, 10],
        [2, 'B', 5, 5],
      ]),
    );
    const two = await sized(page, shell);
    assert.ok(one.height > before.height && two.height > one.height, JSON.stringify([before, one, two]));
    assert.equal(two.width, before.width);
  });
});

test('rows that come and go while the pointer is on the footer leave its buttons in place; leaving lets the meter fit again', async () => {
  await withPage(env, { clock: true, handlers: SNAPSHOT_HANDLERS }, async ({ page, shell }) => {
    const spot = () =>
      page.evaluate(() => {
        const box = document.querySelector('.targetModeBtn').getBoundingClientRect();
        return [Math.round(box.left), Math.round(box.top)];
      });
    const three = snapshot([
      [1, 'A', 30, 30],
      [2, 'B', 20, 20],
      [3, 'C', 10, 10],
    ]);
    await push(page, shell, snapshot([[1, 'A', 10, 10]]));
    const one = await spot();
    const onFooter = await sized(page, shell);
    await page.hover('.targetModeBtn');
    const steps = [
      ['three rows', three],
      ['one other row', snapshot([[4, 'D', 5, 5]])],
      ['three again', three],
    ];
    for (const [step, snap] of steps) {
      await push(page, shell, snap);
      assert.deepEqual(await spot(), one, step);
      assert.deepEqual(await sized(page, shell), onFooter, step + ': the window keeps its size');
    }
    // Off the footer the meter takes its rows' height again.
    await page.mouse.move(5, 5);
    await settle(page);
    const [, top] = await spot();
    assert.ok(top > one[1], JSON.stringify([top, one]));
    assert.ok((await sized(page, shell)).height > onFooter.height);
  });
});

test('a meter made taller than its rows keeps the footer at its bottom edge, in either size', async () => {
  for (const layout of ['beta', 'betaSlim']) {
    await withPage(env, {}, async ({ page, shell }) => {
      await page.evaluate((name) => window.dpsApp.setMeterLayout(name, {}), layout);
      await push(page, shell, snapshot([[1, 'A', 10, 10]]));
      const gap = await page.evaluate(() => {
        const meter = document.querySelector('.meter');
        // What a resize drag leaves behind: a minimum height.
        meter.style.minHeight = '400px';
        const box = meter.getBoundingClientRect();
        return box.bottom - document.querySelector('.meterFooter').getBoundingClientRect().bottom;
      });
      assert.equal(gap, 1, layout + ': only the meter\'s border below the footer');
    });
  }
});
