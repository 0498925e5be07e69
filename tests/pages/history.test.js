// The battle history view over the fake shell: the three list modes with paging and sections,
// the rows with their badges, icons and actions, the filters and toggles, upload (the button
// becomes a link), the upload preview, delete mode and "fight-uploaded".
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { pagesEnvironment, withPage } = require('./support/harness');
const { click } = require('./support/page_click');
const { waitFor } = require('./support/page_wait');
const { settle, contrast } = require('./support/meter_page');
const { BASE_START_MS, fight, fights, historyWindow, rows, sections, note, emptyShown } = require('./support/history_page');

const env = pagesEnvironment(before, after);
const SHOTS = process.env.KV_HISTORY_SHOTS || '';

const rowCount = (page) => page.evaluate(() => document.querySelectorAll('.historyRow').length);
const scrollListToBottom = (page) =>
  page.evaluate(() => {
    const list = document.querySelector('.historyList');
    list.scrollTop = list.scrollHeight;
  });

test('the list view draws 30 rows at a time as it is scrolled to its bottom', async () => {
  await withPage(env, historyWindow(fights(75), { storage: { historyViewMode: 'list' } }), async ({ page }) => {
    assert.equal(await rowCount(page), 30);
    for (const expected of [60, 75]) {
      await scrollListToBottom(page);
      await waitFor(page, (n) => document.querySelectorAll('.historyRow').length === n, expected);
    }
    await scrollListToBottom(page);
    await settle(page);
    assert.equal(await rowCount(page), 75);
    // Newest first, in the order the back end sent.
    const ids = await page.evaluate(() => [...document.querySelectorAll('.historyRow')].map((r) => r.dataset.fightId));
    assert.deepEqual(ids, fights(75).map((f) => f.id));
  });
});

test('a row shows name, date, duration and damage in their formats', async () => {
  const start = new Date(2026, 0, 5, 7, 3).getTime();
  const cases = [
    { fields: { startTimeMs: start, durationMs: 125000, totalDamage: 1234567 }, meta: ['2026-01-05 07:03', '02:05', '1.23m'] },
    { fields: { startTimeMs: start, durationMs: 0, totalDamage: 45678 }, meta: ['2026-01-05 07:03', '00:00', '45.7k'] },
    { fields: { startTimeMs: start, durationMs: -5, totalDamage: 999.6 }, meta: ['2026-01-05 07:03', '00:00', '1000'] },
    { fields: { startTimeMs: 'soon', durationMs: 3599000, totalDamage: 12 }, meta: ['-', '59:59', '12'] },
  ];
  const list = cases.map((c, i) => fight(i, { bossName: i === 3 ? '' : 'Warden', targetId: 77, ...c.fields }));
  await withPage(env, historyWindow(list, { storage: { historyViewMode: 'list' } }), async ({ page }) => {
    const shown = await rows(page);
    assert.deepEqual(
      shown.map((r) => r.meta),
      cases.map((c) => c.meta),
    );
    assert.deepEqual(
      shown.map((r) => r.name),
      ['Warden', 'Warden', 'Warden', 'Boss #77'],
    );
  });
});

test('class icons: the members when known, else the classes, at most 12, labelled and hidden when missing', async () => {
  const cases = [
    { name: 'fourteen members', fields: { memberJobs: Array(14).fill('궁성'), jobs: ['궁성'] }, icons: 12, titles: Array(12).fill('Ranger') },
    { name: 'no members', fields: { memberJobs: [], jobs: ['검성', '정령성'] }, icons: 2, titles: ['Gladiator', 'Spiritmaster'] },
    { name: 'members missing', fields: { memberJobs: undefined, jobs: ['권성'] }, icons: 1, titles: ['Brawler'] },
    { name: 'unknown class', fields: { memberJobs: ['Wanderer'], jobs: ['Wanderer'] }, icons: 1, titles: ['Wanderer'], hidden: 1 },
  ];
  const list = cases.map((c, i) => fight(i, c.fields));
  await withPage(env, historyWindow(list, { storage: { historyViewMode: 'list' } }), async ({ page }) => {
    await waitFor(page, () => [...document.querySelectorAll('.historyJobIcon')].every((img) => img.complete));
    const shown = await page.evaluate(() =>
      [...document.querySelectorAll('.historyRow')].map((row) => {
        const icons = [...row.querySelectorAll('.historyRowJobs img')];
        return { icons: icons.length, titles: icons.map((i) => i.title), hidden: icons.filter((i) => i.hidden).length };
      }),
    );
    cases.forEach((c, i) => {
      assert.equal(shown[i].icons, c.icons, c.name);
      assert.deepEqual(shown[i].titles, c.titles, c.name);
      assert.equal(shown[i].hidden, c.hidden || 0, c.name);
    });
  });
});

test('badges and actions follow training and live fights', async () => {
  const now = Date.now();
  const cases = [
    { name: 'plain', fields: {}, actions: ['historyUploadBtn', 'historyPreviewBtn', 'historyDeleteBtn'], badges: [] },
    { name: 'training', fields: { isTrain: true }, actions: ['historyPreviewBtn', 'historyDeleteBtn'], badges: ['historyBadge trainBadge:Training'] },
    { name: 'live', fields: { isLive: true, startTimeMs: now - 20000, durationMs: 10000 }, actions: [], badges: ['historyBadge liveBadge:Live'] },
    {
      name: 'live flag on a fight that ended long ago',
      fields: { isLive: true, startTimeMs: now - 600000, durationMs: 10000 },
      actions: ['historyUploadBtn', 'historyPreviewBtn', 'historyDeleteBtn'],
      badges: [],
    },
  ];
  const list = cases.map((c, i) => fight(i, c.fields));
  await withPage(env, historyWindow(list, { storage: { historyViewMode: 'list' } }), async ({ page }) => {
    const shown = await rows(page);
    const byId = Object.fromEntries(shown.map((r) => [r.id, r]));
    cases.forEach((c, i) => {
      assert.deepEqual(byId[list[i].id].actions, c.actions, c.name);
      assert.deepEqual(byId[list[i].id].badges, c.badges, c.name);
    });
    // Delete buttons show only in delete mode.
    const visibleDeletes = () => page.evaluate(() => [...document.querySelectorAll('.historyDeleteBtn')].filter((b) => b.offsetParent !== null).length);
    assert.equal(await visibleDeletes(), 0);
    await click(page, '.historyDeleteToggle');
    assert.equal(await visibleDeletes(), 3);
  });
});

const DUNGEONS = {
  '610011': { name: 'Ember Vault' },
  '620011': { name: 'Ember Vault' },
  '610013': { name: 'Ember Vault' },
};

test('the dungeon view: one section per title, newest first, folded until clicked', async () => {
  const list = [
    fight(0, { dungeonId: 610011, bossName: 'Warden A' }),
    fight(1, { dungeonId: 0, bossName: 'Roamer' }),
    fight(2, { dungeonId: 620011, bossName: 'Warden B' }),
    fight(3, { dungeonId: 999999, bossName: 'Stranger' }),
    fight(4, { dungeonId: 610013, bossName: 'Warden C' }),
  ];
  const options = historyWindow(list, { storage: { historyViewMode: 'dungeon' } });
  options.fixtures = { '/i18n/dungeons/en.json': DUNGEONS };
  await withPage(env, options, async ({ page }) => {
    assert.deepEqual(await sections(page), [
      { name: 'Ember Vault (Exploration)', count: '2 fights', expanded: false, rows: [] },
      { name: 'Open world', count: '1 fight', expanded: false, rows: [] },
      { name: '#999999', count: '1 fight', expanded: false, rows: [] },
      { name: 'Ember Vault (Hard)', count: '1 fight', expanded: false, rows: [] },
    ]);
    await click(page, '.historyGroup:first-child .historyGroupHeader');
    const opened = (await sections(page))[0];
    assert.equal(opened.expanded, true);
    assert.deepEqual(opened.rows, [list[0].id, list[2].id]);
    const first = (await rows(page))[0];
    assert.equal(first.child, true);
    assert.equal(first.name, 'Warden A');
    assert.deepEqual(first.badges, ['difficultyBadge difficulty-exploration:Exploration']);
    // Folding again hides the rows; another view folds every section.
    await click(page, '.historyGroup:first-child .historyGroupHeader');
    assert.equal((await sections(page))[0].expanded, false);
    await click(page, '.historyGroup:first-child .historyGroupHeader');
    await click(page, '.historyViewBtn[data-view="grouped"]');
    await click(page, '.historyViewBtn[data-view="dungeon"]');
    assert.equal((await sections(page))[0].expanded, false);
  });
});

test('the boss view: sections by boss, rows named by their date and time', async () => {
  const list = [fight(0, { bossName: 'Krao' }), fight(1, { bossName: '', targetId: 55 }), fight(2, { bossName: 'Krao' })];
  await withPage(env, historyWindow(list, { storage: { historyViewMode: 'grouped' } }), async ({ page }) => {
    assert.equal(await page.evaluate(() => document.querySelector('.historyPanel').classList.contains('groupedView')), true);
    assert.deepEqual(
      (await sections(page)).map((s) => [s.name, s.count]),
      [
        ['Krao', '2 fights'],
        ['Boss #55', '1 fight'],
      ],
    );
    await click(page, '.historyGroup:first-child .historyGroupHeader');
    const shown = await rows(page);
    const stamp = (ms) => {
      const d = new Date(ms);
      const p = (n) => String(n).padStart(2, '0');
      return `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())} ${p(d.getHours())}:${p(d.getMinutes())}`;
    };
    assert.deepEqual(
      shown.map((r) => [r.name, r.meta.length]),
      [
        [stamp(list[0].startTimeMs), 2],
        [stamp(list[2].startTimeMs), 2],
      ],
    );
  });
});

test('view and training toggles are stored in the page and survive a reload', async () => {
  const list = [fight(0), fight(1, { isTrain: true })];
  await withPage(env, historyWindow(list), async ({ page }) => {
    // Nothing stored: the dungeon view, training fights shown.
    assert.equal(await page.evaluate(() => document.querySelector('.historyViewBtn.active').dataset.view), 'dungeon');
    await click(page, '.historyViewBtn[data-view="list"]');
    assert.equal(await rowCount(page), 2);
    await click(page, '.historyTrainToggle');
    assert.equal(await rowCount(page), 1);
    const toggle = () =>
      page.evaluate(() => {
        const b = document.querySelector('.historyTrainToggle');
        return [b.classList.contains('active'), b.title];
      });
    assert.deepEqual(await toggle(), [false, 'Show Training Battles']);
    assert.deepEqual(await page.evaluate(() => [localStorage.getItem('historyViewMode'), localStorage.getItem('historyShowTraining')]), ['list', '0']);
    await page.reload();
    await waitFor(page, () => window.dpsApp && window.dpsApp.started === true);
    assert.equal(await page.evaluate(() => document.querySelector('.historyViewBtn.active').dataset.view), 'list');
    assert.equal(await rowCount(page), 1);
    await click(page, '.historyTrainToggle');
    assert.deepEqual(await toggle(), [true, 'Hide Training Battles']);
    assert.equal(await page.evaluate(() => localStorage.getItem('historyShowTraining')), '1');
    assert.equal(await rowCount(page), 2);
  });
});

test('filters by boss, class and date; hidden training fights leave the empty message', async () => {
  const day = 86400000;
  const list = [
    fight(0, { bossName: 'Krao', jobs: ['검성'], startTimeMs: BASE_START_MS }),
    fight(1, { bossName: 'Aurel', jobs: ['궁성', '치유성'], startTimeMs: BASE_START_MS - day }),
    fight(2, { bossName: 'Dummy', jobs: ['검성'], isTrain: true, startTimeMs: BASE_START_MS - 3 * day }),
  ];
  await withPage(env, historyWindow(list, { storage: { historyViewMode: 'list' } }), async ({ page }) => {
    const options = (selector) => page.evaluate((s) => [...document.querySelectorAll(s + ' option')].map((o) => o.textContent), selector);
    assert.deepEqual(await options('.historyFilterBoss'), ['All bosses', 'Aurel', 'Dummy', 'Krao']);
    const dates = await options('.historyFilterDate');
    assert.equal(dates[0], 'All dates');
    assert.equal(dates.length, 4);
    assert.ok(dates[1] > dates[2] && dates[2] > dates[3], 'newest date first');

    await page.selectOption('.historyFilterBoss', 'Aurel');
    assert.deepEqual((await rows(page)).map((r) => r.id), [list[1].id]);
    await page.selectOption('.historyFilterBoss', '');

    // The class dropdown: sorted by label, chosen by click, closed by a click outside.
    await click(page, '.historyFilterPlayerTrigger');
    assert.equal(await page.evaluate(() => document.querySelector('.historyFilterPlayer').classList.contains('open')), true);
    const labels = await page.evaluate(() => [...document.querySelectorAll('.historyFilterPlayerOption')].map((o) => o.textContent));
    assert.deepEqual(labels, ['All classes', 'Cleric', 'Gladiator', 'Ranger']);
    await click(page, '.historyFilterPlayerOption[data-value="검성"]');
    assert.deepEqual((await rows(page)).map((r) => r.id), [list[0].id, list[2].id]);
    assert.equal(await page.textContent('.historyFilterPlayerLabel'), 'Gladiator');
    await click(page, '.historyFilterPlayerTrigger');
    await click(page, '.historyTitle');
    assert.equal(await page.evaluate(() => document.querySelector('.historyPanel .historyFilterPlayer').classList.contains('open')), false);

    // The training fight's date alone, with training hidden: nothing is left.
    await page.selectOption('.historyFilterDate', dates[3]);
    assert.deepEqual((await rows(page)).map((r) => r.id), [list[2].id]);
    await click(page, '.historyTrainToggle');
    assert.equal(await emptyShown(page), true);
    assert.equal(await page.textContent('.historyEmpty'), 'No boss fights recorded yet.');
  });
});

test('closing the panel clears the filters, delete mode and the unfolded sections', async () => {
  const list = [fight(0, { bossName: 'Krao' }), fight(1, { bossName: 'Aurel' })];
  // In the meter window the panel closes on its ×.
  await withPage(env, { replies: { get_fight_history: list } }, async ({ page }) => {
    await page.evaluate(() => window.javaBridge.refreshFightHistory());
    await page.evaluate(() => window.dpsApp.historyUI.open());
    await page.selectOption('.historyFilterBoss', 'Krao');
    await click(page, '.historyDeleteToggle');
    await click(page, '.historyGroup .historyGroupHeader');
    await click(page, '.historyClose');
    assert.equal(await page.evaluate(() => window.dpsApp.historyUI.isOpen()), false);
    await page.evaluate(() => window.dpsApp.historyUI.open());
    assert.deepEqual(
      await page.evaluate(() => ({
        boss: document.querySelector('.historyFilterBoss').value,
        deleteMode: document.querySelector('.historyPanel').classList.contains('deleteMode'),
        expanded: document.querySelectorAll('.historyGroup.expanded').length,
        groups: document.querySelectorAll('.historyGroup').length,
      })),
      { boss: '', deleteMode: false, expanded: 0, groups: 1 },
    );
  });
});

test('a row click loads the fight and asks for its own window; a failed load does nothing', async () => {
  const list = [fight(0), fight(1)];
  const record = { ...list[0], details: {}, actors: [] };
  await withPage(
    env,
    historyWindow(list, { storage: { historyViewMode: 'list' }, replies: { get_fight_history: list, load_fight: record } }),
    async ({ page, shell }) => {
      await click(page, `.historyRow[data-fight-id="${list[0].id}"] .historyRowName`);
      await shell.waitForCalls('request_details_view');
      assert.deepEqual((await shell.calls('request_details_view')).map((c) => c.args), [{ payload: { kind: 'fight', fightId: list[0].id } }]);
      assert.deepEqual((await shell.calls('load_fight')).map((c) => c.args), [{ id: list[0].id }]);

      await shell.reject('load_fight', 'Read error: gone');
      await click(page, `.historyRow[data-fight-id="${list[1].id}"] .historyRowName`);
      await shell.waitForCalls('load_fight', 2);
      await settle(page);
      assert.equal((await shell.calls('request_details_view')).length, 1);
      assert.equal(await page.evaluate(() => document.querySelector('.historyPanel').classList.contains('open')), true);
      // An action button does not open the fight.
      await click(page, `.historyRow[data-fight-id="${list[1].id}"] .historyPreviewBtn`);
      await settle(page);
      assert.equal((await shell.calls('load_fight')).length, 2);
    },
  );
});

test('upload: the status line, the copied link, and the button turned into a link', async () => {
  const url = 'https://127.0.0.1/f/abc?share=1&x=2';
  const cases = [
    { name: 'private', reply: { url, visibility: 'private', duplicate: false }, text: 'Uploaded as private. Link copied: ' + url, error: false, uploaded: true },
    { name: 'public', reply: { url, visibility: 'public', duplicate: true }, text: 'Uploaded. Link copied: ' + url, error: false, uploaded: true },
    { name: 'refused', rejection: 'Sign in to upload fights.', text: 'Sign in to upload fights.', error: true, uploaded: false },
  ];
  for (const c of cases) {
    const list = [fight(0)];
    const options = historyWindow(list, { storage: { historyViewMode: 'list' }, hold: ['upload_fight'] });
    await withPage(env, options, async ({ page, shell }) => {
      await click(page, '.historyUploadBtn');
      await shell.waitForHeld('upload_fight');
      assert.deepEqual((await shell.calls('upload_fight')).map((x) => x.args), [{ fightId: list[0].id }], c.name);
      assert.equal(await page.evaluate(() => document.querySelector('.historyUploadBtn').disabled), true, c.name);
      assert.deepEqual(await note(page), { text: 'Uploading…', error: false, hidden: false }, c.name);
      if (c.rejection) await shell.releaseWithError('upload_fight', c.rejection);
      else await shell.release('upload_fight', c.reply);
      await waitFor(page, () => !document.querySelector('.historyUploadBtn').disabled);
      assert.deepEqual(await note(page), { text: c.text, error: c.error, hidden: false }, c.name);
      assert.deepEqual(await page.evaluate(() => window.__copied), c.uploaded ? [url] : [], c.name);
      const button = await page.evaluate(() => {
        const b = document.querySelector('.historyUploadBtn');
        return { uploaded: b.classList.contains('isUploaded'), title: b.title };
      });
      assert.equal(button.uploaded, c.uploaded, c.name);
      if (!c.uploaded) return;
      assert.equal(button.title, "Open this fight's log on the Korvane site.", c.name);
      // The link opens the uploaded log, whole; nothing is uploaded again.
      await click(page, '.historyUploadBtn');
      await shell.waitForCalls('open_url');
      assert.deepEqual((await shell.calls('open_url')).map((x) => x.args), [{ url }], c.name);
      assert.equal((await shell.calls('upload_fight')).length, 1, c.name);
    });
  }
});

test('an answer without a link counts as a failed upload', async () => {
  const list = [fight(0)];
  await withPage(env, historyWindow(list, { storage: { historyViewMode: 'list' }, replies: { get_fight_history: list, upload_fight: { visibility: 'public' } } }), async ({ page }) => {
    await click(page, '.historyUploadBtn');
    await waitFor(page, () => document.querySelector('.historyPreviewNote.isError'));
    assert.equal(await page.evaluate(() => document.querySelector('.historyUploadBtn').classList.contains('isUploaded')), false);
    assert.deepEqual(await page.evaluate(() => window.__copied), []);
  });
});

test('share status at open and "fight-uploaded" turn upload buttons into links', async () => {
  const list = [fight(0), fight(1), fight(2)];
  const status = { [list[1].id]: { hasSlice: true, url: 'https://127.0.0.1/f/1' }, [list[2].id]: { hasSlice: true, url: null } };
  await withPage(env, historyWindow(list, { storage: { historyViewMode: 'list' }, replies: { get_fight_history: list, share_status: status } }), async ({ page, shell }) => {
    const uploaded = () => page.evaluate(() => [...document.querySelectorAll('.historyUploadBtn')].map((b) => b.classList.contains('isUploaded')));
    await waitFor(page, () => document.querySelectorAll('.historyUploadBtn.isUploaded').length === 1);
    assert.deepEqual(await uploaded(), [false, true, false]);
    // A payload without a url changes nothing.
    await shell.emit('fight-uploaded', { fightId: list[0].id });
    await settle(page);
    assert.deepEqual(await uploaded(), [false, true, false]);
    await shell.emit('fight-uploaded', { fightId: list[0].id, url: 'https://127.0.0.1/f/0' });
    assert.deepEqual(await uploaded(), [true, true, false]);
    await click(page, '.historyRow:first-child .historyUploadBtn');
    await shell.waitForCalls('open_url');
    assert.deepEqual((await shell.calls('open_url')).map((c) => c.args.url), ['https://127.0.0.1/f/0']);
    assert.equal((await shell.calls('upload_fight')).length, 0);
  });
});

test('preview: the report in the status line and its folder opened', async () => {
  const dir = '/home/player/.local/share/korvane/share-preview';
  const cases = [
    {
      name: 'full report',
      reply: { sliceBytes: 10240, sliceCompressedBytes: 3000, packetsKept: 41, packetsSeen: 90, namesBlinded: 3, outDir: dir },
      text: `Wrote 10 KB (3 KB compressed — what an upload would send). Kept 41 of 90 packets, blinded 3 names. Nothing was uploaded. Saved to ${dir}`,
      opened: [dir],
    },
    {
      name: 'no compressed size, tiny slice',
      reply: { sliceBytes: 100, packetsKept: 1, packetsSeen: 1, namesBlinded: 0, outDir: dir },
      text: `Wrote 1 KB (1 KB compressed — what an upload would send). Kept 1 of 1 packets, blinded 0 names. Nothing was uploaded. Saved to ${dir}`,
      opened: [dir],
    },
    { name: 'refused', rejection: 'No packet log covers this fight.', text: 'No packet log covers this fight.', error: true, opened: [] },
  ];
  for (const c of cases) {
    const list = [fight(0, { isTrain: true })];
    const options = historyWindow(list, { storage: { historyViewMode: 'list' }, hold: ['preview_share'] });
    await withPage(env, options, async ({ page, shell }) => {
      await click(page, '.historyPreviewBtn');
      await shell.waitForHeld('preview_share');
      assert.deepEqual(
        await page.evaluate(() => {
          const b = document.querySelector('.historyPreviewBtn');
          return [b.disabled, b.getAttribute('aria-label'), b.title];
        }),
        [true, 'Preview upload', 'Write what sharing this fight would upload. Nothing is sent.'],
        c.name,
      );
      assert.deepEqual(await note(page), { text: 'Building the preview…', error: false, hidden: false }, c.name);
      if (c.rejection) await shell.releaseWithError('preview_share', c.rejection);
      else await shell.release('preview_share', c.reply);
      await waitFor(page, () => !document.querySelector('.historyPreviewBtn').disabled);
      assert.deepEqual(await note(page), { text: c.text, error: !!c.error, hidden: false }, c.name);
      assert.deepEqual((await shell.calls('preview_share')).map((x) => x.args), [{ fightId: list[0].id }], c.name);
      assert.deepEqual((await shell.calls('open_url')).map((x) => x.args.url), c.opened, c.name);
    });
  }
});

test('an error in the status line goes when the view changes or the panel closes', async () => {
  const list = [fight(0)];
  const steps = [
    ['another view', (page) => click(page, '.historyViewBtn[data-view="dungeon"]')],
    ['the panel closed and opened', (page) => page.evaluate(() => window.dpsApp.historyUI.close() || window.dpsApp.historyUI.open())],
  ];
  for (const [name, act] of steps) {
    const options = historyWindow(list, { storage: { historyViewMode: 'list' }, rejections: { preview_share: 'No packet log covers this fight.' } });
    await withPage(env, options, async ({ page }) => {
      await click(page, '.historyPreviewBtn');
      await waitFor(page, () => document.querySelector('.historyPreviewNote.isError'));
      await act(page);
      assert.deepEqual(await note(page), { text: '', error: false, hidden: true }, name);
    });
  }
});

test('the boss and date filters paint their own opaque box, their text and options legible on it', async () => {
  const list = [fight(0), fight(1)];
  await withPage(env, historyWindow(list), async ({ page }) => {
    for (const selector of ['.historyFilterBoss', '.historyFilterDate']) {
      for (const hover of [false, true]) {
        if (hover) await page.hover(selector);
        const seen = await page.evaluate((sel) => {
          const select = document.querySelector(sel);
          const style = getComputedStyle(select);
          const option = getComputedStyle(select.querySelector('option'));
          return { appearance: style.appearance, color: style.color, background: style.backgroundColor, optionColor: option.color, optionBackground: option.backgroundColor };
        }, selector);
        const label = selector + (hover ? ' hovered' : '');
        // A native box would take the desktop theme's colours, whatever the page asks.
        assert.equal(seen.appearance, 'none', label);
        assert.match(seen.background, /^rgb\(/, label + ': opaque');
        assert.ok(contrast(seen.color, seen.background) >= 4.5, label + ' ' + JSON.stringify(seen));
        assert.ok(contrast(seen.optionColor, seen.optionBackground) >= 4.5, label + ' options ' + JSON.stringify(seen));
      }
    }
  });
});

// A bin's first click asks; Delete in the question deletes.
async function deleteThrough(page, id) {
  await click(page, `.historyRow[data-fight-id="${id}"] .historyDeleteBtn`);
  await click(page, `.historyRow[data-fight-id="${id}"] .historyDeleteConfirmBtn`);
}

const asking = (page) =>
  page.evaluate(() =>
    [...document.querySelectorAll('.historyRow.isAskingDelete')].map((row) => ({
      id: row.dataset.fightId,
      text: row.querySelector('.historyDeleteAskText').textContent,
      buttons: [...row.querySelectorAll('.historyDeleteAsk button')].map((b) => b.textContent),
      binShown: row.querySelector('.historyDeleteBtn').offsetParent !== null,
    })),
  );

test('delete mode removes the row at once, without waiting for the reply', async () => {
  const list = [fight(0), fight(1)];
  await withPage(env, historyWindow(list, { storage: { historyViewMode: 'list' }, hold: ['delete_fight'] }), async ({ page, shell }) => {
    await click(page, '.historyDeleteToggle');
    assert.equal(await page.evaluate(() => document.querySelector('.historyPanel').classList.contains('deleteMode')), true);
    await deleteThrough(page, list[0].id);
    assert.deepEqual((await rows(page)).map((r) => r.id), [list[1].id]);
    assert.deepEqual((await shell.calls('delete_fight')).map((c) => c.args), [{ id: list[0].id }]);
    assert.equal(await shell.page.evaluate(() => window.__fakeShell.heldCount('delete_fight')), 1);
    assert.equal((await shell.calls('load_fight')).length, 0, 'a delete does not open the fight');
    await deleteThrough(page, list[1].id);
    assert.equal(await rowCount(page), 0);
    assert.equal(await emptyShown(page), true);
  });
});

test('a bin asks first: nothing is deleted until Delete, and each way back keeps the fight', async () => {
  const list = [fight(0), fight(1)];
  const ways = [
    ['Cancel', (page) => click(page, `.historyRow[data-fight-id="${list[0].id}"] .historyDeleteCancelBtn`)],
    ['Escape', (page) => page.keyboard.press('Escape')],
    ['another bin', (page) => click(page, `.historyRow[data-fight-id="${list[1].id}"] .historyDeleteBtn`)],
    ['leaving delete mode', (page) => click(page, '.historyDeleteToggle')],
  ];
  for (const [way, back] of ways) {
    await withPage(env, historyWindow(list, { storage: { historyViewMode: 'list' } }), async ({ page, shell }) => {
      await click(page, '.historyDeleteToggle');
      await click(page, `.historyRow[data-fight-id="${list[0].id}"] .historyDeleteBtn`);
      assert.deepEqual(await asking(page), [{ id: list[0].id, text: 'Delete this fight?', buttons: ['Delete', 'Cancel'], binShown: false }], way);
      assert.equal(await rowCount(page), 2, way);
      await back(page);
      const left = await asking(page);
      assert.ok(!left.some((a) => a.id === list[0].id), way + ': the question stays');
      assert.equal(await rowCount(page), 2, way);
      assert.deepEqual(await shell.calls('delete_fight'), [], way);
      assert.equal((await shell.calls('load_fight')).length, 0, way + ': the question does not open the fight');
    });
  }
});

test('delete in a grouped view draws the list again with the new counts', async () => {
  const list = [fight(0, { bossName: 'Krao' }), fight(1, { bossName: 'Krao' }), fight(2, { bossName: 'Aurel' })];
  await withPage(env, historyWindow(list, { storage: { historyViewMode: 'grouped' } }), async ({ page }) => {
    await click(page, '.historyDeleteToggle');
    await click(page, '.historyGroup:first-child .historyGroupHeader');
    await deleteThrough(page, list[0].id);
    assert.deepEqual(await sections(page), [
      { name: 'Krao', count: '1 fight', expanded: true, rows: [list[1].id] },
      { name: 'Aurel', count: '1 fight', expanded: false, rows: [] },
    ]);
  });
});

test('after a delete the filters offer only what is left; with the last fight go the filters and its status line', async () => {
  const list = [fight(0, { bossName: 'Test Ogre', jobs: ['치유성'] }), fight(1, { bossName: 'Krao', jobs: ['검성'] })];
  const options = historyWindow(list, { storage: { historyViewMode: 'list' }, rejections: { preview_share: 'No packet capture covers this fight.' } });
  await withPage(env, options, async ({ page }) => {
    const filters = () =>
      page.evaluate(() => ({
        shown: !document.querySelector('.historyFilters').hidden,
        bosses: [...document.querySelectorAll('.historyFilterBoss option')].map((o) => o.value),
        classes: [...document.querySelectorAll('.historyFilterPlayerOption')].map((o) => o.dataset.value),
      }));
    // Filtered to the boss whose only fight goes: the filter lets go and the other fight shows.
    await page.selectOption('.historyFilterBoss', 'Test Ogre');
    await click(page, `.historyRow[data-fight-id="${list[0].id}"] .historyPreviewBtn`);
    await waitFor(page, () => !!document.querySelector('.historyPreviewNote.isError'));
    await click(page, '.historyDeleteToggle');
    await deleteThrough(page, list[0].id);
    assert.deepEqual(await filters(), { shown: true, bosses: ['', 'Krao'], classes: ['', '검성'] });
    assert.deepEqual((await rows(page)).map((r) => r.id), [list[1].id]);
    assert.equal((await note(page)).hidden, true, 'the status of the deleted fight goes with it');

    await click(page, `.historyRow[data-fight-id="${list[1].id}"] .historyPreviewBtn`);
    await waitFor(page, () => !document.querySelector('.historyPreviewNote').hidden);
    await deleteThrough(page, list[1].id);
    assert.equal((await filters()).shown, false);
    assert.equal((await note(page)).hidden, true);
    assert.equal(await emptyShown(page), true);
    if (SHOTS) await page.screenshot({ path: path.join(SHOTS, 'history_empty_after_delete.png') });
  });
});

test('the question to delete, as the user sees it', async () => {
  const list = [fight(0, { bossName: 'Test Ogre' }), fight(1)];
  await withPage(env, historyWindow(list, { storage: { historyViewMode: 'list' } }), async ({ page }) => {
    await page.setViewportSize({ width: 900, height: 420 });
    await click(page, '.historyDeleteToggle');
    await click(page, `.historyRow[data-fight-id="${list[0].id}"] .historyDeleteBtn`);
    const seen = await page.evaluate(() => {
      const row = document.querySelector('.historyRow.isAskingDelete');
      const rowBox = row.getBoundingClientRect();
      return [...row.querySelectorAll('.historyDeleteAsk button, .historyDeleteAskText')].map((el) => {
        const box = el.getBoundingClientRect();
        const style = getComputedStyle(el);
        return { inside: box.left >= rowBox.left && box.right <= rowBox.right && box.top >= rowBox.top && box.bottom <= rowBox.bottom, color: style.color, background: style.backgroundColor };
      });
    });
    for (const item of seen) assert.ok(item.inside, JSON.stringify(item));
    // Delete reads white on its red.
    assert.ok(contrast(seen[1].color, seen[1].background) >= 4.5, JSON.stringify(seen[1]));
    if (SHOTS) await page.screenshot({ path: path.join(SHOTS, 'history_delete_question.png') });
  });
});

test('an unreadable fight list shows the empty message', async () => {
  for (const reply of ['not json', { fights: [] }, null]) {
    await withPage(env, historyWindow(reply), async ({ page }) => {
      assert.equal(await emptyShown(page), true, JSON.stringify(reply));
      assert.equal(await rowCount(page), 0);
    });
  }
});
