// Fixtures and readers for the battle history tests: scripted fight summaries, the history
// window opened on them, and the rows read back as the user sees them.
'use strict';

const { storageScript } = require('./meter_page');
const { waitFor } = require('./page_wait');

const BASE_START_MS = new Date(2026, 2, 14, 20, 5).getTime();

// One fight summary; `i` makes the id and the start (one hour apart, newest first for i = 0).
function fight(i, fields = {}) {
  return {
    id: 'auto_' + (1000 + i) + '_' + (BASE_START_MS - i * 3600000),
    bossName: 'Warden ' + (i % 3),
    targetId: 1000 + i,
    startTimeMs: BASE_START_MS - i * 3600000,
    durationMs: 95000,
    totalDamage: 1234567,
    jobs: ['검성', '치유성'],
    memberJobs: ['검성', '치유성', '검성'],
    isTrain: false,
    isLive: false,
    dungeonId: 0,
    ...fields,
  };
}

function fights(count, fields) {
  return Array.from({ length: count }, (_, i) => fight(i, fields));
}

// Clipboard writes are recorded in window.__copied instead of reaching the system.
const CLIPBOARD_SCRIPT = `(() => {
  window.__copied = [];
  const clipboard = { writeText: (text) => { window.__copied.push(String(text)); return Promise.resolve(); } };
  Object.defineProperty(navigator, 'clipboard', { configurable: true, get: () => clipboard });
})();`;

// Options of withPage for a history window over the given list and page-local settings.
function historyWindow(list, { storage = {}, replies = {}, ...rest } = {}) {
  return {
    label: 'history',
    replies: { get_fight_history: list, ...replies },
    initScripts: [storageScript(storage), CLIPBOARD_SCRIPT, ...(rest.initScripts || [])],
    ...Object.fromEntries(Object.entries(rest).filter(([k]) => k !== 'initScripts')),
  };
}

// Waits until the history window has drawn its list from the fetched fights.
function waitForList(page) {
  return waitFor(page, () => {
    const panel = document.querySelector('.historyPanel');
    return panel.classList.contains('open') && (document.querySelector('.historyRow, .historyGroup') || !document.querySelector('.historyEmpty').hidden);
  });
}

function rows(page) {
  return page.evaluate(() =>
    [...document.querySelectorAll('.historyRow')].map((row) => ({
      id: row.dataset.fightId,
      child: row.classList.contains('historyRowChild'),
      name: row.querySelector('.historyRowName').textContent,
      badges: [...row.querySelectorAll('.historyRowTitle > :not(.historyRowName)')].map((b) => b.className + ':' + b.textContent),
      meta: [...row.querySelectorAll('.historyRowMeta span')].map((s) => s.textContent),
      actions: [...row.querySelectorAll('.historyRowActions button')].map((b) => b.classList[1]),
    })),
  );
}

function sections(page) {
  return page.evaluate(() =>
    [...document.querySelectorAll('.historyGroup')].map((g) => ({
      name: g.querySelector('.historyGroupName').textContent,
      count: g.querySelector('.historyGroupCount').textContent,
      expanded: g.classList.contains('expanded'),
      rows: [...g.querySelectorAll('.historyRow')].map((r) => r.dataset.fightId),
    })),
  );
}

function note(page) {
  return page.evaluate(() => {
    const el = document.querySelector('.historyPreviewNote');
    return el ? { text: el.textContent, error: el.classList.contains('isError'), hidden: el.hidden } : null;
  });
}

function emptyShown(page) {
  return page.evaluate(() => !document.querySelector('.historyEmpty').hidden);
}

module.exports = { BASE_START_MS, fight, fights, historyWindow, waitForList, rows, sections, note, emptyShown, CLIPBOARD_SCRIPT };
