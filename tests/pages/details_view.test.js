// The details view over the fake shell: the skills table with DOT folding, the actor split,
// stale replies, the title, saved fights, the charts and the settings menu.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { pagesEnvironment, withPage } = require('./support/harness');
const { click } = require('./support/page_click');
const { waitFor } = require('./support/page_wait');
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
    return { targetId: args.targetId, totalTargetDamage: 1000, battleTime: 30000, skills, healSkills: [], pingHistory: [{ tsMs: 2000, pingMs: 40 }, { tsMs: 15000, pingMs: 80 }, { tsMs: 28000, pingMs: 55 }] };
  };
})();`;

const settle = (page) => page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 0)));

async function primeContext(page) {
  await page.evaluate(() => window.dpsData.getDetailsContext());
  await waitFor(page, () => window.dpsData.getDetailsContext() !== null);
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
    await click(page, '.skillRow.hasDot');
    assert.deepEqual(await table(page), [
      ['Slash', '3', '300', '33.3%', '0', '100', '150'],
      ['• Slash - DOT', '4', '200', '22.2%', '50', '50', '60'],
      ['Smite', '5', '400', '44.4%', '70', '80', '90'],
    ]);
    assert.equal(await page.locator('.skillRow.isDotSub .skillName').evaluate((el) => getComputedStyle(el).fontStyle), 'italic');
    await click(page, '.skillRow.hasDot');
    assert.equal((await table(page)).length, 2, 'folds again');

    // Sorting: another key starts descending (name ascending), the same key flips.
    const order = async () => (await table(page)).map((r) => r[0]);
    await click(page, '.skillHeadCell.col-maxdmg');
    assert.deepEqual(await order(), ['Slash', 'Smite']);
    await click(page, '.skillHeadCell.col-maxdmg');
    assert.deepEqual(await order(), ['Smite', 'Slash']);
    await click(page, '.skillHeadCell.col-name');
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
    await click(page, '.detailsModeBtn[data-mode="heal"]');
    assert.deepEqual((await stats(page)).map((s) => s[0]), ['Total Healing', 'HPS', 'Combat Time', 'Heal Ticks', 'HoT Ticks', 'Skills']);
    assert.deepEqual(await table(page), []);
    await click(page, '.detailsModeBtn[data-mode="dmg"]');
    assert.equal((await table(page)).length, 2);

    // The grid: a measured name column and one track per visible column.
    const grid = await page.evaluate(() => document.querySelector('.detailsSkillsTable').style.getPropertyValue('--skill-grid-cols'));
    assert.match(grid, /^\d+px minmax\(38px, 0\.75fr\)/);
    assert.deepEqual(pageErrors, []);
  });
});

// The back end's replies for the recorded party boss fight (tests/data/replay/party_boss.txt,
// target 70001), as it names its rows, with a DOT of Test Strike's own beside Test Bleed's
// lone DOT.
const FIGHT = `(() => {
  window.__ctx = {
    currentTargetId: 70001,
    targets: [{ targetId: 70001, targetName: '', maxHp: 200000, battleTime: 38500, lastDamageTime: 1748754039500, totalDamage: 201900, actorDamage: { 1285: 67900, 1286: 24500, 1287: 109500 } }],
    actors: [
      { actorId: 1285, nickname: 'Alice', job: '검성', partyHeal: 0, damageReceived: 0, isSupporter: false },
      { actorId: 1286, nickname: 'Bob', job: '치유성', partyHeal: 0, damageReceived: 0, isSupporter: false },
      { actorId: 1287, nickname: 'Carl', job: '궁성', partyHeal: 0, damageReceived: 0, isSupporter: false },
    ],
  };
  const row = (f) => Object.assign({ multiHitCount: 0, multiHitDamage: 0, multiHitHits: 0, crit: 0, parry: 0, back: 0, frontal: 0, perfect: 0, double: 0, smite: 0, powershard: 0, regen: 0, isDot: false, hitTimestamps: [], specs: [false, false, false, false, false] }, f);
  const stamps = (n, every) => Array.from({ length: n }, (_, k) => k * every);
  window.__rows = [
    row({ actorId: 1285, job: '검성', code: 11020000, name: 'Test Strike', hitTimestamps: stamps(13, 3000), time: 13, dmg: 61500, multiHitCount: 3, multiHitDamage: 13500, multiHitHits: 9, minDmg: 3000, maxDmg: 4500, crit: 3 }),
    row({ actorId: 1285, job: '검성', code: 11020000, name: 'Test Strike - DOT', isDot: true, hitTimestamps: stamps(6, 6000), time: 6, dmg: 2400, minDmg: 400, maxDmg: 400 }),
    row({ actorId: 1285, job: '검성', code: 11030000, name: 'Test Bleed - DOT', isDot: true, hitTimestamps: stamps(10, 3850), time: 10, dmg: 4000, minDmg: 400, maxDmg: 400 }),
    row({ actorId: 1286, job: '치유성', code: 17010000, name: 'Test Smite', hitTimestamps: stamps(10, 3850), time: 10, dmg: 24500, minDmg: 2000, maxDmg: 2900 }),
    row({ actorId: 1287, job: '궁성', code: 14010000, name: 'Test Arrow', hitTimestamps: stamps(11, 3850), time: 11, dmg: 109500, minDmg: 2500, maxDmg: 80000 }),
  ];
  const heals = [row({ actorId: 1287, job: '궁성', code: 14010000, name: 'Test Arrow - HoT', isDot: true, time: 3, dmg: 1800, minDmg: 0, maxDmg: 0, specs: [] })];
  window.__skillFor = (args) => {
    const ids = Array.isArray(args.actorIds) ? args.actorIds : null;
    const mine = (r) => !ids || ids.includes(r.actorId);
    return { targetId: args.targetId, maxHp: 200000, totalTargetDamage: 201900, battleTime: 38500, startTime: 1748754001000, skills: window.__rows.filter(mine), healSkills: heals.filter(mine), pingHistory: [] };
  };
})();`;

const withFight = (options, fn) => withPage(env, { handlers: HOOKS, initScripts: [FIGHT], ...options }, fn);

async function openFight(page) {
  await page.setViewportSize({ width: 1400, height: 900 });
  await primeContext(page);
  await page.evaluate(() => window.dpsApp.detailsUI.open(null, { defaultTargetAll: true, pin: true, force: true }));
}

// The names as shown, with each row's fold state: 'folded', 'open', 'sub' or ''.
function foldedNames(page) {
  return page.evaluate(() =>
    [...document.querySelectorAll('.detailsPanel .skills .skillRow')]
      .filter((r) => !r.hidden)
      .map((r) => {
        const arrow = r.querySelector('.skillFoldArrow');
        const state = r.classList.contains('isDotSub') ? 'sub' : arrow.hidden ? '' : r.classList.contains('isFolded') ? 'folded' : 'open';
        return [r.querySelector('.skillName').textContent, state];
      }),
  );
}

test('the back end\'s DOT rows: named once in the page\'s words, folded under their own skill, a DOT alone on its own', async () => {
  const english = JSON.parse(fs.readFileSync(path.join(__dirname, '..', '..', 'web', 'i18n', 'ui', 'en.json'), 'utf8'));
  const cases = [
    ['the English suffix', {}, ' - DOT'],
    ['another suffix', { '/i18n/ui/en.json': { ...english, skills: { ...english.skills, dot: '{name} [DOT]' } } }, ' [DOT]'],
  ];
  for (const [name, fixtures, suffix] of cases) {
    await withFight({ fixtures }, async ({ page }) => {
      await openFight(page);
      assert.deepEqual(
        await foldedNames(page),
        [
          ['Test Arrow', ''],
          ['Test Strike', 'folded'],
          ['Test Smite', ''],
          ['Test Bleed' + suffix, ''],
        ],
        name,
      );
      await click(page, '.skillRow.hasDot');
      assert.deepEqual((await foldedNames(page)).slice(1, 3), [
        ['Test Strike', 'open'],
        ['\u2022 Test Strike' + suffix, 'sub'],
      ]);
      // The tooltip's skills come from the same model.
      const names = await page.evaluate(async () => (await window.dpsApp.getDetails({ id: null }, { targetId: 70001 })).skills.map((s) => s.name));
      assert.deepEqual(names, ['Test Strike', 'Test Strike' + suffix, 'Test Bleed' + suffix, 'Test Smite', 'Test Arrow'], name);
    });
  }
});

test('skill names are never clipped: folded, unfolded and in HEAL mode, at any text size', async () => {
  await withFight({}, async ({ page }) => {
    await openFight(page);
    const clipped = () =>
      page.evaluate(() =>
        [...document.querySelectorAll('.detailsPanel .skills .skillRow')]
          .filter((r) => !r.hidden)
          .filter((r) => {
            const cell = r.querySelector('.col-name').getBoundingClientRect();
            const name = r.querySelector('.skillName').getBoundingClientRect();
            return name.right > cell.right + 0.5;
          })
          .map((r) => r.querySelector('.skillName').textContent),
      );
    // The details settings menu's sliders, as the user moves them.
    const slide = (selector, value) =>
      page.evaluate(
        ([sel, v]) => {
          const input = document.querySelector(sel);
          input.value = String(v);
          input.dispatchEvent(new Event('input', { bubbles: true }));
        },
        [selector, value],
      );
    const steps = [
      ['folded', async () => {}],
      ['unfolded', () => click(page, '.skillRow.hasDot')],
      ['larger text', () => slide('.detailsFontSizeInput', 20)],
      ['larger icons', () => slide('.detailsIconSizeInput', 56)],
      ['HEAL mode', () => click(page, '.detailsModeBtn[data-mode="heal"]')],
    ];
    for (const [step, act] of steps) {
      await act();
      assert.ok((await table(page)).length > 0, step);
      assert.deepEqual(await clipped(), [], step);
    }
  });
});

test('per-second figures are whole numbers below a thousand: the party bars and HPS', async () => {
  await withFight({}, async ({ page }) => {
    await openFight(page);
    const bars = () => page.$$eval('.detailsPartyBar:not(.isAll)', (list) => list.map((b) => [b.querySelector('.detailsPartyName').textContent, b.querySelector('.detailsPartyDps').textContent]));
    // 24 500 over 38.5 s is 636.36 a second; 1 800 healed is 46.75.
    assert.deepEqual(await bars(), [
      ['Carl', '2.84k/s'],
      ['Alice', '1.76k/s'],
      ['Bob', '636/s'],
    ]);
    await click(page, '.detailsModeBtn[data-mode="heal"]');
    assert.deepEqual((await stats(page)).slice(0, 2), [
      ['Total Healing', '1.80k'],
      ['HPS', '47'],
    ]);
    // Those who healed nothing keep their bars, at 0.
    assert.deepEqual(await bars(), [
      ['Carl', '47/s'],
      ['Alice', '0/s'],
      ['Bob', '0/s'],
    ]);
  });
});

test('Min, Avg and Max describe the same hits: Avg between them in every row, and no Min or Max for heals', async () => {
  await withFight({}, async ({ page }) => {
    await openFight(page);
    const figures = async () => (await table(page)).map(([name, , , , min, avg, max]) => [name, min, avg, max]);
    // Test Strike: 61 500 in 13 hits, 13 500 of it from multi-hits: 3 692 a hit between 3 000
    // and 4 500; folded with its DOT's 6 hits of 400, 50 400 in 19.
    const steps = [
      [
        'folded',
        async () => {},
        [
          ['Test Arrow', '2.50k', '9.96k', '80.00k'],
          ['Test Strike', '400', '2.65k', '4.50k'],
          ['Test Smite', '2.00k', '2.45k', '2.90k'],
          ['Test Bleed - DOT', '400', '400', '400'],
        ],
      ],
      [
        'unfolded',
        () => click(page, '.skillRow.hasDot'),
        [
          ['Test Arrow', '2.50k', '9.96k', '80.00k'],
          ['Test Strike', '3.00k', '3.69k', '4.50k'],
          ['\u2022 Test Strike - DOT', '400', '400', '400'],
          ['Test Smite', '2.00k', '2.45k', '2.90k'],
          ['Test Bleed - DOT', '400', '400', '400'],
        ],
      ],
      ['HEAL mode', () => click(page, '.detailsModeBtn[data-mode="heal"]'), [['Test Arrow - HoT', '-', '600', '-']]],
    ];
    for (const [step, act, want] of steps) {
      await act();
      assert.deepEqual(await figures(), want, step);
    }
  });
});

test('HEAL mode keeps every party member\'s bar, the picked one marked, also when that player healed nothing', async () => {
  // Picked in DMG mode and then HEAL, or picked in HEAL mode: the party stays as in DMG mode.
  const party = (picked) => [
    ['All', false, '1.80k'],
    ['Carl', picked === 1287, '1.80k'],
    ['Alice', picked === 1285, '0'],
    ['Bob', false, '0'],
  ];
  const cases = [
    ['a player who healed, picked in DMG mode', 1287, false],
    ['a player who did not, picked in DMG mode', 1285, false],
    ['a player who healed, picked in HEAL mode', 1287, true],
    ['a player who did not, picked in HEAL mode', 1285, true],
  ];
  for (const [name, id, healFirst] of cases) {
    await withFight({}, async ({ page }) => {
      await openFight(page);
      if (healFirst) await click(page, '.detailsModeBtn[data-mode="heal"]');
      await click(page, `.detailsPartyBar[data-actor-id="${id}"]`);
      await waitFor(page, (actor) => {
        const bar = document.querySelector(`.detailsPartyBar[data-actor-id="${actor}"]`);
        return bar && bar.classList.contains('isSelected');
      }, id);
      if (!healFirst) await click(page, '.detailsModeBtn[data-mode="heal"]');
      const bars = await page.$$eval('.detailsPartyBar', (list) =>
        list.map((b) => [b.querySelector('.detailsPartyName').textContent, b.classList.contains('isSelected'), b.querySelector('.detailsPartyTotal') ? b.querySelector('.detailsPartyTotal').textContent : '1.80k']),
      );
      assert.deepEqual(bars, party(id), name);
    });
  }
});

test('each section header shows whether it is folded; the timeline\'s time labels stand whole inside its axis', async () => {
  await withFight({}, async ({ page }) => {
    await openFight(page);
    const headers = () =>
      page.$$eval('.detailsSectionHeader', (list) =>
        list.map((h) => {
          const arrow = getComputedStyle(h, '::before');
          return [h.textContent, h.getAttribute('aria-expanded'), arrow.content, arrow.transform === 'none' ? 'open' : 'turned'];
        }),
      );
    assert.deepEqual(await headers(), [
      ['DPS Chart', 'false', '"\u25bc"', 'turned'],
      ['Details', 'true', '"\u25bc"', 'open'],
      ['Skill Timeline', 'false', '"\u25bc"', 'turned'],
    ]);
    await click(page, '.detailsTimelineSection .detailsSectionHeader');
    await click(page, '.detailsSkillsSection .detailsSectionHeader');
    // The arrows turn in a short transition: read them once it has ended.
    await waitFor(page, () => !document.getAnimations().some((a) => a.effect && a.effect.target && a.effect.target.matches('.detailsSectionHeader')));
    assert.deepEqual((await headers()).map(([name, expanded, , arrow]) => [name, expanded, arrow]), [
      ['DPS Chart', 'false', 'turned'],
      ['Details', 'false', 'turned'],
      ['Skill Timeline', 'true', 'open'],
    ]);
    const labels = await page.evaluate(() => {
      const viewport = document.querySelector('.timelineViewport').getBoundingClientRect();
      return [...document.querySelectorAll('.timelineXAxis .chartAxisLabel')].map((l) => {
        const box = l.getBoundingClientRect();
        return [l.textContent, box.left >= viewport.left && box.right <= viewport.right];
      });
    });
    // 38.5 s in five steps of the fight's length, each label whole.
    assert.deepEqual(labels, [
      ['0:00', true],
      ['0:08', true],
      ['0:15', true],
      ['0:23', true],
      ['0:31', true],
      ['0:39', true],
    ]);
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
      await waitFor(page, (dmg) => (JSON.parse(window.dpsData.getDetailsContext() || '{}').targets || [])[0].totalDamage === dmg, damage);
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

    await click(page, '.detailsPartyBar.isAll');
    await waitFor(page, () => document.querySelectorAll('.detailsPanel .skills .skillRow:not([hidden])').length === 2);
    assert.equal((await stats(page))[0][1], '900');
    assert.deepEqual(await page.evaluate(() => window.dpsApp.detailsUI.state().filter), null);
  });
});

// During a fight the details context the view holds is a refresh old, and its totals lag the
// skills fetched since: the contribution is a share of the total each reply came with, one
// target or several, with and without an actor filter, and never above 100 %.
test('the contribution is a share of the total its skills came with', async () => {
  await withDetails({}, async ({ page }) => {
    await page.setViewportSize({ width: 1400, height: 900 });
    await page.evaluate(() => {
      const target = (targetId, totalDamage) => ({ targetId, targetName: '', maxHp: 0, battleTime: 30000, lastDamageTime: 1700000030000, totalDamage, actorDamage: { 7: totalDamage / 2, 8: totalDamage / 2 } });
      // What the context said a refresh ago.
      window.__ctx = { currentTargetId: 900, targets: [target(900, 10000), target(901, 4000)], actors: window.__ctx.actors };
      // What the store holds now: more damage on both.
      const now = { 900: [6280, 5110], 901: [3000, 2000] };
      window.__skillFor = (args) => {
        const ids = Array.isArray(args.actorIds) ? args.actorIds : null;
        const [aria, bex] = now[args.targetId];
        const skills = [
          { actorId: 7, job: 'Gladiator', code: 11120000, name: 'Slash', time: 1, dmg: aria },
          { actorId: 8, job: 'Cleric', code: 17010000, name: 'Smite', time: 1, dmg: bex },
        ].filter((r) => !ids || ids.includes(r.actorId));
        return { targetId: args.targetId, totalTargetDamage: aria + bex, battleTime: 30000, skills, healSkills: [], pingHistory: [] };
      };
    });
    await primeContext(page);
    const contribution = async (row, options) => {
      await page.evaluate(async ([r, o]) => {
        window.dpsApp.detailsUI.close();
        await window.dpsApp.detailsUI.open(r, { pin: true, force: true, ...o });
      }, [row, options]);
      return (await stats(page)).find(([label]) => label === 'Contribution')[1];
    };
    const aria = { id: 7, name: 'Aria', job: 'Gladiator' };
    const cases = [
      ['one target, all actors', null, { defaultTargetId: 900 }, '100.0%'],
      ['one target, one actor beside all', aria, { defaultTargetId: 900 }, '55.1% / 100.0%'],
      ['all targets, all actors', null, { defaultTargetAll: true }, '100.0%'],
      ['all targets, one actor beside all', aria, { defaultTargetAll: true }, '56.6% / 100.0%'],
    ];
    for (const [why, row, options, shown] of cases) assert.equal(await contribution(row, options), shown, why);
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
    await click(page, '.detailsPartyBar[data-actor-id="8"]');
    await waitFor(page, () => document.querySelectorAll('.detailsPanel .skills .skillRow:not([hidden])').length === 1);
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
      top: [0, 1, 3980, 4000, 4001, 1234, 9999, 2600000].map(c.axisTop),
      edges: [0, 15000, 30000].map((t) => c.timeX(t, 30000, 622)),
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
  // Four round steps that reach the largest sample.
  assert.deepEqual(got.top, [4, 4, 4000, 4000, 6000, 1600, 10000, 3200000]);
  // Half a 22 px icon in from each edge.
  assert.deepEqual(got.edges, [11, 311, 611]);
});

test('the charts drawn: lines, boss health, ping axis, timeline marks (pixel probes and screenshots)', async () => {
  await withDetails({}, async ({ page }) => {
    await page.setViewportSize({ width: 1200, height: 900 });
    await page.addScriptTag({ content: moduleScript('src/details/dpsChart.js', '__dpsChart') + moduleScript('src/details/timeline.js', '__timeline') });
    await primeContext(page);
    await page.evaluate(() => window.dpsApp.detailsUI.open(null, { defaultTargetAll: true, pin: true, force: true }));
    await click(page, '.detailsChartSection .detailsSectionHeader');
    await click(page, '.detailsTimelineSection .detailsSectionHeader');
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));

    // Every line drawn is named: each player's in the colour of its line.
    const legend = await page.evaluate(() => [...document.querySelectorAll('.dpsChartLegend .chartLegendItem')].map((i) => [i.textContent, i.lastChild.style.color]));
    assert.deepEqual(legend, [
      ['Aria', 'rgb(79, 209, 197)'],
      ['Bex', 'rgb(242, 193, 90)'],
      ['Boss HP', 'rgba(220, 60, 60, 0.9)'],
      ['Ping', 'rgba(255, 255, 255, 0.9)'],
    ]);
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

    // The first and the last hit's marks stand whole inside the timeline.
    const edgeMarks = await page.evaluate(() => {
      const marks = [];
      const proto = CanvasRenderingContext2D.prototype;
      const { arc, fillRect, drawImage } = proto;
      proto.arc = function (x, y, r, ...rest) {
        marks.push([x - r, x + r]);
        return arc.call(this, x, y, r, ...rest);
      };
      proto.fillRect = function (x, y, w, h) {
        if (w === 22) marks.push([x, x + w]);
        return fillRect.call(this, x, y, w, h);
      };
      proto.drawImage = function (image, x, y, w, h) {
        marks.push([x, x + w]);
        return drawImage.call(this, image, x, y, w, h);
      };
      const canvas = document.querySelector('.timelineCanvas');
      const rows = [{ name: 'Edge', code: '17010000', actorId: 8, job: 'Cleric', dmg: 10, time: 2, hitTimestamps: [0, 30000] }];
      window.__timeline.renderTimeline({ canvas, viewport: document.querySelector('.timelineViewport'), legend: null, axis: null }, { battleTimeMs: 30000, skills: rows }, null, {});
      Object.assign(proto, { arc, fillRect, drawImage });
      return { marks, width: parseFloat(canvas.style.width) };
    });
    assert.equal(edgeMarks.marks.length, 2);
    for (const [left, right] of edgeMarks.marks) assert.ok(left >= 0 && right <= edgeMarks.width, JSON.stringify(edgeMarks));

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

test('the DPS axis reads round figures at its lines', async () => {
  await withDetails({}, async ({ page }) => {
    await page.addScriptTag({ content: moduleScript('src/details/dpsChart.js', '__dpsChart') });
    const labels = await page.evaluate(() => {
      const drawn = [];
      const proto = CanvasRenderingContext2D.prototype;
      const { fillText } = proto;
      proto.fillText = function (text, ...rest) {
        if (this.textAlign === 'right') drawn.push(text);
        return fillText.call(this, text, ...rest);
      };
      // One hit of 19 900 in a 20 s fight: 3980 per second over the 5 s window at its most.
      const details = { battleTimeMs: 20000, skills: [{ actorId: 7, job: 'Gladiator', name: 'Slash', dmg: 19900, hitTimestamps: [1000] }], pingHistory: [] };
      window.__dpsChart.renderDpsChart({ canvas: document.createElement('canvas') }, details, null, {});
      proto.fillText = fillText;
      return drawn;
    });
    assert.deepEqual(labels, ['4K', '3K', '2K', '1K', '0']);
  });
});

test('a drag across the charts selects no text', async () => {
  await withDetails({}, async ({ page }) => {
    await page.setViewportSize({ width: 1200, height: 900 });
    await primeContext(page);
    await page.evaluate(() => window.dpsApp.detailsUI.open(null, { defaultTargetAll: true, pin: true, force: true }));
    await click(page, '.detailsChartSection .detailsSectionHeader');
    await click(page, '.detailsTimelineSection .detailsSectionHeader');
    // From the first legend label's text across the chart to its time axis.
    const drags = [
      ['.dpsChartLegend .chartLegendItem span', '.dpsChartXAxis .chartAxisLabel:last-child'],
      ['.timelineLegend .timelineLegendItem span', '.timelineXAxis .chartAxisLabel:last-child'],
    ];
    // Where an element is drawn, asked in one look at the page: the charts draw again as they
    // lay out, which replaces their elements.
    const middles = (selectors) =>
      page.evaluate((sels) => {
        const boxes = sels.map((sel) => {
          const el = document.querySelector(sel);
          return el ? el.getBoundingClientRect() : null;
        });
        return boxes.every((box) => box && box.width > 0) ? boxes.map((box) => ({ x: box.left, y: box.top + box.height / 2, middle: box.left + box.width / 2 })) : null;
      }, selectors);
    for (const [from, to] of drags) {
      let points = null;
      for (let look = 0; look < 300 && !(points = await middles([from, to])); look++) await page.waitForTimeout(20);
      assert.ok(points, from + ' or ' + to + ' is not drawn');
      const [a, b] = points;
      await page.mouse.move(a.x + 1, a.y);
      await page.mouse.down();
      await page.mouse.move(b.middle, b.y, { steps: 8 });
      await page.mouse.up();
      assert.equal(await page.evaluate(() => window.getSelection().toString()), '', from);
    }
  });
});

test('in the details window the panel background is the window\'s: none at 0 %, the HUD colour at 100 %, kept over a reload', async () => {
  const options = { label: 'details', initScripts: [storageScript({ 'dpsMeter.detailsBackgroundOpacity': '0' }), DATA] };
  await withDetails(options, async ({ page }) => {
    // The page's start-up applies the stored settings; the panel may open before that.
    const started = () => waitFor(page, () => !!document.querySelector('.detailsPanel.open') && window.dpsApp && window.dpsApp.started === true);
    await started();
    const backgrounds = () =>
      page.evaluate(() => ['html', 'body', '.detailsPanel'].map((sel) => getComputedStyle(document.querySelector(sel)).backgroundColor));
    const none = ['rgba(0, 0, 0, 0)', 'rgba(9, 13, 24, 0)', 'rgba(0, 0, 0, 0)'];
    assert.deepEqual(await backgrounds(), none, 'stored 0 %');
    // The whole window, also beside a panel that stops at its widest.
    await page.setViewportSize({ width: 1900, height: 700 });
    const covered = await page.evaluate(() => {
      const body = document.body.getBoundingClientRect();
      const panel = document.querySelector('.detailsPanel').getBoundingClientRect();
      return [body.width, body.height, panel.width < body.width];
    });
    assert.deepEqual(covered, [1900, 700, true]);

    await page.evaluate(() => {
      const input = document.querySelector('.detailsOpacityInput');
      input.value = '100';
      input.dispatchEvent(new Event('input', { bubbles: true }));
    });
    assert.deepEqual(await backgrounds(), ['rgba(0, 0, 0, 0)', 'rgb(9, 13, 24)', 'rgba(0, 0, 0, 0)'], 'slider at 100 %');
    await page.evaluate(() => {
      const input = document.querySelector('.detailsOpacityInput');
      input.value = '0';
      input.dispatchEvent(new Event('input', { bubbles: true }));
    });
    await page.reload();
    await started();
    assert.deepEqual(await backgrounds(), none, 'reloaded');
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

    await click(page, '.detailsSettingsBtn');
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
    await waitFor(page, () => window.dpsApp && window.dpsApp.started === true);
    assert.deepEqual(await columns(), [['regen'], ['hide-col-regen']]);
    await openPanel();

    // Every toggle off: the skill name and the Front column remain.
    await click(page, '.detailsSettingsBtn');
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
