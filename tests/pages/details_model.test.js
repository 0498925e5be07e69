// The details model built from scripted get_skill_details replies over the fake shell.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { pagesEnvironment, withPage } = require('./support/harness');

const env = pagesEnvironment(before, after);

// get_skill_details answers whatever the test put into window.__skillReply.
const REPLY_HOOK = { get_skill_details: () => window.__skillReply };

function skill(fields) {
  return { actorId: 7, code: 11010000, name: 'Slash', time: 1, dmg: 100, multiHitCount: 0, multiHitDamage: 0, crit: 0, parry: 0, back: 0, perfect: 0, double: 0, smite: 0, powershard: 0, regen: 0, ...fields };
}

// Builds the model in the page for one reply, asked for by target id.
function model(page, reply, options = {}) {
  return page.evaluate(
    async ([r, o]) => {
      window.__skillReply = r;
      const m = await window.dpsApp.getDetails({ id: null }, { targetId: 5, ...o });
      return JSON.parse(JSON.stringify(m, (k, v) => (typeof v === 'number' && Number.isNaN(v) ? 'NaN' : v)));
    },
    [reply, options],
  );
}

test('the details model: keys, names, dropped rows, limits and totals', async () => {
  await withPage(env, { handlers: REPLY_HOOK }, async ({ page, pageErrors }) => {
    const base = { targetId: 5, totalTargetDamage: 10000, battleTime: 20000, skills: [] };

    // A DOT entry: its own key and name, its damage in the total, its hits in no total.
    const dot = await model(page, { ...base, skills: [skill({ code: 12345678, name: 'Burn', isDot: true, time: 9, crit: 9, multiHitHits: 4, multiHitCount: 2, dmg: 500 }), skill({ time: 2, crit: 1, dmg: 300 })] });
    assert.deepEqual(
      dot.skills.map((s) => [s.code, s.name]),
      [
        ['12345678-dot', 'Burn - DOT'],
        ['11010000', 'Slash'],
      ],
    );
    assert.equal(dot.totalDmg, 800);
    assert.equal(dot.totalHits, 2);
    assert.equal(dot.totalCritPct, 50);
    assert.equal(dot.multiHitCount, 0);
    assert.equal(dot.multiHitPct, 0);
    assert.equal(dot.perActorStats[0].totalHits, 2);
    assert.equal(dot.perActorStats[0].multiHitCount, 2, 'per actor, multi-hits count over all entries');
    assert.equal(dot.contributionPct, 8);
    assert.equal(dot.combatTime, '00:20');

    // Rows of damage 0, "0", negative or text with commas.
    const cases = [
      [0, null],
      ['0', null],
      [-5, null],
      ['1,234', 1234],
      ['12.9', 12],
      ['abc', null],
    ];
    const kept = await model(page, { ...base, skills: cases.map(([dmg], at) => skill({ code: 11010000 + at, name: 'S' + at, dmg, time: 3 })) });
    assert.deepEqual(
      kept.skills.map((s) => s.dmg),
      cases.filter(([, want]) => want !== null).map(([, want]) => want),
    );
    assert.equal(kept.totalHits, 6, 'hits of dropped rows count nowhere');

    // maxSkills: the five largest, totals over all eight.
    const eight = [1, 8, 3, 7, 2, 6, 4, 5].map((n) => skill({ code: 11020000 + n, name: 'K' + n, dmg: n * 100, time: 1 }));
    const limited = await model(page, { ...base, skills: eight }, { maxSkills: 5 });
    assert.deepEqual(
      limited.skills.map((s) => s.dmg),
      [800, 700, 600, 500, 400],
    );
    assert.equal(limited.totalDmg, 3600);
    assert.equal(limited.totalHits, 8);

    // Names: the theostone prefix, the fallback for an unnamed skill, heal names.
    const named = await model(page, {
      ...base,
      totalTargetDamage: 0,
      skills: [skill({ name: 'Theostone:Flame' }), skill({ code: 11030000, name: '  ' })],
      healSkills: [
        { actorId: 7, code: 99, name: '', time: 4, dmg: 300, isDot: true },
        { actorId: 7, code: 'x1', name: ' Mend ', time: 2, dmg: '200' },
        { actorId: 7, code: 98, name: 'Zero', time: 2, dmg: 0 },
        'not an object',
      ],
    });
    assert.deepEqual(
      named.skills.map((s) => s.name),
      ['Theo:Flame', 'Skill 11030000'],
    );
    assert.deepEqual(
      named.healSkills.map((h) => [h.code, h.name, h.dmg]),
      [
        [99, 'Skill 99', 300],
        ['x1', 'Mend', 200],
      ],
    );
    assert.equal(named.totalHeal, 500);
    assert.equal(named.healTicks, 6);
    assert.equal(named.healHotTicks, 4);
    assert.equal(named.healSkillCount, 2);
    assert.equal(named.healPerSecText, '25');
    assert.equal(named.contributionPct, 'NaN', 'no base total and no row share');

    // The share is of the total in the same reply as the skills, never of a total the caller
    // read earlier (during a fight, an older and smaller one): the caller's total counts only
    // for a reply without one. No hits gives zero rates.
    const shares = [
      ['the reply\'s total', { ...base, skills: [skill({ dmg: 2500, time: 0 })] }, { totalTargetDamage: 2000 }, 25],
      ['the caller\'s total for a reply without one', { ...base, totalTargetDamage: undefined, skills: [skill({ dmg: 2500, time: 0 })] }, { totalTargetDamage: 5000 }, 50],
    ];
    for (const [why, reply, options, pct] of shares) {
      const share = await model(page, reply, options);
      assert.equal(share.contributionPct, pct, why);
      assert.equal(share.targetTotalDamage, (pct === 25 ? 10000 : 5000), why);
      assert.equal(share.totalCritPct, 0);
      assert.equal(share.multiHitPct, 0);
    }

    // A reply that is not an object gives an empty model; the clock text stands in.
    const empty = await model(page, 'not json');
    assert.deepEqual([empty.skills, empty.totalDmg, empty.healPerSecText, empty.pingHistory], [[], 0, '-', []]);
    assert.deepEqual(pageErrors, []);
  });
});

test('the saved-fight source answers every call and the actor filter is applied in the page', async () => {
  await withPage(env, { handlers: REPLY_HOOK }, async ({ page, shell }) => {
    const picked = await page.evaluate(async () => {
      window._historyDetailsOverride = {
        battleTime: 1000,
        skills: [
          { actorId: 7, code: 1, name: 'A', time: 1, dmg: 10 },
          { actorId: 8, code: 2, name: 'B', time: 1, dmg: 20 },
          { code: 3, name: 'C', time: 1, dmg: 30 },
        ],
        healSkills: [
          { actorId: 7, code: 4, name: 'H7', time: 1, dmg: 5 },
          { actorId: 8, code: 5, name: 'H8', time: 1, dmg: 6 },
        ],
      };
      const m = await window.dpsApp.getDetails({ id: null }, { targetId: 123, attackerIds: [7] });
      window._historyDetailsOverride = null;
      return [m.skills.map((s) => s.name), m.healSkills.map((h) => h.name), m.showCombinedTotals];
    });
    assert.deepEqual(picked, [['A'], ['H7'], false]);
    assert.deepEqual(await shell.calls('get_skill_details'), [], 'a saved fight asks the back end nothing');
  });
});
