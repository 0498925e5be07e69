// Who the user is (the name from the game window's title or from the game, the actor id kept
// in step with the back end) and the hover tooltip with its late answers.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { pagesEnvironment, withPage } = require('./support/harness');
const { click } = require('./support/page_click');
const { SNAPSHOT_HANDLERS, storageScript, pass, push, rows, snapshot, settle } = require('./support/meter_page');

const env = pagesEnvironment(before, after);

const IDENTITY_COMMANDS = new Set(['set_character_name', 'bind_local_actor_id', 'bind_local_nickname', 'reset_combat', 'set_target_mode']);
const identityCalls = async (shell) => (await shell.calls()).filter((c) => IDENTITY_COMMANDS.has(c.name)).map((c) => [c.name, c.args]);

test('the name in the game window\'s title', async () => {
  await withPage(env, {}, async ({ page }) => {
    const cases = [
      ['AION2 | Lumi', 'Lumi'],
      ['AION2 Lumi', 'Lumi'],
      ['AION2 l Lumi', 'Lumi'],
      ['AION2 - Lumi', 'Lumi'],
      ['AION2:Lumi', 'Lumi'],
      ['aion2 |Lumi', 'Lumi'],
      ['  Aion2  ||  Mira  ', 'Mira'],
      ['AION2 ll Bob', 'Bob'],
      ['AION2 Lll', 'Lll'],
      ['AION2 lumi', 'lumi'],
      ['AION2', ''],
      ['aion2', ''],
      ['AION2 |', ''],
      ['Notepad - AION2 | Lumi', ''],
      ['', ''],
    ];
    for (const [title, name] of cases) {
      assert.equal(await page.evaluate((t) => window.dpsApp.parseCharacterNameFromWindowTitle(t), title), name, JSON.stringify(title));
    }
  });
});

test('a new title names the user; a later one is a character switch; an unchanged title changes nothing', async () => {
  await withPage(env, { clock: true, handlers: SNAPSHOT_HANDLERS, replies: { get_aion2_window_title: 'AION2 | Lumi' } }, async ({ page, shell }) => {
    const check = async () => {
      await page.evaluate(() => window.dpsApp.checkAion2WindowTitle());
      await settle(page);
    };
    await check();
    assert.equal(await page.evaluate(() => [window.dpsApp.userName, localStorage.getItem('dpsMeter.userName')].join('|')), 'Lumi|Lumi');
    assert.ok((await shell.calls('set_character_name')).some((c) => c.args.name === 'Lumi' && c.args.manual === false));

    await shell.clearCalls();
    await check();
    assert.deepEqual(await identityCalls(shell), []);

    // The game names another character while the title stays: taken quietly, nothing reset.
    // (The page's own 3000 ms check may get there first; the calls since count either way.)
    await shell.clearCalls();
    await shell.reply('get_capture_status', { port: 1, localPlayerId: 0, characterName: 'Mira', characterNameFromGame: true });
    await page.clock.runFor(3000);
    await check();
    assert.equal(await page.evaluate(() => window.dpsApp.userName), 'Mira');
    assert.deepEqual(await identityCalls(shell), []);

    // A new title while a name is set: the meter is reset for the new character.
    await push(page, shell, snapshot([[5, 'Someone', 10, 10]]));
    assert.equal((await rows(page)).length, 1);
    await shell.clearCalls();
    await shell.reply('get_capture_status', { port: 1, localPlayerId: 0, characterName: '', characterNameFromGame: false });
    await shell.reply('get_aion2_window_title', 'AION2 | Nox');
    await page.clock.runFor(3000);
    await check();
    const calls = await identityCalls(shell);
    assert.equal(await page.evaluate(() => window.dpsApp.userName), 'Nox');
    assert.ok(calls.some(([name]) => name === 'reset_combat'), JSON.stringify(calls));
    assert.deepEqual(
      calls.filter(([name]) => name === 'set_character_name'),
      [['set_character_name', { name: 'Nox', manual: false }]],
    );
    assert.deepEqual(await rows(page), []);
  });
});

test('a new actor id binds the user and never resets the meter', async () => {
  const options = { handlers: SNAPSHOT_HANDLERS, initScripts: [storageScript({ 'dpsMeter.userName': 'Alice' })] };
  await withPage(env, options, async ({ page, shell }) => {
    const fight = (id) =>
      snapshot(
        [
          [id, 'Alice', 500, 50],
          [2, 'Bob', 900, 90],
        ],
        { localPlayerId: id, battleTime: 1000 + id },
      );
    await shell.clearCalls();
    await push(page, shell, fight(7));
    assert.deepEqual(
      (await identityCalls(shell)).filter(([name]) => name !== 'set_character_name'),
      [
        ['bind_local_actor_id', { actorId: 7 }],
        ['bind_local_nickname', { actorId: 7, nickname: 'Alice' }],
        ['bind_local_nickname', { actorId: 7, nickname: 'Alice' }],
      ],
    );
    await shell.clearCalls();
    await push(page, shell, fight(9));
    const calls = await identityCalls(shell);
    assert.deepEqual(
      calls.filter(([name]) => name === 'bind_local_actor_id'),
      [['bind_local_actor_id', { actorId: 9 }]],
    );
    assert.deepEqual(
      calls.filter(([name]) => name === 'reset_combat'),
      [],
    );
    assert.deepEqual(
      (await rows(page)).map((r) => [r.name, r.classes.includes('isUser')]),
      [
        ['Bob', false],
        ['Alice', true],
      ],
    );
    // The same id again sends nothing.
    await shell.clearCalls();
    await push(page, shell, { ...fight(9), battleTime: 5000 });
    assert.deepEqual(await identityCalls(shell), []);
    // A row named like the user gives its id when the snapshot names none.
    await shell.clearCalls();
    await push(page, shell, { ...fight(12), localPlayerId: null });
    assert.deepEqual(
      (await identityCalls(shell)).filter(([name]) => name === 'bind_local_actor_id'),
      [['bind_local_actor_id', { actorId: 12 }]],
    );
  });
});

test('recent ids by name last 120 s; a switch back to a remembered name takes its id again', async () => {
  await withPage(env, { clock: true, handlers: SNAPSHOT_HANDLERS }, async ({ page, shell }) => {
    const cases = [
      ['Alice', 7, ' alice ', 7],
      ['', 7, '', null],
      ['Bob', 0, 'bob', null],
    ];
    for (const [name, id, asked, expected] of cases) {
      const seen = await page.evaluate(
        ([n, i, a]) => {
          window.dpsApp.rememberLocalIdForName(n, i);
          return window.dpsApp.getRecentLocalIdForName(a);
        },
        [name, id, asked],
      );
      assert.equal(seen, expected, JSON.stringify([name, id, asked]));
    }
    await page.evaluate(() => {
      window.dpsApp.setUserName('Alice', {});
      window.dpsApp.identity.localPlayerId = 7;
    });
    await shell.clearCalls();
    await page.evaluate(() => window.dpsApp.setUserName('Mira', { persist: true, syncBackend: true }));
    // Mira has no remembered id: the id is forgotten and the target tracking restarts.
    assert.equal(await page.evaluate(() => window.dpsApp.identity.localPlayerId), null);
    assert.ok((await shell.names()).includes('set_target_mode'));
    await shell.clearCalls();
    await page.evaluate(() => window.dpsApp.setUserName('Alice', { persist: true, syncBackend: true }));
    assert.equal(await page.evaluate(() => window.dpsApp.identity.localPlayerId), 7);
    assert.deepEqual(
      (await identityCalls(shell)).filter(([name]) => name === 'bind_local_actor_id'),
      [['bind_local_actor_id', { actorId: 7 }]],
    );
    // A typed name never resets the fight on screen.
    await shell.clearCalls();
    await page.evaluate(() => window.dpsApp.setUserName('Typed', { persist: true, syncBackend: true, manual: true }));
    assert.deepEqual(
      (await identityCalls(shell)).map(([name, args]) => [name, args]),
      [['set_character_name', { name: 'Typed', manual: true }]],
    );
    await page.clock.runFor(120001);
    assert.equal(await page.evaluate(() => window.dpsApp.getRecentLocalIdForName('alice')), null);
  });
});

// get_skill_details answers are held and released by the test.
const HOVER_OPTIONS = { hold: ['get_skill_details'] };

function tooltip(page) {
  return page.evaluate(() => {
    const tip = document.querySelector('.hoverDetailsTooltip');
    return {
      visible: tip.classList.contains('isVisible'),
      header: tip.querySelector('.hoverTooltipHeader') ? tip.querySelector('.hoverTooltipHeader').textContent : null,
      stats: [...tip.querySelectorAll('.hoverTooltipStat')].map((e) => e.textContent),
      skills: [...tip.querySelectorAll('.hoverTooltipSkill')].map((e) => [e.querySelector('.hoverTooltipSkillRank').textContent, e.querySelector('.hoverTooltipSkillName').textContent, e.querySelector('.hoverTooltipSkillDmg').textContent, e.querySelector('.hoverTooltipSkillName').style.color]),
      loading: tip.querySelector('.hoverTooltipLoading') ? tip.querySelector('.hoverTooltipLoading').textContent : null,
      markup: tip.querySelectorAll('img:not(.hoverTooltipClassIcon):not(.hoverTooltipSkillIcon), b, script').length,
      left: tip.style.left,
    };
  });
}

const skill = (code, name, dmg, job) => ({ actorId: 0, code, name, dmg, time: 1, job: job || '', isDot: false });

test('the tooltip shows the top five skills of the hovered row, its names as text', async () => {
  const evil = '<img src=x onerror="window.__pwned=1">';
  const snap = snapshot(
    [
      [41, evil, 12345, 1234567, '검성'],
      [42, 'Bob', 100, 10, '궁성'],
    ],
    { targetId: 900 },
  );
  await withPage(env, HOVER_OPTIONS, async ({ page, shell }) => {
    await push(page, shell, snap);
    await page.hover('.list .item[data-row-id="41"]');
    await shell.waitForHeld('get_skill_details');
    assert.deepEqual((await shell.calls('get_skill_details')).map((c) => c.args), [{ targetId: 900, actorIds: [41] }]);
    const loading = await tooltip(page);
    assert.deepEqual([loading.visible, loading.header, loading.loading, loading.markup, loading.left], [true, evil, 'Loading...', 0, '372px']);
    assert.deepEqual(loading.stats, ['DPS: 12,345/s', 'Total Damage: 1,234,567']);

    const skills = [
      skill(1101, 'Slash', 500, '검성'),
      skill(1102, '<b>Bold</b>', 900),
      skill(1103, '', 300),
      skill(1104, 'Small', 10),
      skill(1105, 'Big', 2000),
      skill(1106, 'Mid', 700),
      skill(1107, 'Zero', 0),
    ];
    await shell.release('get_skill_details', { targetId: 900, skills, battleTime: 1000 });
    await settle(page);
    const drawn = await tooltip(page);
    const gladiator = 'rgb(79, 209, 197)';
    assert.deepEqual(drawn.skills, [
      ['1.', 'Big', '2,000', gladiator],
      ['2.', '<b>Bold</b>', '900', gladiator],
      ['3.', 'Mid', '700', gladiator],
      ['4.', 'Slash', '500', gladiator],
      ['5.', 'Skill 1103', '300', gladiator],
    ]);
    assert.equal(drawn.markup, 0);
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    // The meter row shows the name as text too.
    assert.equal((await rows(page))[0].name, evil);

    // Moving on the same row asks nothing new; a leave hides the tooltip.
    await page.mouse.move(30, 5);
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    assert.equal((await tooltip(page)).visible, false);
    assert.equal((await shell.calls('get_skill_details')).length, 1);
  });
});

test('a row click puts the tooltip away until the pointer comes back to the row, and losing the focus hides it', async () => {
  const snap = snapshot(
    [
      [71, 'Ann', 900, 90],
      [72, 'Bea', 800, 80],
    ],
    { targetId: 900 },
  );
  const options = { clock: true, replies: { request_details_view: null, get_skill_details: { targetId: 900, skills: [], battleTime: 1000 } } };
  await withPage(env, options, async ({ page, shell }) => {
    await push(page, shell, snap);
    const shown = async () => {
      await settle(page);
      return (await tooltip(page)).visible;
    };
    await page.hover('.list .item[data-row-id="71"]');
    assert.equal(await shown(), true);
    await click(page, '.list .item[data-row-id="71"]');
    await shell.waitForCalls('request_details_view', 1);
    const row = await page.evaluate(() => {
      const box = document.querySelector('.list .item[data-row-id="71"]').getBoundingClientRect();
      return { x: box.left, y: box.top + box.height / 2 };
    });
    const steps = [
      ['the click', async () => {}],
      ['moves on the clicked row', () => page.mouse.move(row.x + 40, row.y)],
      ['more moves', () => page.mouse.move(row.x + 90, row.y + 1)],
    ];
    for (const [step, act] of steps) {
      await page.clock.runFor(150);
      await act();
      assert.equal(await shown(), false, step);
    }
    // Back on the row after leaving it: the tooltip again.
    await page.mouse.move(5, 5);
    await page.clock.runFor(150);
    await page.hover('.list .item[data-row-id="71"]');
    assert.equal(await shown(), true, 'back on the row');
    await page.evaluate(() => window.dispatchEvent(new Event('blur')));
    assert.equal(await shown(), false, 'the focus went elsewhere');
  });
});

test('the tooltip stands beside the meter, however wide the user made it', async () => {
  const cases = [
    [null, '372px'],
    [700, '692px'],
  ];
  for (const [width, left] of cases) {
    await withPage(env, HOVER_OPTIONS, async ({ page, shell }) => {
      await push(page, shell, snapshot([[81, 'Ann', 900, 90]], { targetId: 900 }));
      if (width) await page.evaluate((w) => (document.querySelector('.meter').style.width = w + 'px'), width);
      await page.hover('.list .item[data-row-id="81"]');
      const seen = await page.evaluate(() => {
        const tip = document.querySelector('.hoverDetailsTooltip').getBoundingClientRect();
        const figures = document.querySelector('.list .item .dps').getBoundingClientRect();
        return { left: document.querySelector('.hoverDetailsTooltip').style.left, clear: tip.left >= figures.right - 8 };
      });
      assert.deepEqual(seen, { left, clear: true }, String(width));
    });
  }
});

test('a late tooltip answer is dropped: only the latest for the row still hovered is drawn', async () => {
  const snap = snapshot(
    [
      [51, 'Ann', 900, 90],
      [52, 'Ben', 800, 80],
    ],
    { targetId: 900 },
  );
  await withPage(env, HOVER_OPTIONS, async ({ page, shell }) => {
    await push(page, shell, snap);
    const over = async (id) => {
      await page.hover(`.list .item[data-row-id="${id}"]`);
      await settle(page);
    };
    // Ann, Ben, Ann again: three requests under way, answered in the order they were asked.
    await over(51);
    await over(52);
    await over(51);
    await shell.waitForHeld('get_skill_details', 3);
    const cases = [
      ['Ann\'s first answer: Ann is hovered, but it is not her latest request', 'AnnStale'],
      ['Ben\'s answer: Ben is no longer hovered', 'BenSkill'],
    ];
    for (const [why, name] of cases) {
      await shell.release('get_skill_details', { skills: [skill(1, name, 5)] });
      await settle(page);
      const seen = await tooltip(page);
      assert.deepEqual([seen.header, seen.loading, seen.skills], ['Ann', 'Loading...', []], why);
    }
    await shell.release('get_skill_details', { skills: [skill(3, 'AnnFresh', 5)] });
    await settle(page);
    assert.deepEqual(
      (await tooltip(page)).skills.map((s) => s[1]),
      ['AnnFresh'],
    );
    // A failed answer leaves the loading line.
    await over(52);
    await shell.waitForHeld('get_skill_details');
    await shell.releaseWithError('get_skill_details', 'gone');
    await settle(page);
    assert.equal((await tooltip(page)).loading, 'Loading...');
  });
});

// The tooltip's figures and its skill list come from one snapshot: a new snapshot of the
// hovered row asks for the skills again, and the tooltip shows the last pair that belong
// together (never new skills under old figures, nor old figures under new skills).
test('the tooltip follows the snapshot of the row it stands on', async () => {
  const first = snapshot([[91, 'Alice', 1500, 43900], [92, 'Carl', 1000, 30000]], { targetId: 900 });
  const second = snapshot([[91, 'Alice', 1600, 47600], [92, 'Carl', 1000, 30000]], { targetId: 900 });
  await withPage(env, HOVER_OPTIONS, async ({ page, shell }) => {
    await push(page, shell, first);
    await page.hover('.list .item[data-row-id="91"]');
    await shell.waitForHeld('get_skill_details');
    await shell.release('get_skill_details', { targetId: 900, skills: [skill(1, 'Strike', 41100), skill(2, 'Bleed', 2800)], battleTime: 1000 });
    await settle(page);
    const firstPair = { stats: ['DPS: 1,500/s', 'Total Damage: 43,900'], skills: [['Strike', '41,100'], ['Bleed', '2,800']] };
    const seen = async () => {
      const tip = await tooltip(page);
      return { stats: tip.stats, skills: tip.skills.map((x) => [x[1], x[2]]) };
    };
    assert.deepEqual(await seen(), firstPair);

    await push(page, shell, second);
    await settle(page);
    assert.equal((await shell.calls('get_skill_details')).length, 2, 'the new snapshot asks again');
    assert.deepEqual(await seen(), firstPair, 'until its answer, the pair of the first snapshot');
    await shell.release('get_skill_details', { targetId: 900, skills: [skill(1, 'Strike', 44800), skill(2, 'Bleed', 2800)], battleTime: 1000 });
    await settle(page);
    assert.deepEqual(await seen(), { stats: ['DPS: 1,600/s', 'Total Damage: 47,600'], skills: [['Strike', '44,800'], ['Bleed', '2,800']] });

    // A snapshot that leaves the row's figures as they were asks nothing.
    await push(page, shell, { ...second, battleTime: 10500 });
    await settle(page);
    assert.equal((await shell.calls('get_skill_details')).length, 2);
  });
});

// Rows that re-sort under a still pointer: the tooltip goes with the row now under it. A web
// view need not tell rows that move under a still pointer that it entered or left them (this
// browser does, with a move of its own making; the shell's need not), so the test holds back
// every pointer event once the pointer rests: the page itself sees which row is under it.
test('the tooltip names the row under a still pointer after the rows re-sort', async () => {
  const calm = snapshot([[93, 'Alice', 1500, 43900], [94, 'Carl', 1000, 30000]], { targetId: 900 });
  const resorted = snapshot([[93, 'Alice', 1500, 43900], [94, 'Carl', 2000, 60000]], { targetId: 900 });
  const options = { replies: { get_skill_details: { targetId: 900, skills: [], battleTime: 1000 } } };
  await withPage(env, options, async ({ page, shell }) => {
    await push(page, shell, calm);
    await page.hover('.list .item[data-row-id="93"]');
    await settle(page);
    assert.equal((await tooltip(page)).header, 'Alice');
    await page.evaluate(() => {
      const kinds = ['mouse', 'pointer'].flatMap((k) => ['over', 'out', 'enter', 'leave', 'move'].map((e) => k + e));
      for (const kind of kinds) window.addEventListener(kind, (event) => event.stopImmediatePropagation(), true);
    });
    await push(page, shell, resorted);
    await settle(page);
    assert.deepEqual((await rows(page)).map((r) => r.name), ['Carl', 'Alice']);
    const tip = await tooltip(page);
    assert.deepEqual([tip.visible, tip.header, tip.stats], [true, 'Carl', ['DPS: 2,000/s', 'Total Damage: 60,000']]);
    assert.deepEqual((await shell.calls('get_skill_details')).map((c) => c.args.actorIds), [[93], [94]]);
  });
});

test('hovering while this window\'s details panel is open neither opens nor closes it', async () => {
  const snap = snapshot([[61, 'Ann', 900, 90]], { targetId: 900 });
  await withPage(env, HOVER_OPTIONS, async ({ page, shell }) => {
    await push(page, shell, snap);
    // The view's own fetch stays pending (held): the open is not awaited.
    await page.evaluate(() => {
      window.dpsApp.detailsUI.open(null, { pin: false });
    });
    await page.evaluate(() => {
      const item = document.querySelector('.list .item[data-row-id="61"]');
      item.dispatchEvent(new MouseEvent('mouseenter'));
    });
    await settle(page);
    const seen = await page.evaluate(() => [window.dpsApp.detailsUI.isOpen(), document.querySelector('.hoverDetailsTooltip').classList.contains('isVisible')]);
    assert.deepEqual(seen, [true, false]);
    // The panel asks for all actors; a tooltip would ask for the hovered row's actor.
    assert.deepEqual((await shell.calls('get_skill_details')).filter((c) => c.args.actorIds !== null), []);
    await pass(page);
  });
});
