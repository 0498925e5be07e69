// The meter overlay view over the fake shell: snapshots pushed as "dps-update" become rows
// with ranks, figures and bars; the target label, the HP bar, the battle clock and its status
// line, the totals, the ping and the footer buttons.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { pagesEnvironment, withPage } = require('./support/harness');
const { click } = require('./support/page_click');
const { SNAPSHOT_HANDLERS, storageScript, pass, push, rows, snapshot, settle } = require('./support/meter_page');

const env = pagesEnvironment(before, after);

// Eight players, the user (Alice) eighth.
const EIGHT = snapshot([
  [11, 'P1', 8000, 80000],
  [12, 'P2', 7000, 70000],
  [13, 'P3', 6000, 60000],
  [14, 'P4', 5000, 50000],
  [15, 'P5', 4000, 40000],
  [16, 'P6', 3000, 30000],
  [17, 'P7', 2000, 20000],
  [18, 'Alice', 1000, 10000],
]);

test('player limit, pinning and sort direction choose the rows; ranks count from the highest', async () => {
  const options = { handlers: SNAPSHOT_HANDLERS, initScripts: [storageScript({ 'dpsMeter.userName': 'Alice', 'dpsMeter.playerLimit': '4' })] };
  await withPage(env, options, async ({ page, shell }) => {
    await push(page, shell, EIGHT);
    const cases = [
      { pin: false, sort: 'desc', names: ['P1', 'P2', 'P3', 'P4', 'Alice'], ranks: ['1', '2', '3', '4', '8'] },
      { pin: true, sort: 'desc', names: ['Alice', 'P1', 'P2', 'P3', 'P4'], ranks: ['8', '1', '2', '3', '4'] },
      { pin: false, sort: 'asc', names: ['Alice', 'P7', 'P6', 'P5'], ranks: ['8', '7', '6', '5'] },
      { pin: true, sort: 'asc', names: ['Alice', 'P7', 'P6', 'P5'], ranks: ['8', '7', '6', '5'] },
    ];
    for (const c of cases) {
      await page.evaluate(([pin, sort]) => {
        const app = window.dpsApp;
        app.meter.pinMeToTop = pin;
        if (app.meter.sortDirection !== sort) document.querySelector('.collapseBtn').click();
        else app.renderCurrentRows();
      }, [c.pin, c.sort]);
      await pass(page);
      const shown = await rows(page);
      assert.deepEqual(
        shown.map((r) => r.name),
        c.names,
        JSON.stringify(c),
      );
      assert.deepEqual(
        shown.map((r) => r.rank),
        c.ranks,
        JSON.stringify(c),
      );
      const user = shown.find((r) => r.name === 'Alice');
      assert.ok(user.classes.includes('isUser'), JSON.stringify(c));
      // Only the first place is marked.
      assert.deepEqual(
        shown.filter((r) => r.classes.includes('isRankOne')).map((r) => r.rank),
        shown.some((r) => r.rank === '1') ? ['1'] : [],
      );
    }
    // The sort button names the direction it gives.
    const icon = await page.evaluate(() => document.querySelector('.collapseBtn [data-lucide]').getAttribute('data-lucide'));
    assert.equal(icon, 'arrow-down-wide-narrow');
  });
});

test('figures: abbreviations, thousands with and without rounding, battle time', async () => {
  await withPage(env, {}, async ({ page }) => {
    const cases = [
      ['formatAbbreviatedNumber', 999999, '1000k'],
      ['formatAbbreviatedNumber', 1500, '1.5k'],
      ['formatAbbreviatedNumber', 2000000, '2m'],
      ['formatAbbreviatedNumber', 12345678, '12.35m'],
      ['formatAbbreviatedNumber', 3e12, '3t'],
      ['formatAbbreviatedNumber', 4.5e9, '4.5b'],
      ['formatAbbreviatedNumber', 950, '950'],
      ['formatAbbreviatedNumber', -1500, '-1.5k'],
      ['formatAbbreviatedNumber', 'x', '-'],
      ['formatDpsThousands', 1012326, '1,012k', true],
      ['formatDpsThousands', 554874, '555k', true],
      ['formatDpsThousands', 500, '1k', true],
      ['formatDpsThousands', 499, '499', true],
      ['formatDpsThousands', 500, '500', false],
      ['formatDpsThousands', 1012326.6, '1,012,327', false],
      ['formatDpsThousands', null, '-', true],
      ['formatBattleTime', 0, '00:00'],
      ['formatBattleTime', 65999, '01:05'],
      ['formatBattleTime', 6000000, '100:00'],
      ['formatBattleTime', 'x', '00:00'],
    ];
    for (const [method, value, expected, round] of cases) {
      const seen = await page.evaluate(
        ([m, v, r]) => {
          window.dpsApp.meter.roundDps = r !== false;
          return window.dpsApp[m](v);
        },
        [method, value, round],
      );
      assert.equal(seen, expected, `${method}(${value}) round ${round}`);
    }
  });
});

test('row texts by display mode, combat power, identifying names and the metric button', async () => {
  const snap = snapshot([
    [21, 'Bob', 13000, 408000, '검성'],
    [22, '', 1000, 30000, 'Unknown'],
    [23, '23', 500, 2000, ''],
  ]);
  snap.map[21].combatPower = 889545;
  snap.map[22].combatPower = 889100;
  snap.map[23].combatPower = 400;
  await withPage(env, {}, async ({ page, shell }) => {
    await push(page, shell, snap);
    const read = () =>
      page.evaluate(() =>
        [...document.querySelectorAll('.list .item:not([hidden])')].map((el) => [
          el.querySelector('.name').textContent,
          el.querySelector('.dpsValue').textContent,
          el.querySelector('.combatPower').hidden ? null : el.querySelector('.combatPower').textContent,
          el.querySelector('.classIconImg').hidden ? null : decodeURIComponent(new URL(el.querySelector('.classIconImg').src).pathname),
        ]),
      );
    const button = () => page.evaluate(() => [document.querySelector('.metricToggleBtn').textContent, document.querySelector('.metricToggleBtn').getAttribute('aria-label')]);
    assert.deepEqual(await button(), ['DPS', 'Showing DPS']);
    assert.deepEqual(await read(), [
      ['Bob', '13k/s', '890k', '/assets/검성.png'],
      ['#22', '1k/s', '889k', null],
      ['#23', '1k/s', '400', null],
    ]);
    const modes = [
      ['DMG', 'Showing total damage', 'totalDamage', ['408k', '30k', '2k']],
      ['BOTH', 'Showing DPS and total damage', 'both', ['408k (13k/s)', '30k (1k/s)', '2k (1k/s)']],
      ['DPS', 'Showing DPS', 'dps', ['13k/s', '1k/s', '1k/s']],
    ];
    for (const [text, aria, stored, values] of modes) {
      await click(page, '.metricToggleBtn');
      await pass(page);
      assert.deepEqual(await button(), [text, aria]);
      assert.equal(await page.evaluate(() => localStorage.getItem('dpsMeter.displayMode')), stored);
      assert.deepEqual(
        (await read()).map((r) => r[1]),
        values,
        stored,
      );
    }
    // Identifying rows are set apart.
    const identifying = await page.evaluate(() => [...document.querySelectorAll('.list .item.isIdentifying')].map((el) => el.dataset.rowId));
    assert.deepEqual(identifying, ['22', '23']);
  });
});

test('the damage share colours a row: below 3 % error, below 5 % warning', async () => {
  // Shares of the visible damage (1000): 2.9 %, 3 %, 5 %, 89.1 %.
  const snap = snapshot([
    [31, 'A', 100, 29],
    [32, 'B', 200, 30],
    [33, 'C', 300, 50],
    [34, 'D', 900, 891],
  ]);
  await withPage(env, {}, async ({ page, shell }) => {
    await push(page, shell, snap);
    const byName = Object.fromEntries((await rows(page)).map((r) => [r.name, r]));
    const cases = [
      ['A', '2.9%', ['error']],
      ['B', '3.0%', ['warning']],
      ['C', '5.0%', []],
      ['D', '89.1%', []],
    ];
    for (const [name, share, marks] of cases) {
      assert.equal(byName[name].share, share, name);
      assert.deepEqual(
        byName[name].classes.filter((c) => c === 'error' || c === 'warning'),
        marks,
        name,
      );
    }
    // Bars are shares of the top figure, as percentages of the row.
    assert.deepEqual(
      [byName.D.width, byName.A.width],
      ['100%', '11.11%'],
    );
  });
});

test('rows of one name merge; bad keys and entries are skipped', async () => {
  const snap = {
    targetMode: 'bossTargets',
    targetId: 1,
    battleTime: 1000,
    map: {
      '-4': { dps: 100, nickname: 'Neg', amount: 1 },
      0: { dps: 100, nickname: 'Zero', amount: 1 },
      40: { dps: 100, nickname: 'Bob', amount: 1, job: '' },
      41: { dps: 90, nickname: 'Bob', amount: 1, job: '궁성' },
      42: { dps: 80, nickname: 'Eve', amount: 1, job: '살성' },
      43: { dps: 70, nickname: 'Eve', amount: 1, job: '살성' },
      44: { dps: 'fast', nickname: 'Text', amount: 1 },
      45: { nickname: 'NoDps', amount: 1 },
      46: { dps: null, nickname: 'NullDps', amount: 1 },
      47: 700,
    },
  };
  await withPage(env, {}, async ({ page, shell }) => {
    await push(page, shell, snap);
    const shown = (await rows(page)).map((r) => [r.id, r.name]).sort();
    assert.deepEqual(shown, [
      ['41', 'Bob'],
      ['43', 'Eve'],
      ['46', 'NullDps'],
      ['47', '#47'],
    ]);
  });
});

test('the target label by mode, target, name and dungeon', async () => {
  const fixtures = {
    '/i18n/npcs/en.json': { 2100555: { name: 'Krao the Ancient', isBoss: true } },
    '/i18n/dungeons/en.json': { 610011: { name: 'Fire Temple' } },
  };
  await withPage(env, { fixtures, handlers: SNAPSHOT_HANDLERS }, async ({ page, shell }) => {
    const rowsOf = (extra) => snapshot([[51, 'Alice', 100, 10]], extra);
    const cases = [
      [{ targetMode: 'bossTargets', targetId: 1234, targetName: '' }, 'Mob #1234', false],
      [{ targetMode: 'bossTargets', targetId: 1234, targetName: '  Krao ' }, 'Krao', false],
      [{ targetMode: 'bossTargets', targetId: 2100555, targetName: 'x' }, 'Krao the Ancient', false],
      [{ targetMode: 'bossTargets', targetId: 0, targetName: '' }, 'Boss Targets', false],
      [{ targetMode: 'bossTargets', targetId: 0, targetName: 'Dummy' }, 'Dummy', false],
      [{ targetMode: 'lastHitByMe', targetId: 0, targetName: '' }, 'Identifying you...', false],
      [{ targetMode: 'allTargets', targetId: 99, targetName: 'Krao' }, 'All Targets', true],
      [{ targetMode: 'trainTargets', targetId: 99, targetName: '' }, 'Identifying you...', false],
      [{ targetMode: 'allTargets', targetId: 99, dungeonId: 610011 }, 'Fire Temple (Exploration)', true],
      [{ targetMode: 'bossTargets', targetId: 2100555, dungeonId: 610011 }, 'Krao the Ancient', false],
      [{ targetMode: 'bossTargets', targetId: 0, dungeonId: 610011 }, 'Fire Temple (Exploration)', false],
      [{ targetMode: 'mostDamage', targetId: 0, targetName: '' }, 'Korvane DPS Meter', false],
    ];
    for (const [fields, label, allTargets] of cases) {
      await push(page, shell, rowsOf(fields));
      const seen = await page.evaluate(() => [document.querySelector('.bossName').textContent, document.querySelector('.bossName').classList.contains('isAllTargets')]);
      assert.deepEqual(seen, [label, allTargets], JSON.stringify(fields));
    }
    // Identified (a name and an actor id): the training label, and only the user's row.
    await page.evaluate(() => window.dpsApp.setUserName('Alice', {}));
    const train = snapshot(
      [
        [51, 'Alice', 100, 10],
        [52, 'Bob', 200, 20],
      ],
      { targetMode: 'trainTargets', targetId: 99, localPlayerId: 51 },
    );
    await push(page, shell, train);
    assert.equal(await page.evaluate(() => document.querySelector('.bossName').textContent), 'Training Scarecrow');
    assert.deepEqual(
      (await rows(page)).map((r) => r.name),
      ['Alice'],
    );
  });
});

test('the boss HP bar: live HP or maximum minus damage, and its colours', async () => {
  await withPage(env, { clock: 'paused' }, async ({ page, shell }) => {
    const cases = [
      [{ targetMaxHp: 1000, targetCurrentHp: 500 }, { hidden: false, width: '50%', cls: ['isMid'], pct: '50%', amt: '500 / 1k' }],
      [{ targetMaxHp: 1000, targetCurrentHp: 501 }, { hidden: false, width: '50.1%', cls: [], pct: '50%', amt: '501 / 1k' }],
      [{ targetMaxHp: 1000, targetCurrentHp: 251 }, { hidden: false, width: '25.1%', cls: ['isMid'], pct: '25%', amt: '251 / 1k' }],
      [{ targetMaxHp: 1000, targetCurrentHp: 250 }, { hidden: false, width: '25%', cls: ['isLow'], pct: '25%', amt: '250 / 1k' }],
      [{ targetMaxHp: 3000000, targetCurrentHp: -1, targetTotalDamage: 1800000 }, { hidden: false, width: '40%', cls: ['isMid'], pct: '40%', amt: '1.2m / 3m' }],
      [{ targetMaxHp: 1000, targetCurrentHp: 5000 }, { hidden: false, width: '100%', cls: [], pct: '100%', amt: '1k / 1k' }],
      [{ targetMaxHp: 1000, targetTotalDamage: -50 }, { hidden: false, width: '100%', cls: [], pct: '100%', amt: '1k / 1k' }],
      [{ targetMaxHp: 1000, targetCurrentHp: -1, targetTotalDamage: 5000 }, { hidden: false, width: '0%', cls: ['isLow'], pct: '0%', amt: '0 / 1k' }],
      [{ targetMaxHp: 0, targetCurrentHp: 10 }, { hidden: true }],
    ];
    let battleTime = 1000;
    for (const [fields, expected] of cases) {
      battleTime += 1;
      await shell.emit('dps-update', snapshot([[61, 'A', 1, 1]], { ...fields, battleTime }));
      // The next meter pass, and the width's held steps to their end.
      await page.clock.runFor(500);
      const seen = await page.evaluate(() => {
        const bar = document.querySelector('.bossHpBar');
        const fill = document.querySelector('.bossHpFill');
        if (bar.hidden) return { hidden: true };
        return {
          hidden: false,
          width: fill.style.width,
          cls: ['isMid', 'isLow'].filter((c) => fill.classList.contains(c)),
          pct: document.querySelector('.bossHpPct').textContent,
          amt: document.querySelector('.bossHpAmt').textContent,
        };
      });
      assert.deepEqual(seen, expected, JSON.stringify(fields));
    }
  });
});

test('a new snapshot rewrites only the figures, bars and texts whose values changed', async () => {
  const fields = { targetMaxHp: 1000, targetCurrentHp: 800, battleTime: 10000 };
  const players = (benDps) => [
    [1, 'Ann', 3000, 30000],
    [2, 'Ben', benDps, 20000],
    [3, 'Cy', 1000, 10000],
  ];
  const first = snapshot(players(2000), fields);
  const cases = [
    ['the same figures a moment later', snapshot(players(2000), { ...fields, battleTime: 10400 }), []],
    ["one player's dps", snapshot(players(2500), fields), ['2 dpsValue', '2 fill', 'meterTotalDps']],
    ["the boss's HP", snapshot(players(2000), { ...fields, targetCurrentHp: 700 }), ['bossHpAmt', 'bossHpFill', 'bossHpPct']],
  ];
  await withPage(env, { clock: 'paused' }, async ({ page, shell }) => {
    // A snapshot drawn by the next meter pass, with the held steps of its widths played out.
    const draw = async (snap) => {
      await shell.emit('dps-update', snap);
      await page.clock.runFor(500);
    };
    for (const [name, next, changed] of cases) {
      await draw(first);
      // What the page writes into the label, the HP bar, the rows and the totals (the battle
      // clock runs on by itself between snapshots).
      await page.evaluate(() => {
        window.seenWrites = [];
        window.writeObserver = new MutationObserver((records) => window.seenWrites.push(...records));
        for (const selector of ['.bossNames', '.bossHpBar', '.list', '.meterTotalBar']) {
          window.writeObserver.observe(document.querySelector(selector), { subtree: true, childList: true, characterData: true, attributes: true });
        }
      });
      await draw(next);
      const written = await page.evaluate(() => {
        window.writeObserver.disconnect();
        const label = (record) => {
          const el = record.target.nodeType === 1 ? record.target : record.target.parentElement;
          const item = el.closest('.item');
          return (item ? item.dataset.rowId + ' ' : '') + (el === item ? 'item' : el.classList[0]);
        };
        return [...new Set(window.seenWrites.map(label))].sort();
      });
      assert.deepEqual(written, changed, name);
    }
  });
});

test('bars and the HP fill ease to a new width in held steps; at once with reduced motion, in the older skin and in a new order', async () => {
  const draw = (players, currentHp) => snapshot(players, { targetMaxHp: 1000, targetCurrentHp: currentHp });
  const start = draw(
    [
      [1, 'A', 1000, 100],
      [2, 'B', 200, 20],
    ],
    800,
  );
  // B's bar from 20 % to 60 % in four held steps of 65 ms, the HP fill from 80 % to 30 % in
  // five of 64 ms, the first step of each at once.
  const grown = draw(
    [
      [1, 'A', 1000, 100],
      [2, 'B', 600, 60],
    ],
    300,
  );
  // B overtakes A: both rows are put back in the list in their new order.
  const overtaken = draw(
    [
      [1, 'A', 1000, 100],
      [2, 'B', 1500, 150],
    ],
    300,
  );
  const eased = { bar: ['20%', '30%', '40%', '50%', '60%'], hp: ['70%', '60%', '50%', '40%', '30%'] };
  const cases = [
    ['eased', {}, start, grown, eased],
    ['reduced motion', { motion: 'reduce' }, start, grown, { bar: ['20%', '60%'], hp: ['30%'] }],
    ['older skin', { legacy: true }, start, grown, { bar: ['20%', '60%'], hp: eased.hp }],
    ['new order', {}, grown, overtaken, { bar: ['60%', '100%'], hp: ['30%'] }],
  ];
  for (const [name, options, first, next, expected] of cases) {
    await withPage(env, { clock: 'paused' }, async ({ page, shell }) => {
      if (options.motion) await page.emulateMedia({ reducedMotion: options.motion });
      if (options.legacy) await page.evaluate(() => window.dpsApp.setBetaUi(false));
      const pass = async (snap) => {
        await shell.emit('dps-update', snap);
        await page.evaluate(() => window.dpsApp.fetchDps());
      };
      await pass(first);
      await page.clock.runFor(500);
      // The widths every 8 ms for 0.4 s after the next pass (the HP fill is drawn by the pass,
      // the rows on the next animation frame), each held value once, and when the last came.
      await pass(next);
      const seen = { bar: [], hp: [] };
      let settledAt = 0;
      for (let at = 0; at <= 400; at += 8) {
        const widths = await page.evaluate(() => ({
          bar: document.querySelector('.item[data-row-id="2"] .fill').style.width,
          hp: document.querySelector('.bossHpFill').style.width,
        }));
        for (const part of ['bar', 'hp']) {
          if (seen[part][seen[part].length - 1] === widths[part]) continue;
          seen[part].push(widths[part]);
          settledAt = at;
        }
        await page.clock.runFor(8);
      }
      assert.deepEqual(seen, expected, name);
      // The HP fill's last step 256 ms after its first, read within 8 ms and a frame.
      assert.ok(settledAt <= 280, `${name}: settled after ${settledAt} ms`);
    });
  }
});

test('the bars step on the ticks of the HP fill that moves with them, so both draw one picture per step', async () => {
  const draw = (bDps, currentHp) =>
    snapshot(
      [
        [1, 'A', 1000, 100],
        [2, 'B', bDps, bDps / 10],
      ],
      { targetMaxHp: 1000, targetCurrentHp: currentHp },
    );
  await withPage(env, { clock: 'paused' }, async ({ page, shell }) => {
    const once = async (snap) => {
      await shell.emit('dps-update', snap);
      await page.evaluate(() => window.dpsApp.fetchDps());
    };
    await once(draw(200, 800));
    await page.clock.runFor(500);
    // When each width changes, from the pass that brings the new snapshot on.
    await page.evaluate(() => {
      const start = performance.now();
      window.__widthTimes = { bar: [], hp: [] };
      const watch = (selector, part) =>
        new MutationObserver(() => window.__widthTimes[part].push(Math.round(performance.now() - start))).observe(document.querySelector(selector), {
          attributes: true,
          attributeFilter: ['style'],
        });
      watch('.item[data-row-id="2"] .fill', 'bar');
      watch('.bossHpFill', 'hp');
    });
    await once(draw(600, 300));
    for (let at = 0; at < 400; at += 8) await page.clock.runFor(8);
    const times = await page.evaluate(() => window.__widthTimes);
    // The bar's first step comes with the rows on the next animation frame; its other three
    // share the HP fill's ticks.
    assert.equal(times.hp.length, 5, JSON.stringify(times));
    assert.equal(times.bar.length, 4, JSON.stringify(times));
    assert.deepEqual(
      times.bar.slice(1).filter((at) => !times.hp.includes(at)),
      [],
      JSON.stringify(times),
    );
  });
});

test("the halo's next sample comes with a picture drawn up to a tick before it is due, and only then on its own", async () => {
  const replies = { get_aion2_window_title: 'AION2', get_capture_status: { port: 1 } };
  const halo = (page) => page.evaluate(() => document.querySelector('.battleTime .status').style.getPropertyValue('--beacon-opacity'));
  // [what happens 150 ms into the fight, when the second sample is due 50 ms later; the halo
  //  then, and at 210 ms]
  const cases = [
    ['nothing else is drawn', false, ['', '0.289']],
    ['the clock shows a new battle time', true, ['0.289', '0.289']],
  ];
  for (const [name, drawn, expected] of cases) {
    await withPage(env, { clock: 'paused', replies }, async ({ page, shell }) => {
      await page.evaluate(() => window.dpsApp.refreshConnectionInfo());
      await shell.emit('dps-update', snapshot([[1, 'A', 900, 90]], { battleTime: 5000 }));
      await page.evaluate(() => window.dpsApp.fetchDps());
      await page.clock.runFor(150);
      if (drawn) {
        await shell.emit('dps-update', snapshot([[1, 'A', 900, 90]], { battleTime: 7000 }));
        await page.evaluate(() => window.dpsApp.fetchDps());
      }
      const early = await halo(page);
      await page.clock.runFor(60);
      assert.deepEqual([early, await halo(page)], expected, name);
    });
  }
});

test('the meter loop rests while nothing can change, passes once a second for a running clock, and a new snapshot wakes it', async () => {
  await withPage(env, { clock: 'paused', replies: { get_aion2_window_title: 'AION2', get_capture_status: { port: 1 } } }, async ({ page, shell }) => {
    await page.clock.runFor(3000);
    await page.evaluate(() => window.dpsApp.refreshConnectionInfo());
    await page.clock.runFor(200);
    await page.evaluate(() => {
      const meter = window.dpsApp.meter;
      const passOnce = meter.meterPass.bind(meter);
      window.meterPasses = 0;
      meter.meterPass = () => {
        window.meterPasses += 1;
        return passOnce();
      };
    });
    const passesOver = async (ms) => {
      await page.evaluate(() => (window.meterPasses = 0));
      await page.clock.runFor(ms);
      return page.evaluate(() => window.meterPasses);
    };
    // No fight yet and nothing new: the loop has nothing to draw.
    assert.equal(await passesOver(2000), 0, 'before any snapshot');
    await shell.emit('dps-update', snapshot([[95, 'A', 1, 1]], { battleTime: 10000 }));
    const drawing = await passesOver(200);
    assert.ok(drawing >= 1 && drawing <= 2, `a new snapshot: ${drawing} passes`);
    assert.deepEqual(
      (await rows(page)).map((r) => r.name),
      ['A'],
    );
    // A running clock: one pass for each second it shows, none between.
    const running = await passesOver(3000);
    assert.ok(running >= 3 && running <= 4, `running clock: ${running} passes in 3 s`);
    assert.equal(await page.evaluate(() => document.querySelector('.tick').textContent), '00:13');
    // Once the fight has ended the clock waits for its idle limit alone.
    await page.clock.runFor(30000);
    assert.ok((await passesOver(10000)) <= 1, 'ended fight');
    await shell.emit('dps-update', snapshot([[95, 'A', 2, 2]], { battleTime: 1000 }));
    assert.ok((await passesOver(200)) >= 1, 'a snapshot after the fight');
    assert.equal(await page.evaluate(() => document.querySelector('.tick').textContent), '00:01');
  });
});

test('a hidden meter draws nothing, and draws the latest snapshot when it shows again', async () => {
  const setHidden = (page, hidden) =>
    page.evaluate((on) => {
      if (on) {
        Object.defineProperty(document, 'hidden', { configurable: true, get: () => true });
        Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'hidden' });
      } else {
        delete document.hidden;
        delete document.visibilityState;
      }
      document.dispatchEvent(new Event('visibilitychange'));
    }, hidden);
  const seen = (page) =>
    page.evaluate(() => ({
      names: [...document.querySelectorAll('.list .item')].filter((el) => !el.hidden).map((el) => el.querySelector('.name').textContent),
      hp: document.querySelector('.bossHpBar').hidden ? null : document.querySelector('.bossHpPct').textContent,
    }));
  await withPage(env, {}, async ({ page, shell }) => {
    await push(page, shell, snapshot([[1, 'Ann', 1000, 100]]));
    await setHidden(page, true);
    await push(page, shell, snapshot([[1, 'Ann', 1000, 100], [2, 'Ben', 500, 50]], { targetMaxHp: 1000, targetCurrentHp: 400, battleTime: 12000 }));
    assert.deepEqual(await seen(page), { names: ['Ann'], hp: null });
    await setHidden(page, false);
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    assert.deepEqual(await seen(page), { names: ['Ann', 'Ben'], hp: '40%' });
  });
});

test('ping: its class by value, hidden when negative, unknown or switched off', async () => {
  await withPage(env, {}, async ({ page, shell }) => {
    const cases = [
      [99, 'ping-good', '99ms'],
      [100, 'ping-warn', '100ms'],
      [199, 'ping-warn', '199ms'],
      [200, 'ping-high', '200ms'],
      [224, 'ping-high', '224ms'],
      [225, 'ping-bad', '225ms'],
      [-1, null, null],
      ['slow', null, null],
    ];
    for (const [value, cls, text] of cases) {
      await shell.emit('ping-update', value);
      const seen = await page.evaluate(() => {
        const el = document.querySelector('.pingDisplay');
        if (!el.classList.contains('isVisible')) return [null, null];
        return [[...el.classList].filter((c) => c.startsWith('ping-')).join(' '), el.querySelector('.pingText').textContent];
      });
      assert.deepEqual(seen, [cls, text], String(value));
    }
    await page.evaluate(() => {
      window.dpsApp.meter.showPing = false;
    });
    await shell.emit('ping-update', 50);
    assert.equal(await page.evaluate(() => document.querySelector('.pingDisplay').classList.contains('isVisible')), false);
  });
});

test('an empty map after a fight keeps the rows and the clock; a first empty snapshot shows nothing', async () => {
  // The game runs and the connection is known: no status message takes the clock's place.
  const replies = { get_aion2_window_title: 'AION2', get_capture_status: { port: 1 } };
  await withPage(env, { replies }, async ({ page, shell }) => {
    await page.evaluate(() => {
      window.dpsApp.checkAion2WindowTitle();
      window.dpsApp.refreshConnectionInfo();
    });
    const clock = () => page.evaluate(() => document.querySelector('.battleTime').classList.contains('isVisible'));
    await push(page, shell, snapshot([], { battleTime: 0 }));
    assert.deepEqual(await rows(page), []);
    assert.equal(await clock(), false);
    await push(page, shell, snapshot([[71, 'A', 100, 1000]], { battleTime: 5000 }));
    assert.equal((await rows(page)).length, 1);
    assert.equal(await clock(), true);
    await push(page, shell, snapshot([], { battleTime: 5100 }));
    assert.deepEqual(
      (await rows(page)).map((r) => r.name),
      ['A'],
    );
    assert.equal(await clock(), true);
    // Unparsable text reads as an empty snapshot: the rows stay.
    await push(page, shell, '{broken');
    assert.equal((await rows(page)).length, 1);
  });
});

test('totals: summed over the drawn rows, shown for more than one row while switched on', async () => {
  await withPage(env, {}, async ({ page, shell }) => {
    const read = () => page.evaluate(() => {
      const bar = document.querySelector('.meterTotalBar');
      return bar.hidden ? null : [document.querySelector('.meterTotalDps').textContent, document.querySelector('.meterTotalDmg').textContent];
    });
    await push(page, shell, snapshot([[81, 'A', 1500, 1200000]]));
    assert.equal(await read(), null);
    await push(
      page,
      shell,
      snapshot([
        [81, 'A', 1500, 1200000],
        [82, 'B', 2600, 300000],
      ]),
    );
    assert.deepEqual(await read(), ['4k/s', '1.5m']);
    await page.evaluate(() => {
      window.dpsApp.meter.showTotalDps = false;
      window.dpsApp.renderCurrentRows();
    });
    assert.equal(await read(), null);
  });
});

test('the target-mode button cycles the modes and tells the back end', async () => {
  await withPage(env, {}, async ({ page, shell }) => {
    await shell.clearCalls();
    const cases = [
      ['trainTargets', 'TRAIN', 'Train targets mode', ['isTrainTargets']],
      ['allTargets', 'ALL', 'All targets mode', ['isAllTargets']],
      ['lastHitByMe', 'TARGET', 'Target mode', []],
      ['bossTargets', 'BOSS', 'Boss targets mode', []],
    ];
    for (const [mode, text, aria, cls] of cases) {
      await click(page, '.targetModeBtn');
      const seen = await page.evaluate(() => {
        const b = document.querySelector('.targetModeBtn');
        return [b.textContent, b.getAttribute('aria-label'), ['isAllTargets', 'isTrainTargets'].filter((c) => b.classList.contains(c))];
      });
      assert.deepEqual(seen, [text, aria, cls], mode);
    }
    assert.deepEqual(
      (await shell.calls('set_target_mode')).map((c) => c.args.mode),
      ['trainTargets', 'allTargets', 'lastHitByMe', 'bossTargets'],
    );
    // A mode outside the four counts as lastHitByMe.
    assert.equal(await page.evaluate(() => window.dpsApp.setTargetSelection('mostDamage', {})), 'lastHitByMe');
  });
});

test('status line: not running, detecting, waiting for a boss, then the clock', async () => {
  await withPage(env, { clock: true, replies: { get_aion2_window_title: '', get_capture_status: null } }, async ({ page, shell }) => {
    const line = () =>
      page.evaluate(() => {
        const root = document.querySelector('.battleTime');
        const status = document.querySelector('.analysisStatus');
        return [root.classList.contains('isVisible'), status.hidden ? null : status.textContent];
      });
    const check = () => page.evaluate(() => window.dpsApp.checkAion2WindowTitle());
    assert.deepEqual(await line(), [true, 'AION2 not running']);

    await shell.reply('get_aion2_window_title', 'AION2');
    await page.clock.runFor(3000);
    await check();
    assert.deepEqual(await line(), [true, 'Detecting AION2 connection...']);

    await shell.reply('get_capture_status', { locked: true, port: 7777, device: 'lo', localPlayerId: 0, characterName: '', characterNameFromGame: false });
    await page.clock.runFor(3000);
    await page.evaluate(() => window.dpsApp.refreshConnectionInfo());
    await push(page, shell, snapshot([], { targetId: 0 }));
    assert.deepEqual(await line(), [true, 'Waiting for a boss']);

    // Leaving the boss mode drops the message at once.
    await page.evaluate(() => window.dpsApp.setTargetSelection('allTargets', { syncBackend: true }));
    assert.deepEqual(await line(), [false, null]);

    await push(page, shell, snapshot([[91, 'A', 1, 1]], { targetMode: 'allTargets', battleTime: 2000 }));
    const clock = await page.evaluate(() => [document.querySelector('.battleTime').className, document.querySelector('.tick').textContent]);
    assert.deepEqual(clock, ['battleTime isVisible state-fighting', '00:02']);
  });
});

// What the footer's clock area shows: nothing, or the time (when it shows) and the message.
function clockArea(page) {
  return page.evaluate(() => {
    const root = document.querySelector('.battleTime');
    if (!root.classList.contains('isVisible')) return null;
    const tick = document.querySelector('.tick');
    const status = document.querySelector('.analysisStatus');
    return [tick.hidden ? null : tick.textContent, status.hidden ? null : status.textContent];
  });
}

test('the footer follows the capture status at each 3 s poll, and a suspended capture says so', async () => {
  const storage = storageScript({ 'dpsMeter.showSuspendBtn': 'true' });
  await withPage(env, { clock: true, initScripts: [storage], replies: { get_aion2_window_title: 'AION2', get_capture_status: { locked: false, port: null, device: '' } } }, async ({ page, shell }) => {
    await page.clock.runFor(3000);
    assert.deepEqual(await clockArea(page), [null, 'Detecting AION2 connection...']);
    const steps = [
      ['the port is locked', { locked: true, port: 7777, device: 'lo' }, null],
      ['the lock is released', { locked: false, port: null, device: '' }, [null, 'Detecting AION2 connection...']],
      ['locked again', { locked: true, port: 7777, device: 'lo' }, null],
    ];
    for (const [step, status, seen] of steps) {
      await shell.reply('get_capture_status', { ...status, localPlayerId: 0, characterName: '', characterNameFromGame: false });
      await page.clock.runFor(6000);
      assert.deepEqual(await clockArea(page), seen, step);
      assert.equal(await page.evaluate(() => document.querySelector('.lockedPort').textContent), status.port === null ? 'Detecting AION2 connection...' : '7777', step);
    }
    // Suspended, whatever the connection does meanwhile; resumed, the message goes.
    await click(page, '.suspendBtn');
    assert.deepEqual(await clockArea(page), [null, 'App suspended']);
    await shell.reply('get_capture_status', { locked: false, port: null, device: '', localPlayerId: 0, characterName: '', characterNameFromGame: false });
    await page.clock.runFor(6000);
    assert.deepEqual(await clockArea(page), [null, 'App suspended']);
    await click(page, '.suspendBtn');
    assert.deepEqual(await clockArea(page), [null, 'Detecting AION2 connection...']);
  });
});

test('after a reset the clock has no time left over: a boss wait shows no time, the next fight starts from its own', async () => {
  const resets = [
    ['the reset button', (page) => click(page, '.resetBtn')],
    ['the back end\'s reset', (page, shell) => shell.emit('combat-reset')],
  ];
  for (const [name, reset] of resets) {
    await withPage(env, { replies: { get_aion2_window_title: 'AION2', get_capture_status: { port: 7777 } } }, async ({ page, shell }) => {
      await page.evaluate(() => window.dpsApp.refreshConnectionInfo());
      await push(page, shell, snapshot([[1, 'A', 10, 10]], { battleTime: 38000 }));
      assert.deepEqual(await clockArea(page), ['00:38', null], name);
      await reset(page, shell);
      await pass(page);
      await push(page, shell, snapshot([], { targetId: 0, battleTime: 0 }));
      assert.deepEqual(await clockArea(page), [null, 'Waiting for a boss'], name);
      assert.equal(await page.evaluate(() => document.querySelector('.tick').textContent), '00:00', name);
      await push(page, shell, snapshot([[2, 'B', 5, 5]], { battleTime: 2000 }));
      assert.deepEqual(await clockArea(page), ['00:02', null], name);
    });
  }
});

test('battle clock: runs on between hits, then grace, ended and idle; an ended fight stays on screen', async () => {
  await withPage(env, { clock: 'paused', replies: { get_aion2_window_title: 'AION2', get_capture_status: { port: 1 } } }, async ({ page, shell }) => {
    await page.clock.runFor(3000);
    await page.evaluate(() => window.dpsApp.refreshConnectionInfo());
    const read = () =>
      page.evaluate(() => [
        ['state-fighting', 'state-grace', 'state-ended', 'state-idle'].find((c) => document.querySelector('.battleTime').classList.contains(c)) || '',
        document.querySelector('.tick').textContent,
        document.querySelector('.status').dataset.state || '',
        document.querySelector('.analysisStatus').hidden ? null : document.querySelector('.analysisStatus').textContent,
      ]);
    await shell.emit('dps-update', snapshot([[95, 'A', 1, 1]], { battleTime: 10000 }));
    await page.clock.runFor(100);
    assert.deepEqual(await read(), ['state-fighting', '00:10', 'state-fighting', null]);
    // Times since the first draw, kept clear of the 100 ms loop's steps around each limit.
    const cases = [
      [2500, ['state-fighting', '00:12', 'state-fighting', null]],
      [1000, ['state-grace', '00:13', 'state-grace', 'Monitoring data...']],
      [2000, ['state-grace', '00:10', 'state-grace', 'Monitoring data...']],
      [25000, ['state-ended', '00:10', 'state-ended', 'Monitoring data...']],
      [30000, ['state-idle', '00:10', 'state-idle', 'Idle']],
    ];
    for (const [ms, expected] of cases) {
      await page.clock.runFor(ms);
      assert.deepEqual(await read(), expected, `after ${ms} ms`);
    }
    // New rows while the fight has ended: the fight on screen stays.
    await shell.emit('dps-update', snapshot([[96, 'B', 5, 5]], { battleTime: 10000 }));
    await page.clock.runFor(200);
    assert.deepEqual(
      (await rows(page)).map((r) => r.name),
      ['A'],
    );
    // A battle time that moves again starts the clock; the next snapshot replaces the fight.
    await shell.emit('dps-update', snapshot([[96, 'B', 5, 5]], { battleTime: 1000 }));
    await page.clock.runFor(200);
    assert.deepEqual(
      (await rows(page)).map((r) => r.name),
      ['A'],
    );
    await shell.emit('dps-update', snapshot([[96, 'B', 5, 6]], { battleTime: 1000 }));
    await page.clock.runFor(200);
    assert.deepEqual(
      (await rows(page)).map((r) => r.name),
      ['B'],
    );
    assert.deepEqual((await read()).slice(0, 2), ['state-fighting', '00:01']);
  });
});

test('the reset button and the back end\'s own reset', async () => {
  await withPage(env, {}, async ({ page, shell }) => {
    await push(page, shell, snapshot([[101, 'A', 1, 1]], { targetId: 1234 }));
    assert.equal(await page.evaluate(() => document.querySelector('.bossName').textContent), 'Mob #1234');
    await shell.clearCalls();
    await click(page, '.resetBtn');
    await pass(page);
    assert.deepEqual(
      (await shell.names()).filter((n) => n === 'reset_combat'),
      ['reset_combat'],
    );
    assert.deepEqual(await rows(page), []);
    assert.equal(await page.evaluate(() => document.querySelector('.bossName').textContent), 'Boss Targets');

    await push(page, shell, snapshot([[102, 'B', 1, 1]], { targetId: 4321 }));
    await shell.clearCalls();
    await shell.emit('combat-reset');
    await pass(page);
    const seen = await page.evaluate(() => [document.querySelector('.list').children.length, document.querySelector('.bossName').textContent, window.dpsData.getDpsData()]);
    assert.deepEqual(seen, [0, 'Mob #4321', null]);
    assert.deepEqual(await shell.calls('reset_combat'), []);
    // The next empty snapshot draws the emptied rows: nothing.
    await push(page, shell, snapshot([], { targetId: 4321, battleTime: 20 }));
    assert.deepEqual(await rows(page), []);
  });
});

test('unchanged values are never written again, and at most 32 row views are kept', async () => {
  await withPage(env, {}, async ({ page, shell }) => {
    const four = (battleTime) =>
      snapshot(
        [
          [111, 'A', 400, 40],
          [112, 'B', 300, 30],
          [113, 'C', 200, 20],
          [114, 'D', 100, 10],
        ],
        { battleTime },
      );
    await push(page, shell, four(1000));
    await page.evaluate(() => {
      window.__mutations = 0;
      new MutationObserver((list) => {
        window.__mutations += list.length;
      }).observe(document.querySelector('.list'), { subtree: true, childList: true, characterData: true, attributes: true });
    });
    await push(page, shell, four(1500));
    assert.equal(await page.evaluate(() => window.__mutations), 0);

    // 48 actors in eight fights of six: views of actors not shown are dropped, oldest first.
    for (let fight = 0; fight < 8; fight += 1) {
      const entries = [];
      for (let i = 0; i < 6; i += 1) entries.push([200 + fight * 6 + i, 'N' + (fight * 6 + i), 100 - i, 10]);
      await push(page, shell, snapshot(entries, { battleTime: 3000 + fight }));
    }
    const kept = await page.evaluate(() => [...document.querySelectorAll('.list .item')].map((el) => el.dataset.rowId));
    assert.ok(kept.length <= 32, String(kept.length));
    assert.deepEqual(
      (await rows(page)).map((r) => r.id),
      ['242', '243', '244', '245', '246', '247'],
    );
  });
});

test('the player-limit choice of the settings panel', async () => {
  // The settings window shows the panel's own markup.
  await withPage(env, { label: 'settings', initScripts: [storageScript({ 'dpsMeter.playerLimit': '9' })] }, async ({ page, shell }) => {
    const read = () =>
      page.evaluate(() => {
        const menu = document.querySelector('.playerLimitMenu');
        return [
          document.querySelector('.playerLimitBtn').textContent,
          menu.style.display,
          [...menu.children].map((c) => c.textContent),
          [...menu.querySelectorAll('.isActive')].map((c) => c.textContent),
        ];
      });
    // A stored limit outside the choices still applies.
    assert.deepEqual(await read(), ['9', 'none', ['4', '5', '6', '7', '8', '10', '12'], []]);
    await click(page, '.playerLimitBtn');
    assert.equal((await read())[1], 'flex');
    await page.evaluate(() => document.querySelector('.playerLimitOption[data-value="5"]').click());
    assert.deepEqual(await read(), ['5', 'none', ['4', '5', '6', '7', '8', '10', '12'], ['5']]);
    assert.equal(await page.evaluate(() => window.dpsApp.meter.playerLimit), 5);
    assert.deepEqual((await shell.calls('update_settings')).pop().args, { key: 'dpsMeter.playerLimit', value: '5' });
    await click(page, '.playerLimitBtn');
    await page.mouse.click(5, 300);
    assert.equal((await read())[1], 'none');
    await settle(page);
  });
});

test('while a panel is open in the window the meter draws at most once per second', async () => {
  await withPage(env, { clock: 'paused' }, async ({ page, shell }) => {
    const names = () => page.evaluate(() => [...document.querySelectorAll('.list .item:not([hidden]) .name')].map((el) => el.textContent));
    await page.evaluate(() => document.querySelector('.settingsPanel').classList.add('isOpen'));
    await shell.emit('dps-update', snapshot([[1, 'First', 10, 10]]));
    await page.clock.runFor(150);
    assert.deepEqual(await names(), ['First']);
    await shell.emit('dps-update', snapshot([[2, 'Second', 10, 10]]));
    await page.clock.runFor(700);
    assert.deepEqual(await names(), ['First']);
    await page.clock.runFor(400);
    assert.deepEqual(await names(), ['Second']);
    // Closed again: every pass draws.
    await page.evaluate(() => document.querySelector('.settingsPanel').classList.remove('isOpen'));
    await shell.emit('dps-update', snapshot([[3, 'Third', 10, 10]]));
    await page.clock.runFor(150);
    assert.deepEqual(await names(), ['Third']);
  });
});

test('stored settings the meter applies at start, with their defaults and bounds', async () => {
  const cases = [
    {
      stored: {},
      expected: {
        display: 'DPS',
        round: true,
        totals: true,
        limit: 6,
        theme: 'aion2',
        legacy: false,
        slim: false,
        namesBold: true,
        windowOpacity: '0.4',
        fill: '0.8',
        nameSize: '15px',
        mode: 'bossTargets',
      },
    },
    {
      stored: {
        'dpsMeter.displayMode': 'both',
        'dpsMeter.roundDps': 'false',
        'dpsMeter.showTotalDps': 'false',
        'dpsMeter.playerLimit': '3',
        'dpsMeter.theme': 'frost',
        'dpsMeter.betaUi': 'false',
        'dpsMeter.slimMode': 'true',
        'dpsMeter.mainPlayerNamesBold': 'false',
        'dpsMeter.windowOpacity': '0',
        'dpsMeter.meterFillOpacity': '5',
        // Past the one-time reset of the bar opacity, so the stored value counts.
        'dpsMeter.migration.opacityReset1': 'done',
        'dpsMeter.bossNameSize': '30',
        'dpsMeter.defaultMeterMode': 'allTargets',
      },
      expected: {
        display: 'BOTH',
        round: false,
        totals: false,
        limit: 3,
        theme: 'frost',
        legacy: true,
        slim: true,
        namesBold: false,
        windowOpacity: '0',
        fill: '0.1',
        nameSize: '20px',
        mode: 'allTargets',
      },
    },
    {
      stored: {
        'dpsMeter.displayMode': 'weird',
        'dpsMeter.playerLimit': '0',
        'dpsMeter.theme': 'neon',
        'dpsMeter.meterFillOpacity': 'x',
        // Past the one-time reset of the bar opacity, so the stored value counts.
        'dpsMeter.migration.opacityReset1': 'done',
        'dpsMeter.bossNameSize': '9.3',
        'dpsMeter.defaultMeterMode': 'mostDamage',
        'dpsMeter.windowOpacity': '140',
      },
      expected: {
        display: 'DPS',
        round: true,
        totals: true,
        limit: 6,
        theme: 'aion2',
        legacy: false,
        slim: false,
        namesBold: true,
        windowOpacity: '1',
        fill: '1',
        nameSize: '9.5px',
        mode: 'bossTargets',
      },
    },
  ];
  for (const c of cases) {
    await withPage(env, { initScripts: [storageScript(c.stored)] }, async ({ page, shell }) => {
      const seen = await page.evaluate(() => {
        const app = window.dpsApp;
        const root = document.documentElement;
        const variable = (name) => root.style.getPropertyValue(name) || getComputedStyle(root).getPropertyValue(name).trim();
        return {
          display: document.querySelector('.metricToggleBtn').textContent,
          round: app.meter.roundDps,
          totals: app.meter.showTotalDps,
          limit: app.meter.playerLimit,
          theme: root.dataset.theme,
          legacy: document.body.classList.contains('legacyUi'),
          slim: document.querySelector('.meter').classList.contains('slim'),
          namesBold: document.body.classList.contains('mainPlayerNamesBold'),
          windowOpacity: variable('--window-opacity'),
          fill: variable('--meter-fill-opacity'),
          nameSize: variable('--boss-name-size'),
          mode: app.meter.targetSelection,
        };
      });
      assert.deepEqual(seen, c.expected, JSON.stringify(c.stored));
      assert.deepEqual(
        (await shell.calls('set_target_mode')).map((x) => x.args),
        [{ mode: c.expected.mode }],
      );
    });
  }
});

test('a click on a row asks for its details by the last target, or pins it here when that fails', async () => {
  const cases = [
    [{ targetMode: 'bossTargets', targetId: 77, targetName: 'Krao' }, {}, { defaultTargetAll: false, defaultTargetId: 77 }],
    [{ targetMode: 'lastHitByMe', targetId: 0, targetName: '' }, {}, { defaultTargetAll: true, defaultTargetId: null }],
    [{ targetMode: 'lastHitByMe', targetId: 0, targetName: 'Krao' }, {}, { defaultTargetAll: false, defaultTargetId: null }],
    [{ targetMode: 'trainTargets', targetId: 5, targetName: '' }, {}, { defaultTargetAll: true, defaultTargetId: 5 }],
    [{ targetMode: 'trainTargets', targetId: 5, targetName: '' }, { 'dpsMeter.trainSelectionMode': 'highestDamage' }, { defaultTargetAll: false, defaultTargetId: 5 }],
    [{ targetMode: 'allTargets', targetId: 0, targetName: '' }, {}, { defaultTargetAll: true, defaultTargetId: null }],
    [{ targetMode: 'allTargets', targetId: 8, targetName: '' }, {}, { defaultTargetAll: false, defaultTargetId: 8 }],
  ];
  await withPage(env, {}, async ({ page, shell }) => {
    let battleTime = 100;
    for (const [fields, stored, options] of cases) {
      // Stored as the settings view stores it (the page validates the key at start).
      await page.evaluate((values) => {
        window.javaBridge.setSetting('dpsMeter.trainSelectionMode', values['dpsMeter.trainSelectionMode'] || 'all');
      }, stored);
      battleTime += 1;
      await push(page, shell, snapshot([[31, 'Ann', 10, 10, '치유성']], { ...fields, battleTime }));
      await shell.clearCalls();
      await click(page, '.list .item[data-row-id="31"]');
      await settle(page);
      assert.deepEqual(
        (await shell.calls('request_details_view')).map((c) => c.args.payload),
        [{ kind: 'row', row: { id: 31, name: 'Ann', job: '치유성', isIdentifying: false }, ...options }],
        JSON.stringify(fields),
      );
    }
    // Refused: the details open here on the row, pinned, and hovering then shows no tooltip.
    await shell.reject('request_details_view', 'no window');
    await page.evaluate(() => {
      window.__opened = [];
      const ui = window.dpsApp.detailsUI;
      const open = ui.open.bind(ui);
      ui.open = (row, opts) => {
        window.__opened.push([row && row.id, opts]);
        return open(row, opts);
      };
    });
    await click(page, '.list .item[data-row-id="31"]');
    await settle(page);
    assert.deepEqual(await page.evaluate(() => window.__opened), [['31', { pin: true, defaultTargetAll: false, defaultTargetId: 8 }]]);
    // At the row's left edge, beside the open panel.
    await page.hover('.list .item[data-row-id="31"]', { position: { x: 5, y: 5 } });
    await settle(page);
    assert.equal(await page.evaluate(() => document.querySelector('.hoverDetailsTooltip').classList.contains('isVisible')), false);
  });
});
