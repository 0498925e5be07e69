// The style sheet as the browser computes it: bar colours before and under a theme, the
// window opacity, the slim and older skins, the tool windows, supporters and reduced motion.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { pagesEnvironment, withPage } = require('./support/harness');
const { push, snapshot, brightest, contrast, storageScript } = require('./support/meter_page');

const env = pagesEnvironment(before, after);

const ROWS = snapshot([
  [1, 'Alice', 9000, 900],
  [2, 'Bob', 5000, 85],
  [3, 'Cid', 100, 15],
]);

// Computed values of the first row of each kind.
function rowStyles(page) {
  return page.evaluate(() => {
    const item = (name) => [...document.querySelectorAll('.list .item')].find((el) => el.querySelector('.name').textContent === name);
    const bar = (name) => getComputedStyle(item(name).querySelector('.fill')).getPropertyValue('--bar').trim();
    return { user: bar('Alice'), other: bar('Bob'), error: bar('Cid') };
  });
}

test('bar colours: the base colours before any theme, the theme\'s after', async () => {
  await withPage(env, { initScripts: ["localStorage.setItem('dpsMeter.userName', 'Alice');"] }, async ({ page, shell }) => {
    await push(page, shell, ROWS);
    // Cid's share of the visible damage is 1.5 %: an error row.
    await page.evaluate(() => document.documentElement.removeAttribute('data-theme'));
    assert.deepEqual(await rowStyles(page), { user: '#6aa6ff', other: '#5fbf87', error: '#e06b6b' });
    const cases = [
      ['aion2', { user: '#4fb6ff', other: '#5a47b0', error: '#e85b7f' }],
      ['ember', { user: '#ff6f4f', other: '#d9772a', error: '#e84b5f' }],
      ['varian', { user: '#ffe062', other: '#a2862b', error: '#ef5f5f' }],
      ['no-such-theme', { user: '#4fb6ff', other: '#5a47b0', error: '#e85b7f' }],
    ];
    for (const [theme, colours] of cases) {
      const applied = await page.evaluate((id) => window.dpsApp.applyTheme(id), theme);
      assert.equal(applied, theme === 'no-such-theme' ? 'aion2' : theme);
      assert.deepEqual(await rowStyles(page), colours, theme);
    }
    // The bar is a gradient of the colour at the fill opacity, a width of the row.
    const fill = await page.evaluate(() => {
      const el = document.querySelector('.list .item .fill');
      const style = getComputedStyle(el);
      return [style.backgroundImage.startsWith('linear-gradient'), style.opacity, el.style.width];
    });
    assert.deepEqual(fill, [true, '0.8', '100%']);
    await page.evaluate(() => window.dpsApp.applyMeterFillOpacity(35));
    assert.equal(await page.evaluate(() => getComputedStyle(document.querySelector('.list .item .fill')).opacity), '0.35');
  });
});

test('window opacity 0 leaves no background, border or shadow; 100 is opaque with a .14 border', async () => {
  await withPage(env, {}, async ({ page }) => {
    const cases = [
      [0, { background: 'rgba(9, 13, 24, 0)', border: 'rgba(255, 255, 255, 0)', shadow: 'rgba(0, 0, 0, 0) 0px 8px 28px 0px' }],
      [100, { background: 'rgb(9, 13, 24)', border: 'rgba(255, 255, 255, 0.14)', shadow: 'rgba(0, 0, 0, 0.45) 0px 8px 28px 0px' }],
      [40, { background: 'rgba(9, 13, 24, 0.4)', border: 'rgba(255, 255, 255, 0.08)', shadow: 'rgba(0, 0, 0, 0.18) 0px 8px 28px 0px' }],
    ];
    for (const [opacity, expected] of cases) {
      const seen = await page.evaluate((p) => {
        window.dpsApp.applyWindowOpacity(p);
        const style = getComputedStyle(document.querySelector('.meter'));
        return { background: style.backgroundColor, border: style.borderTopColor, shadow: style.boxShadow };
      }, opacity);
      assert.deepEqual(seen, expected, String(opacity));
    }
  });
});

test('slim mode changes sizes in either skin, not the colours', async () => {
  await withPage(env, { initScripts: ["localStorage.setItem('dpsMeter.userName', 'Alice');"] }, async ({ page, shell }) => {
    await push(page, shell, ROWS);
    const measure = () =>
      page.evaluate(() => {
        const row = document.querySelector('.list .item');
        const px = (el, prop) => getComputedStyle(el)[prop];
        return {
          row: row.getBoundingClientRect().height,
          name: px(row.querySelector('.name'), 'fontSize'),
          figure: px(row.querySelector('.dpsValue'), 'fontSize'),
          icon: row.querySelector('.classIcon').getBoundingClientRect().width,
          footer: document.querySelector('.meterFooter').getBoundingClientRect().height,
          bar: getComputedStyle(row.querySelector('.fill')).getPropertyValue('--bar').trim(),
        };
      });
    const cases = [
      ['beta', { row: 30, name: '14.5px', figure: '16px', icon: 20, footer: 24 }],
      ['betaSlim', { row: 22, name: '11.5px', figure: '12.5px', icon: 15, footer: 19 }],
      ['classic', { row: 36, name: '18px', figure: '16px', icon: 26 }],
      ['classicSlim', { row: 24, name: '14px', figure: '13px', icon: 18 }],
    ];
    for (const [layout, expected] of cases) {
      const set = await page.evaluate((name) => window.dpsApp.setMeterLayout(name, {}), layout);
      assert.equal(set, layout);
      const seen = await measure();
      for (const [key, value] of Object.entries(expected)) assert.equal(seen[key], value, `${layout} ${key}`);
      // The user's bar keeps its colour.
      assert.equal(seen.bar, '#4fb6ff', layout);
    }
  });
});

test('every header button, the settings gear too, is an icon of the skin\'s size and colour that leaves the header\'s height alone', async () => {
  await withPage(env, {}, async ({ page }) => {
    const measure = () =>
      page.evaluate(() => {
        const box = (el) => el.getBoundingClientRect();
        const header = document.querySelector('.header');
        const gear = header.querySelector('.settingsBtn');
        const withGear = box(header).height;
        gear.style.display = 'none';
        const withoutGear = box(header).height;
        gear.style.display = '';
        return {
          grows: withGear - withoutGear,
          buttons: ['.historyBtn', '.resetBtn', '.settingsBtn'].map((selector) => {
            const button = header.querySelector(selector);
            const style = getComputedStyle(button);
            return [selector, box(button).width, box(button).height, box(button.querySelector('svg')).width, style.color, style.borderTopWidth, style.backgroundColor];
          }),
        };
      });
    const cases = [
      ['beta', 15, 'rgba(255, 255, 255, 0.55)'],
      ['betaSlim', 13, 'rgba(255, 255, 255, 0.55)'],
      ['classic', 20, 'rgba(255, 255, 255, 0.8)'],
    ];
    for (const [layout, size, colour] of cases) {
      await page.evaluate((name) => window.dpsApp.setMeterLayout(name, {}), layout);
      const want = ['.historyBtn', '.resetBtn', '.settingsBtn'].map((selector) => [selector, size, size, size, colour, '0px', 'rgba(0, 0, 0, 0)']);
      assert.deepEqual(await measure(), { grows: 0, buttons: want }, layout);
    }
  });
});

test('the HP bar\'s lit edge stays dark behind the percentage and the amount it passes under', async () => {
  const cases = [
    ['the amount', '.bossHpAmt'],
    ['the percentage', '.bossHpPct'],
  ];
  for (const [name, selector] of cases) {
    await withPage(env, {}, async ({ page, shell }) => {
      const maxHp = 3000000;
      await push(page, shell, snapshot([[1, 'A', 10, 10]], { targetMaxHp: maxHp, targetCurrentHp: maxHp / 2 }));
      // The HP that puts the fill's end in the middle of the figure.
      const hp = await page.evaluate((sel) => {
        const bar = document.querySelector('.bossHpBar').getBoundingClientRect();
        const text = document.querySelector(sel).getBoundingClientRect();
        return (text.left + text.width / 2 - bar.left) / bar.width;
      }, selector);
      const currentHp = Math.round(hp * maxHp);
      await push(page, shell, snapshot([[1, 'A', 10, 11]], { targetMaxHp: maxHp, targetCurrentHp: currentHp }));
      // The fill stands at its new width in the snapshot's own picture, with nothing left to move.
      const width = await page.evaluate(() => parseFloat(document.querySelector('.bossHpFill').style.width));
      assert.ok(Math.abs(width - (currentHp / maxHp) * 100) < 0.06, name + ' width ' + width);
      // Only what lies behind the text: the text itself made invisible.
      const clip = await page.evaluate((sel) => {
        const text = document.querySelector('.bossHpText');
        text.style.color = 'transparent';
        text.style.textShadow = 'none';
        for (const el of text.children) el.style.color = 'transparent';
        const box = document.querySelector(sel).getBoundingClientRect();
        return { x: box.left, y: box.top, width: box.width, height: box.height };
      }, selector);
      const [r, g, b] = await brightest(page, clip);
      assert.ok((r + g + b) / 3 < 128, name + ' ' + [r, g, b]);
    });
  }
});

// The bars' lit edges, the user's stripe and the names' shadows glow, but only inside their
// rounded row: the gaps between rows and the corners outside them show the meter behind.
test('the rows keep their glows and shadows inside their rounded boxes, in either skin and size', async () => {
  const full = snapshot([
    [1, 'Alice', 9000, 900],
    [2, 'Bob', 8990, 899],
    [3, 'Cid', 8980, 898],
  ]);
  const cases = [
    ['default', ''],
    ['slim', 'slim'],
    ['older skin', 'legacyUi'],
  ];
  for (const [name, skin] of cases) {
    await withPage(env, { initScripts: ["localStorage.setItem('dpsMeter.userName', 'Alice');"] }, async ({ page, shell }) => {
      await page.evaluate((choice) => {
        if (choice === 'slim') document.querySelector('.meter').classList.add('slim');
        if (choice === 'legacyUi') document.body.classList.add('legacyUi');
      }, skin);
      await push(page, shell, full);
      // Left of the user's row, the gap below it, and a square on its bottom-right corner.
      const regions = await page.evaluate(() => {
        const [first, second] = [...document.querySelectorAll('.list .item')].filter((el) => !el.hidden).map((el) => el.getBoundingClientRect());
        const radius = parseFloat(getComputedStyle(document.querySelector('.list .item')).borderBottomRightRadius) || 0;
        const corner = Math.max(1, Math.floor(radius / 3));
        return [
          { x: first.left - 6, y: first.top, width: 6, height: first.height },
          { x: first.left, y: first.bottom, width: first.width, height: Math.max(1, second.top - first.bottom) },
          { x: first.right - corner, y: first.bottom - corner, width: corner, height: corner },
        ];
      });
      const look = async () => {
        const seen = [];
        for (const clip of regions) seen.push(await brightest(page, clip));
        return seen;
      };
      const withRows = await look();
      // The same regions with everything inside the rows hidden: the rows' own backgrounds stay.
      await page.addStyleTag({ content: '.list .item > *, .list .item::before, .list .item::after { visibility: hidden !important; }' });
      assert.deepEqual(withRows, await look(), name);
    });
  }
});

// The details window paints itself with the panel's background setting, here at 100 %.
test('the tool windows show nothing of the meter, on an opaque background', async () => {
  const cases = [
    ['settings', 'rgb(10, 14, 22)', {}],
    ['history', 'rgb(9, 13, 24)', {}],
    ['details', 'rgb(9, 13, 24)', { 'dpsMeter.detailsBackgroundOpacity': '1' }],
  ];
  for (const [label, background, storage] of cases) {
    await withPage(env, { label, initScripts: [storageScript(storage)] }, async ({ page }) => {
      const seen = await page.evaluate(() => {
        const shown = (selector) => {
          const el = document.querySelector(selector);
          return !!el && getComputedStyle(el).display !== 'none';
        };
        // The page root's background, else the body's where the root leaves the window to it.
        const painted = [document.documentElement, document.body]
          .map((el) => getComputedStyle(el).backgroundColor)
          .find((colour) => colour !== 'rgba(0, 0, 0, 0)');
        return {
          meter: ['.header', '.bossHpBar', '.list', '.meterFooter', '.resizeHandle', '.pingDisplay', '.hoverDetailsTooltip'].filter(shown),
          background: painted,
          meterBox: getComputedStyle(document.querySelector('.meter')).boxShadow,
        };
      });
      assert.deepEqual(seen, { meter: [], background, meterBox: 'none' }, label);
    });
  }
});

test('supporters: a gold name and the crown badge, unless supporter colours are off', async () => {
  const snap = snapshot([
    [1, 'Gold', 900, 90],
    [2, 'Plain', 100, 10],
  ]);
  snap.map[1].isSupporter = true;
  const read = (page) =>
    page.evaluate(() =>
      [...document.querySelectorAll('.list .item')].map((el) => [
        el.querySelector('.name').textContent,
        el.querySelector('.name').classList.contains('isSupporter'),
        el.querySelector('.supporterBadge').style.display,
      ]),
    );
  await withPage(env, {}, async ({ page, shell }) => {
    await push(page, shell, snap);
    assert.deepEqual(await read(page), [
      ['Gold', true, 'inline-flex'],
      ['Plain', false, 'none'],
    ]);
    const animation = await page.evaluate(() => getComputedStyle(document.querySelector('.name.isSupporter')).animationName);
    assert.equal(animation, 'korvaneGoldSweep');
  });
  await withPage(env, { initScripts: ["localStorage.setItem('dpsMeter.showSupporterColors', 'false');"] }, async ({ page, shell }) => {
    await push(page, shell, snap);
    assert.deepEqual(await read(page), [
      ['Gold', false, 'none'],
      ['Plain', false, 'none'],
    ]);
  });
});

test('reduced motion stops the endless animations: the halo rests, the supporter animations stop', async () => {
  const fighting = snapshot([[1, 'Gold', 900, 90]], { battleTime: 5000 });
  fighting.map[1].isSupporter = true;
  // The halo's opacity and scale, and the supporter animations' names.
  const read = (page) =>
    page.evaluate(() => {
      const halo = getComputedStyle(document.querySelector('.battleTime .status'), '::after');
      return {
        halo: [halo.opacity, halo.transform],
        gold: getComputedStyle(document.querySelector('.name.isSupporter')).animationName,
        badge: getComputedStyle(document.querySelector('.supporterBadge')).animationName,
      };
    });
  const replies = { get_aion2_window_title: 'AION2', get_capture_status: { port: 1 } };
  const bright = ['0.32', 'matrix(1, 0, 0, 1, 0, 0)'];
  const dim = ['0.08', 'matrix(1.55, 0, 0, 1.55, 0, 0)'];
  // The halo just after the fight's first draw, 1.2 s after it (dim since 1.05 s: its change
  // due at 0.8 s, drawn a quarter second late) and 0.8 s after that (bright again since 1.85 s,
  // for its change due at 1.6 s).
  const cases = [
    ['no-preference', { halo: [bright, dim, bright], gold: 'korvaneGoldSweep', badge: 'korvaneBadgeGlow' }],
    ['reduce', { halo: [bright, bright, bright], gold: 'none', badge: 'none' }],
  ];
  for (const [motion, expected] of cases) {
    await withPage(env, { clock: 'paused', replies }, async ({ page, shell }) => {
      await page.emulateMedia({ reducedMotion: motion });
      await page.evaluate(() => window.dpsApp.refreshConnectionInfo());
      await shell.emit('dps-update', fighting);
      await page.evaluate(() => window.dpsApp.fetchDps());
      // A frame after the pass that drew the rows.
      await page.clock.runFor(20);
      const first = await read(page);
      await page.clock.runFor(1180);
      const half = await read(page);
      await page.clock.runFor(800);
      const whole = await read(page);
      assert.deepEqual({ halo: [first.halo, half.halo, whole.halo], gold: first.gold, badge: first.badge }, expected, motion);
    });
  }
});

test('the halo blinks only while the fight runs: it rests once the battle time stands still', async () => {
  const replies = { get_aion2_window_title: 'AION2', get_capture_status: { port: 1 } };
  await withPage(env, { clock: 'paused', replies }, async ({ page, shell }) => {
    await page.evaluate(() => window.dpsApp.refreshConnectionInfo());
    await shell.emit('dps-update', snapshot([[1, 'A', 900, 90]], { battleTime: 5000 }));
    await page.evaluate(() => window.dpsApp.fetchDps());
    const dot = () =>
      page.evaluate(() => {
        const status = document.querySelector('.battleTime .status');
        return [status.dataset.state, status.style.getPropertyValue('--beacon-opacity')];
      });
    // Dim since 1.05 s, a quarter second after its change was due.
    await page.clock.runFor(1200);
    assert.deepEqual(await dot(), ['state-fighting', '0.08']);
    // Three seconds without a new battle time: grace; the blink stops and writes nothing more.
    await page.clock.runFor(3000);
    const resting = await dot();
    await page.clock.runFor(1000);
    assert.deepEqual([resting, await dot()], [
      ['state-grace', ''],
      ['state-grace', ''],
    ]);
  });
});

// The colour a text of `colour` (rgb or rgba) shows over the background [r, g, b].
function shownOver(colour, background) {
  const [r, g, b, a = 1] = colour.match(/[\d.]+/g).map(Number);
  return [r, g, b].map((c, i) => Math.round(c * a + background[i] * (1 - a)));
}

test('over a white game at the default opacity the footer\'s status and time stand out 4.5:1 from what lies behind them', async () => {
  const cases = [
    ['the default skin', {}],
    ['slim', { 'dpsMeter.slimMode': 'true' }],
    ['the older skin', { 'dpsMeter.betaUi': 'false' }],
  ];
  // What is drawn of `selector`: its colour over what lies behind it, the text itself made
  // invisible for the picture of the background.
  const measure = async (page, selector) => {
    const { clip, colour } = await page.evaluate((sel) => {
      const el = document.querySelector(sel);
      const colour = getComputedStyle(el).color;
      const box = el.getBoundingClientRect();
      el.style.color = 'transparent';
      el.style.textShadow = 'none';
      return { clip: { x: box.left, y: box.top, width: box.width, height: box.height }, colour };
    }, selector);
    const background = await brightest(page, clip);
    await page.evaluate((sel) => {
      document.querySelector(sel).style.color = '';
      document.querySelector(sel).style.textShadow = '';
    }, selector);
    return contrast(shownOver(colour, background), background);
  };
  for (const [name, stored] of cases) {
    const storage = Object.entries(stored).map(([k, v]) => `localStorage.setItem(${JSON.stringify(k)}, ${JSON.stringify(v)});`);
    const white = "document.addEventListener('DOMContentLoaded', () => { document.documentElement.style.background = '#ffffff'; });";
    await withPage(env, { initScripts: [white, ...storage], replies: { get_aion2_window_title: '' } }, async ({ page, shell }) => {
      assert.equal(await page.$eval('.analysisStatus', (el) => el.textContent), 'AION2 not running', name);
      const status = await measure(page, '.analysisStatus');
      assert.ok(status >= 4.5, name + ': the status line ' + status.toFixed(2));
      await push(page, shell, ROWS);
      const time = await measure(page, '.tick');
      assert.ok(time >= 4.5, name + ': the time ' + time.toFixed(2));
    });
  }
});
