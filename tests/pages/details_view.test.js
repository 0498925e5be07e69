// The details view over the fake shell: the skills table with DOT folding, the actor split,
// stale replies, the title, saved fights, the charts and the settings menu.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { pagesEnvironment, withPage } = require('./support/harness');
const { storageScript } = require('./support/meter_page');
const { loadModule, moduleScript } = require('./support/modules');

const env = pagesEnvironment(before, after);
const SHOTS = process.env.KV_DETAILS_SHOTS || '';

const HOOKS = {
  get_details_context: () => window.__ctx || null,
  get_skill_details: (args) => (window.__skillFor ? window.__skillFor(args) : null),
};

// Replies: the context and, per actor filter, the skill rows of target 900.
const DATA = `(() => {
  window.__ctx = {
    currentTargetId: 900,
    targets: [{ targetId: 900, targetName: '', maxHp: 0, battleTime: 30000, lastDamageTime: 1700000030000, totalDamage: 1000, actorDamage: { '7': 600, '8': 400 } }],
    actors: [
      { actorId: 7, nickname: 'Aria', job: 'Gladiator', partyHeal: 0, damageReceived: 0, isSupporter: false },
      { actorId: 8, nickname: 'Bex', job: 'Cleric', partyHeal: 0, damageReceived: 0, isSupporter: true },
    ],
  };
  const row = (f) => Object.assign({ time: 1, multiHitCount: 0, multiHitDamage: 0, crit: 0, parry: 0, back: 0, perfect: 0, double: 0, smite: 0, powershard: 0, regen: 0, minDmg: 10, maxDmg: 10 }, f);
  const stamps = (n, every) => Array.from({ length: n }, (_, i) => 500 + i * every);
  window.__rows = [
    row({ actorId: 7, job: 'Gladiator', code: 11120000, name: 'Slash', time: 3, dmg: 300, minDmg: 2147483647, maxDmg: 150, crit: 2, hitTimestamps: stamps(3, 9000), specs: [true, false, false, false, true] }),
    row({ actorId: 7, job: 'Gladiator', code: 11120000, name: 'Slash', isDot: true, time: 4, dmg: 200, minDmg: 50, maxDmg: 60, hitTimestamps: stamps(4, 6000) }),
    row({ actorId: 8, job: 'Cleric', code: 17010000, name: 'Smite', time: 5, dmg: 400, minDmg: 70, maxDmg: 90, hitTimestamps: stamps(40, 700) }),
    row({ actorId: 8, job: 'Cleric', code: 17020000, name: 'Nothing', time: 2, dmg: 0 }),
    row({ actorId: 8, job: 'Cleric', code: 17030000, name: 'Minus', time: 2, dmg: '-3' }),
  ];
  window.__skillFor = (args) => {
    const ids = Array.isArray(args.actorIds) ? args.actorIds : null;
    const skills = window.__rows.filter((r) => !ids || ids.includes(r.actorId));
    return { targetId: args.targetId, totalTargetDamage: 900, battleTime: 30000, skills, healSkills: [], pingHistory: [{ tsMs: 2000, pingMs: 40 }, { tsMs: 15000, pingMs: 80 }, { tsMs: 28000, pingMs: 55 }] };
  };
})();`;

const settle = (page) => page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 0)));

async function primeContext(page) {
  await page.evaluate(() => window.dpsData.getDetailsContext());
  await page.waitForFunction(() => window.dpsData.getDetailsContext() !== null);
}

function table(page) {
  return page.evaluate(() =>
    [...document.querySelectorAll('.detailsPanel .skills .skillRow')]
      .filter((r) => !r.hidden)
      .map((r) => {
        const cell = (k) => r.querySelector('.col-' + k).textContent;
        return [r.querySelector('.skillName').textContent, cell('hit'), cell('dmg'), cell('dmgpct'), cell('mindmg'), cell('avgdmg'), cell('maxdmg')];
      }),
  );
}

function stats(page) {
  return page.evaluate(() =>
    [...document.querySelectorAll('.detailsPanel .detailsStat')].filter((s) => !s.hidden).map((s) => [s.querySelector('.detailsStatLabel').textContent, s.querySelector('.detailsStatValue').textContent]),
  );
}

const withDetails = (options, fn) => withPage(env, { handlers: HOOKS, initScripts: [DATA], ...options }, fn);

test('the skills table: dropped rows, the Min of no direct hit, DOT folding, sorting, party bars and stats', async () => {
  await withDetails({}, async ({ page, pageErrors }) => {
    await page.setViewportSize({ width: 1400, height: 900 });
    await primeContext(page);
    await page.evaluate(() => window.dpsApp.detailsUI.open(null, { defaultTargetAll: true, pin: true, force: true }));

    // Folded: Slash covers its DOT in Dmg, D%, Min, Avg and Max; hits stay its own.
    assert.deepEqual(await table(page), [
      ['Slash', '3', '500', '55.6%', '50', '71', '150'],
      ['Smite', '5', '400', '44.4%', '70', '80', '90'],
    ]);
    assert.equal(await page.textContent('.detailsFightTitle'), 'Fight vs Mob #900 - ' + loadModule('src/lib/formats.js').formatFightDate(1700000000000, 'en'));
    assert.equal(await page.locator('.detailsFightTitle .difficultyBadge').count(), 0, 'dungeon 0 has no badge');

    // Unfolded: the parent's own figures (no direct hit: Min 0) and the DOT sub-row.
    await page.click('.skillRow.hasDot');
    assert.deepEqual(await table(page), [
      ['Slash', '3', '300', '33.3%', '0', '100', '150'],
      ['• Slash - DOT', '4', '200', '22.2%', '50', '50', '60'],
      ['Smite', '5', '400', '44.4%', '70', '80', '90'],
    ]);
    assert.equal(await page.locator('.skillRow.isDotSub .skillName').evaluate((el) => getComputedStyle(el).fontStyle), 'italic');
    await page.click('.skillRow.hasDot');
    assert.equal((await table(page)).length, 2, 'folds again');

    // Sorting: another key starts descending (name ascending), the same key flips.
    const order = async () => (await table(page)).map((r) => r[0]);
    await page.click('.skillHeadCell.col-maxdmg');
    assert.deepEqual(await order(), ['Slash', 'Smite']);
    await page.click('.skillHeadCell.col-maxdmg');
    assert.deepEqual(await order(), ['Smite', 'Slash']);
    await page.click('.skillHeadCell.col-name');
    assert.deepEqual(await order(), ['Slash', 'Smite']);
    assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('.skillHeadCell.isSorted')].map((c) => [c.dataset.sortKey, c.dataset.sortDir])), [['name', 'asc']]);

    // Party bars: All, then the actors by damage; the supporter is marked.
    const bars = await page.evaluate(() =>
      [...document.querySelectorAll('.detailsPartyBar')].map((b) => [
        b.querySelector('.detailsPartyName').textContent,
        b.classList.contains('isSelected'),
        b.querySelector('.detailsPartyShare') ? b.querySelector('.detailsPartyShare').textContent : '',
        !!b.querySelector('.supporterBadge'),
      ]),
    );
    assert.deepEqual(bars, [
      ['All', true, '', false],
      ['Aria', false, '60.0%', false],
      ['Bex', false, '40.0%', true],
    ]);
    const slots = await stats(page);
    assert.deepEqual(slots.slice(0, 4), [
      ['Total Damage', '900'],
      ['Contribution', '90.0%'],
      ['Combat Time', '00:30'],
      ['Hits', '8'],
    ]);
    assert.equal(slots.length, 12);

    // HEAL mode: six slots, no rows (there are no heals).
    await page.click('.detailsModeBtn[data-mode="heal"]');
    assert.deepEqual((await stats(page)).map((s) => s[0]), ['Total Healing', 'HPS', 'Combat Time', 'Heal Ticks', 'HoT Ticks', 'Skills']);
    assert.deepEqual(await table(page), []);
    await page.click('.detailsModeBtn[data-mode="dmg"]');
    assert.equal((await table(page)).length, 2);

    // The grid: a measured name column and one track per visible column.
    const grid = await page.evaluate(() => document.querySelector('.detailsSkillsTable').style.getPropertyValue('--skill-grid-cols'));
    assert.match(grid, /^\d+px minmax\(38px, 0\.75fr\)/);
    assert.deepEqual(pageErrors, []);
  });
});

test('compact damage: two decimals above a thousand, by absolute value', () => {
  const { formatCompactDamage } = loadModule('src/lib/formats.js');
  const cases = [
    [17900, '17.90k'],
    [5000, '5.00k'],
    [1500, '1.50k'],
    [1234567, '1.23m'],
    [950, '950'],
    [999.6, '1000'],
    [-1500, '-1.50k'],
    [-2500000, '-2.50m'],
    [NaN, '-'],
    ['17900', '-'],
  ];
  for (const [value, text] of cases) assert.equal(formatCompactDamage(value), text, String(value));
});

test('the stats block, the skills table and the party bars write compact damage with two decimals', async () => {
  await withDetails({}, async ({ page }) => {
    await page.setViewportSize({ width: 1400, height: 900 });
    for (const [damage, text] of [
      [17900, '17.90k'],
      [5000, '5.00k'],
      [1500, '1.50k'],
      [1234567, '1.23m'],
      [950, '950'],
    ]) {
      // One actor, one hit, one second: every figure of the view is that damage.
      await page.evaluate((dmg) => {
        window.__ctx = {
          currentTargetId: 900,
          targets: [{ targetId: 900, targetName: '', maxHp: 0, battleTime: 1000, lastDamageTime: 1700000001000, totalDamage: dmg, actorDamage: { 7: dmg } }],
          actors: [{ actorId: 7, nickname: 'Aria', job: 'Gladiator', partyHeal: 0, damageReceived: 0, isSupporter: false }],
        };
        window.__rows = [{ actorId: 7, job: 'Gladiator', code: 11120000, name: 'Slash', time: 1, dmg, minDmg: dmg, maxDmg: dmg, hitTimestamps: [500] }];
        window.dpsData.getDetailsContext();
      }, damage);
      await page.waitForFunction((dmg) => (JSON.parse(window.dpsData.getDetailsContext() || '{}').targets || [])[0].totalDamage === dmg, damage);
      await page.evaluate(() => window.dpsApp.detailsUI.open(null, { defaultTargetAll: true, pin: true, force: true }));
      const statValue = (await stats(page)).find(([label]) => label === 'Total Damage')[1];
      const bar = await page.$eval('.detailsPartyBar[data-actor-id="7"]', (b) => [b.querySelector('.detailsPartyDps').textContent, b.querySelector('.detailsPartyTotal').textContent]);
      assert.deepEqual(
        { stat: statValue, row: (await table(page))[0], bar },
        { stat: text, row: ['Slash', '1', text, '100.0%', text, text, text], bar: [text + '/s', text] },
        String(damage),
      );
    }
  });
});

test('one actor: every stat reads "actor / all", and picking All clears the filter', async () => {
  await withDetails({}, async ({ page, shell }) => {
    await page.setViewportSize({ width: 1400, height: 900 });
    await primeContext(page);
    await shell.clearCalls();
    await page.evaluate(() => window.dpsApp.detailsUI.open({ id: 7, name: 'Aria', job: 'Gladiator' }, { defaultTargetId: 900, pin: true, force: true }));
    const asked = (await shell.calls('get_skill_details')).map((c) => c.args.actorIds);
    assert.deepEqual(asked.sort(), [[7], null].sort());
    const slots = await stats(page);
    assert.deepEqual(slots.slice(0, 4), [
      ['Total Damage', '500 / 900'],
      ['Contribution', '50.0% / 90.0%'],
      ['Combat Time', '00:30 / 00:30'],
      ['Hits', '3 / 8'],
    ]);
    const mine = await page.evaluate(() => document.querySelector('.detailsStatMine').style.color);
    assert.equal(mine, 'rgb(79, 209, 197)', 'the actor part in the class colour');
    assert.deepEqual((await table(page)).map((r) => r[0]), ['Slash']);
    assert.equal(await page.evaluate(() => window.dpsApp.detailsUI.state().label), 'Aria');

    await page.click('.detailsPartyBar.isAll');
    await page.waitForFunction(() => document.querySelectorAll('.detailsPanel .skills .skillRow:not([hidden])').length === 2);
    assert.equal((await stats(page))[0][1], '900');
    assert.deepEqual(await page.evaluate(() => window.dpsApp.detailsUI.state().filter), null);
  });
});

test('a reply that arrives after the view was reopened is not drawn', async () => {
  await withDetails({}, async ({ page, shell }) => {
    await primeContext(page);
    await shell.hold('get_skill_details');
    await page.evaluate(() => {
      window.dpsApp.detailsUI.open(null, { defaultTargetAll: true, pin: true, force: true });
    });
    await shell.waitForHeld('get_skill_details', 1);
    await page.evaluate(() => {
      window.dpsApp.detailsUI.close();
      window.__reopened = window.dpsApp.detailsUI.open(null, { defaultTargetAll: true, pin: true, force: true });
    });
    await shell.waitForHeld('get_skill_details', 2);
    const reply = (name) => ({ targetId: 900, battleTime: 1000, totalTargetDamage: 10, skills: [{ actorId: 7, code: 1, name, time: 1, dmg: 10 }] });
    await shell.release('get_skill_details', reply('Stale'));
    await settle(page);
    assert.deepEqual(await table(page), []);
    await shell.release('get_skill_details', reply('Fresh'));
    await page.evaluate(() => window.__reopened);
    assert.deepEqual((await table(page)).map((r) => r[0]), ['Fresh']);
  });
});

test('titles: 12-hour local dates per language, the difficulty badge, and a saved fight filtered in the page', async () => {
  const fixtures = { '/i18n/dungeons/en.json': { 3002: { name: 'Hall', difficulty: 'hard' } } };
  await withDetails({ fixtures }, async ({ page, shell }) => {
    await page.setViewportSize({ width: 1400, height: 900 });
    const f = loadModule('src/lib/formats.js').formatFightDate;
    const at = (h, m) => new Date(2025, 0, 2, h, m).getTime();
    const dates = [f(at(15, 7), 'ko'), f(at(0, 5), 'en'), f(at(12, 0), 'en'), f(at(11, 59), 'zh-Hans'), f(at(23, 1), 'zh-Hant'), f(at(9, 30), 'de')];
    assert.deepEqual(dates, ['2025-01-02 @ 오후 3:07', '2025-01-02 @ 12:05 AM', '2025-01-02 @ 12:00 PM', '2025-01-02 @ 上午 11:59', '2025-01-02 @ 下午 11:01', '2025-01-02 @ 9:30 AM']);

    const record = await page.evaluate(() => ({
      id: 'auto_900_1',
      bossName: 'Warden',
      targetId: 900,
      startTimeMs: new Date(2025, 0, 2, 15, 7).getTime(),
      durationMs: 30000,
      totalDamage: 900,
      dungeonId: 3002,
      details: window.__skillFor({ targetId: 900, actorIds: null }),
      actors: window.__ctx.actors,
    }));
    await shell.clearCalls();
    await page.evaluate((r) => window.dpsApp.detailsUI.openHistoryFight(r), record);
    assert.equal(await page.textContent('.detailsFightTitle'), 'Fight vs WardenHard - 2025-01-02 @ 3:07 PM');
    assert.deepEqual(await page.evaluate(() => [...document.querySelector('.detailsFightTitle .difficultyBadge').classList]), ['difficultyBadge', 'difficulty-hard']);
    assert.equal((await table(page)).length, 2);

    // An actor bar filters the stored rows; nothing is asked of the back end.
    await page.click('.detailsPartyBar[data-actor-id="8"]');
    await page.waitForFunction(() => document.querySelectorAll('.detailsPanel .skills .skillRow:not([hidden])').length === 1);
    assert.deepEqual((await table(page)).map((r) => r[0]), ['Smite']);
    assert.deepEqual(await shell.calls('get_skill_details'), []);
    assert.deepEqual(await shell.calls('get_details_context'), []);

    // In Korean, with no dungeon.
    await page.evaluate(() => window.i18n.setLanguage('ko', { persist: false }));
    await page.evaluate((r) => window.dpsApp.detailsUI.openHistoryFight({ ...r, dungeonId: 0 }), record);
    assert.match(await page.textContent('.detailsFightTitle'), / Warden - 2025-01-02 @ 오후 3:07$/);
    assert.equal(await page.locator('.detailsFightTitle .difficultyBadge').count(), 0);

    // Closing drops the saved fight: the next details call asks the back end again.
    await page.evaluate(() => window.dpsApp.detailsUI.close());
    assert.equal(await page.evaluate(() => window._historyDetailsOverride), null);
  });
});

// Colour pixels of a canvas near an rgb colour.
function countColour(page, selector, [r, g, b], tolerance = 40) {
  return page.evaluate(
    ([sel, want, tol]) => {
      const canvas = document.querySelector(sel);
      const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
      let n = 0;
      for (let i = 0; i < data.length; i += 4) {
        if (data[i + 3] > 100 && Math.abs(data[i] - want[0]) < tol && Math.abs(data[i + 1] - want[1]) < tol && Math.abs(data[i + 2] - want[2]) < tol) n += 1;
      }
      return n;
    },
    [selector, [r, g, b], tolerance],
  );
}

test('chart helpers: grid, rolling window, axis labels, DPS samples and lanes', () => {
  const c = { ...loadModule('src/details/chartParts.js'), ...loadModule('src/details/dpsChart.js'), ...loadModule('src/details/timeline.js') };
  const got = (() => {
    const hits = [{ t: 1000, dmg: 5000 }];
    const samples = c.sampleDps(hits, 20000, 5000);
    const rows = Array.from({ length: 18 }, (_, i) => ({ name: 'S' + i, code: String(i), dmg: 100 - i, time: 1, hitTimestamps: [i * 100] }));
    rows.push({ name: 'NoStamps', code: '99', dmg: 1000, time: 1, hitTimestamps: [] });
    return {
      grid: [40000, 60000, 60001, 200000, 300000, 300001, 400000].map(c.gridIntervalMs),
      window: [20000, 100000, 200000].map(c.rollingWindowMs),
      axis: [0, 999.6, 1000, 9940, 10000, 15400, 1000000, 2500000].map(c.axisDps),
      clock: [0, 90, 605].map(c.clockLabel),
      samples: [samples[0], samples[5], samples[29], samples[30], samples.length],
      boss: c.bossFractions([{ t: 0, dmg: 1 }, { t: 10000, dmg: 3 }], 20000).filter((_, i) => i % 50 === 0),
      lanes: c.buildLanes(rows, (a, b) => b.dmg - a.dmg).map((l) => l.name),
      bezier: c.catmullRomControls({ x: 0, y: 0 }, { x: 10, y: 0 }, { x: 20, y: 10 }, { x: 30, y: 10 }),
    };
  })();
  assert.deepEqual(got.grid, [10000, 10000, 30000, 30000, 30000, 60000, 60000]);
  assert.deepEqual(got.window, [5000, 10000, 15000]);
  assert.deepEqual(got.axis, ['0', '1000', '1K', '9.9K', '10K', '15K', '1M', '2.5M']);
  assert.deepEqual(got.clock, ['0:00', '1:30', '10:05']);
  // 5000 damage at 1 s over a 5 s window: 1000/s from the first sample at or after 1 s
  // (sample 5 is 1 s) until the hit leaves the window at 6 s (sample 30).
  assert.deepEqual(got.samples, [0, 1000, 1000, 0, 101]);
  assert.deepEqual(got.boss, [0.75, 0, 0]);
  assert.equal(got.lanes.length, 15);
  assert.deepEqual(got.lanes.slice(0, 2), ['S0', 'S1']);
  assert.ok(!got.lanes.includes('NoStamps'));
  assert.deepEqual(got.bezier, [
    { x: 15, y: 2.5 },
    { x: 15, y: 7.5 },
  ]);
});

test('the charts drawn: lines, boss health, ping axis, timeline marks (pixel probes and screenshots)', async () => {
  await withDetails({}, async ({ page }) => {
    await page.setViewportSize({ width: 1200, height: 900 });
    await page.addScriptTag({ content: moduleScript('src/details/dpsChart.js', '__dpsChart') + moduleScript('src/details/timeline.js', '__timeline') });
    await primeContext(page);
    await page.evaluate(() => window.dpsApp.detailsUI.open(null, { defaultTargetAll: true, pin: true, force: true }));
    await page.click('.detailsChartSection .detailsSectionHeader');
    await page.click('.detailsTimelineSection .detailsSectionHeader');
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));

    const legend = await page.evaluate(() => [...document.querySelectorAll('.dpsChartLegend .chartLegendItem')].map((i) => i.textContent));
    assert.deepEqual(legend, ['DPS', 'Boss HP', 'Ping']);
    const axis = await page.evaluate(() => [...document.querySelectorAll('.dpsChartXAxis .chartAxisLabel')].map((l) => l.textContent));
    assert.deepEqual(axis, ['0:00', '0:10', '0:20', '0:30']);
    assert.ok((await countColour(page, '.dpsChartCanvas', [79, 209, 197])) > 50, 'the Gladiator line');
    assert.ok((await countColour(page, '.dpsChartCanvas', [242, 193, 90])) > 50, 'the Cleric line');
    assert.ok((await countColour(page, '.dpsChartCanvas', [220, 60, 60])) > 20, 'the boss health line');

    const lanes = await page.evaluate(() => [...document.querySelectorAll('.timelineLegend .timelineLegendItem')].map((i) => i.textContent));
    assert.deepEqual(lanes, ['Smite', 'Slash', 'Slash - DOT'], 'in the skills-table order');
    const marks = await page.evaluate(() =>
      window.__timeline.renderTimeline(
        { canvas: document.querySelector('.timelineCanvas'), viewport: document.querySelector('.timelineViewport'), legend: null, axis: null },
        { battleTimeMs: 30000, skills: window.__rows.filter((r) => r.name === 'Smite') },
        null,
        {},
      ),
    );
    assert.deepEqual(marks.lanes, [{ name: 'Smite', hits: 40 }]);
    assert.equal(marks.marks, 40);

    // One ping sample: no visible curve, but the right axis and its legend item.
    const one = await page.evaluate(() => {
      const details = { battleTimeMs: 30000, skills: window.__rows.slice(0, 1), pingHistory: [{ tsMs: 1000, pingMs: 33 }] };
      const r = window.__dpsChart.renderDpsChart({ canvas: document.createElement('canvas'), legend: document.createElement('div') }, details, null, {});
      return r.pingTop;
    });
    assert.equal(one, 33);

    // open() answers once the panel is filled; its charts draw in the next frame.
    await page.evaluate(() => window.dpsApp.detailsUI.open(null, { defaultTargetAll: true, pin: true, force: true }));
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    if (SHOTS) {
      fs.mkdirSync(SHOTS, { recursive: true });
      await page.locator('.detailsChartSection').screenshot({ path: path.join(SHOTS, 'details_dps_chart.png') });
      await page.locator('.detailsTimelineSection').screenshot({ path: path.join(SHOTS, 'details_timeline.png') });
      await page.locator('.detailsPanel').screenshot({ path: path.join(SHOTS, 'details_panel.png') });
    }
    // Without rows the charts are cleared.
    const cleared = await page.evaluate(() => {
      const canvas = document.querySelector('.dpsChartCanvas');
      window.__dpsChart.renderDpsChart({ canvas, legend: document.querySelector('.dpsChartLegend') }, { battleTimeMs: 0, skills: [] }, null, {});
      return [canvas.width, canvas.height, document.querySelector('.dpsChartLegend').children.length];
    });
    assert.deepEqual(cleared, [0, 0, 0]);
  });
});

test('the settings menu: stored values clamped, the hidden and seen columns, screenshot choices', async () => {
  const stored = {
    'dpsMeter.detailsBackgroundOpacity': '1.7',
    'dpsMeter.detailsFontSize': '9',
    'dpsMeter.detailsIconSize': 'abc',
    'dpsMeter.detailsHiddenColumns': 'not json',
  };
  const options = { replies: { default_screenshot_folder: '/home/u/Pictures/Korvane DPS Meter' }, initScripts: [storageScript(stored)] };
  await withDetails(options, async ({ page, shell }) => {
    const applied = await page.evaluate(() => {
      const panel = document.querySelector('.detailsPanel');
      const v = (name) => panel.style.getPropertyValue(name);
      return [
        v('--details-bg-opacity'),
        v('--details-font-size'),
        v('--details-skill-icon-size'),
        document.documentElement.style.getPropertyValue('--tooltip-skill-icon-size'),
        document.querySelector('.detailsOpacityInput').value,
        document.querySelector('.detailsOpacityValue').textContent,
        document.querySelector('.detailsFontSizeValue').textContent,
      ];
    });
    assert.deepEqual(applied, ['1', '11px', '36px', '20px', '100', '100%', '11px']);

    const columns = () =>
      page.evaluate(() => [
        [...document.querySelectorAll('.detailsColumnToggle')].filter((t) => !t.checked).map((t) => t.dataset.column),
        [...document.querySelector('.detailsPanel').classList].filter((c) => c.startsWith('hide-col-')),
      ]);
    await page.setViewportSize({ width: 1400, height: 900 });
    const openPanel = () => page.evaluate(() => window.dpsApp.detailsUI.open(null, { defaultTargetAll: true, pin: true, force: true }));
    await openPanel();
    assert.deepEqual(await columns(), [
      ['powershard', 'regen'],
      ['hide-col-powershard', 'hide-col-regen'],
    ]);

    await page.click('.detailsSettingsBtn');
    assert.equal(await page.evaluate(() => document.querySelector('.detailsSettingsMenu').classList.contains('isOpen')), true);
    await page.check('.detailsColumnToggle[data-column="powershard"]');
    const saved = await page.evaluate(() => [localStorage.getItem('dpsMeter.detailsHiddenColumns'), localStorage.getItem('dpsMeter.detailsSeenColumns')]);
    assert.deepEqual(saved.map((t) => JSON.parse(t)), [['regen'], ['powershard']]);

    // The slider stores its value at once; the save-to-folder box takes the default folder.
    await page.evaluate(() => {
      const input = document.querySelector('.detailsOpacityInput');
      input.value = '35';
      input.dispatchEvent(new Event('input', { bubbles: true }));
    });
    assert.equal(await page.evaluate(() => localStorage.getItem('dpsMeter.detailsBackgroundOpacity')), '0.35');
    await page.check('.detailsSaveScreenshotCheckbox');
    assert.equal(await page.evaluate(() => localStorage.getItem('dpsMeter.detailsScreenshotFolder')), '/home/u/Pictures/Korvane DPS Meter');
    assert.equal(await page.evaluate(() => document.querySelector('.detailsSettingsFolder').hidden), false);
    const sent = (await shell.calls('update_settings')).map((c) => [c.args.key, c.args.value]);
    assert.ok(sent.some(([k, v]) => k === 'dpsMeter.detailsSaveScreenshotToFolder' && v === 'true'));

    // A click elsewhere closes the menu.
    await page.mouse.click(5, 300);
    assert.equal(await page.evaluate(() => document.querySelector('.detailsSettingsMenu').classList.contains('isOpen')), false);

    // After a restart PS stays shown (it is in the seen list), Regen stays hidden.
    await page.reload();
    await page.waitForFunction(() => window.dpsApp && window.dpsApp.started === true);
    assert.deepEqual(await columns(), [['regen'], ['hide-col-regen']]);
    await openPanel();

    // Every toggle off: the skill name and the Front column remain.
    await page.click('.detailsSettingsBtn');
    for (const key of await page.evaluate(() => [...document.querySelectorAll('.detailsColumnToggle:checked')].map((t) => t.dataset.column))) {
      await page.uncheck(`.detailsColumnToggle[data-column="${key}"]`);
    }
    const left = await page.evaluate(() => {
      window.dpsApp.detailsUI.updateGridColumns();
      const grid = document.querySelector('.detailsSkillsTable').style.getPropertyValue('--skill-grid-cols');
      return [grid, [...document.querySelectorAll('.skillHeadCell')].filter((c) => getComputedStyle(c).display !== 'none').map((c) => c.dataset.sortKey)];
    });
    assert.deepEqual(left, ['minmax(90px, 3fr) minmax(20px, 0.72fr)', ['name', 'frontal']]);
  });
});
