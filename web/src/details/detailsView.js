// The details view over the details panel: one fight broken down by actor and by skill, live
// (refreshed every 2 s) or for a saved fight. `createDetailsUI` makes the one controller of
// the panel; the page application hands it the elements and the data providers.
import { toText, numberFrom } from '../lib/text.js';
import { t } from '../lib/translate.js';
import { formatCount } from '../lib/formats.js';
import { applyContext, rederiveFilter, actorName, initialTargetId, liveTitleData } from './actors.js';
import { renderTitle } from './title.js';
import { renderPartyBars } from './partyBars.js';
import { renderStats, clearValues, showEveryStatSlot } from './statsBlock.js';
import { renderSkills, updateGridColumns, bindSortHeader } from './skillsTable.js';
import { render, renderDpsChart, renderTimeline } from './render.js';
import { refreshDetailsView } from './fetching.js';
import { historyContext, historyTitleData } from './savedFight.js';

const REFRESH_MS = 2000;

function initialState() {
  return {
    openedRowId: null,
    pinnedRowId: null,
    lastRow: null,
    lastDetails: null,
    lastUnfilteredDetails: null,
    detailsMode: 'dmg',
    openSeq: 0,
    timer: null,
    historyRecord: null,
    context: null,
    targets: [],
    actors: [],
    targetId: null,
    filter: null,
    label: '',
    fightStartMs: 0,
    fightBossName: '',
    fightDungeonId: 0,
    nameColumnPx: null,
    skillSortKey: 'dmg',
    skillSortDir: 'desc',
  };
}

// What every part of the view works on: the options, the elements, the state and the caches.
function createView(o) {
  const panel = o.panel;
  const q = (selector) => panel.querySelector(selector);
  const skills = o.skillsEl || q('.skills');
  const numberFormat = o.numberFormat || new Intl.NumberFormat('en-US');
  return {
    o,
    panel,
    els: {
      title: o.titleEl || q('.detailsFightTitle'),
      party: o.partyEl || q('.detailsPartyList'),
      stats: o.statsEl || q('.detailsStats'),
      skills,
      table: skills ? skills.closest('.detailsSkillsTable') || skills.parentElement : null,
      header: q('.detailsSkillHeader'),
    },
    getDetails: typeof o.getDetails === 'function' ? o.getDetails : async () => null,
    getDetailsContext: typeof o.getDetailsContext === 'function' ? o.getDetailsContext : () => null,
    count: (n) => formatCount(n, numberFormat),
    s: initialState(),
    detailsCacheByRowId: new Map(),
    detectedJobByActorId: new Map(),
    expandedDotParents: new Set(),
    rowViews: [],
    statSlots: [],
    measureCanvas: null,
    render: null,
    selectActor: null,
  };
}

function isOpen(v) {
  return v.panel.classList.contains('open');
}

function setPinned(v, id) {
  v.s.pinnedRowId = id;
  if (typeof v.o.onPinnedRowChange === 'function') v.o.onPinnedRowChange(id);
}

function stopTimer(v) {
  if (v.s.timer !== null) clearInterval(v.s.timer);
  v.s.timer = null;
}

function setMode(v, mode) {
  v.s.detailsMode = mode === 'heal' ? 'heal' : 'dmg';
  for (const button of v.panel.querySelectorAll('.detailsModeBtn')) button.classList.toggle('isActive', button.dataset.mode === v.s.detailsMode);
}

// An actor bar selects only that actor, or clears the filter when it was selected.
function selectActor(v, id) {
  const s = v.s;
  if (id === null || (s.filter && s.filter.length === 1 && s.filter[0] === id)) {
    s.filter = null;
    s.label = t('details.all', 'All');
  } else {
    s.filter = [id];
    s.label = actorName(v, id);
  }
  renderPartyBars(v, s.lastDetails);
  refreshDetailsView(v, null).catch(() => {});
}

// The actor filter and its label for a live open on a row.
function chooseRow(v, row, rowId) {
  const s = v.s;
  s.lastRow = row || null;
  const id = Number(rowId);
  s.filter = id > 0 ? [id] : null;
  if (!row) s.label = '-';
  else if (row.isIdentifying) s.label = id > 0 ? '#' + id : toText(row.name);
  else s.label = toText(row.name);
}

// Choices, title and the cached figures of a live open, before its fetch.
function prepareLiveOpen(v, row, rowId, options) {
  const s = v.s;
  s.historyRecord = null;
  window._historyDetailsOverride = null;
  s.openedRowId = rowId;
  if (options.pin) setPinned(v, rowId);
  chooseRow(v, row, rowId);
  applyContext(v, v.getDetailsContext(), true);
  rederiveFilter(v);
  s.targetId = initialTargetId(v, options);
  if (s.filter && s.filter.length === 1) s.label = actorName(v, s.filter[0]);
  liveTitleData(v, row);
  s.fightDungeonId = typeof v.o.getDungeonId === 'function' ? numberFrom(v.o.getDungeonId()) : 0;
  renderTitle(v);
  v.panel.classList.add('open');
  updateGridColumns(v);
  if (rowId !== null && v.detailsCacheByRowId.has(rowId)) render(v, v.detailsCacheByRowId.get(rowId), row);
  else clearValues(v);
}

async function openLive(v, row, opts) {
  const s = v.s;
  const options = { force: false, restartOnSwitch: true, defaultTargetAll: false, defaultTargetId: null, pin: true, ...(opts || {}) };
  setMode(v, 'dmg');
  const rowId = row && row.id !== undefined && row.id !== '' ? row.id : null;
  if (!options.force && isOpen(v) && s.openedRowId === rowId && (!options.pin || s.pinnedRowId === rowId)) return;
  if (isOpen(v) && s.openedRowId !== null && s.openedRowId !== rowId && options.restartOnSwitch) {
    closeView(v);
    requestAnimationFrame(() => openLive(v, row, { ...options, force: true, restartOnSwitch: false }));
    return;
  }
  prepareLiveOpen(v, row, rowId, options);
  const gen = ++s.openSeq;
  try {
    await refreshDetailsView(v, gen);
  } catch (_) {
    /* the next refresh tries again */
  }
  if (gen !== s.openSeq) return;
  stopTimer(v);
  if (!s.historyRecord) s.timer = setInterval(() => refreshLive(v), REFRESH_MS);
}

// A refresh never changes a choice.
function refreshLive(v) {
  const s = v.s;
  if (!isOpen(v) || s.historyRecord) return Promise.resolve();
  const keepTarget = s.targetId;
  const keepFilter = s.filter;
  const gen = ++s.openSeq;
  applyContext(v, v.getDetailsContext(), false);
  s.targetId = keepTarget;
  s.filter = keepFilter;
  rederiveFilter(v);
  renderTitle(v);
  return refreshDetailsView(v, gen).catch(() => {});
}

async function openSaved(v, record) {
  const s = v.s;
  stopTimer(v);
  setMode(v, 'dmg');
  const r = record && typeof record === 'object' ? record : {};
  s.historyRecord = r;
  const gen = ++s.openSeq;
  setPinned(v, null);
  s.openedRowId = null;
  s.lastRow = null;
  s.nameColumnPx = null;
  const { context, stored } = historyContext(r);
  applyContext(v, context, true);
  s.targetId = r.targetId === undefined ? null : r.targetId;
  s.filter = null;
  s.label = t('details.history.allPlayers', 'All Players');
  historyTitleData(s, r);
  v.panel.classList.add('open');
  renderTitle(v);
  clearValues(v);
  if (gen !== s.openSeq) return;
  // The stored reply answers every details request of the page while the fight is shown.
  window._historyDetailsOverride = stored;
  const row = { id: null, job: '', name: toText(r.bossName) };
  s.lastRow = row;
  const details = await v.getDetails(row, { targetId: r.targetId, totalTargetDamage: numberFrom(r.totalDamage), showSkillIcons: true });
  if (gen !== s.openSeq) return;
  render(v, details, row);
}

function closeView(v, opts) {
  const s = v.s;
  const keepPinned = !!(opts && opts.keepPinned);
  s.openSeq += 1;
  stopTimer(v);
  setMode(v, 'dmg');
  s.openedRowId = null;
  if (!keepPinned) setPinned(v, null);
  s.lastRow = null;
  s.lastDetails = null;
  s.lastUnfilteredDetails = null;
  s.nameColumnPx = null;
  showEveryStatSlot(v);
  v.panel.classList.remove('open');
  s.historyRecord = null;
  window._historyDetailsOverride = null;
  s.fightStartMs = 0;
  s.fightBossName = '';
  s.fightDungeonId = 0;
  const menu = v.panel.querySelector('.detailsSettingsMenu');
  if (menu) menu.classList.remove('isOpen');
}

export function createDetailsUI(options) {
  const o = options || {};
  if (!o.panel) return null;
  const v = createView(o);
  v.render = (details, row) => render(v, details, row);
  v.selectActor = (id) => selectActor(v, id);
  wirePanel(v);
  const s = v.s;
  return {
    open: (row, opts) => openLive(v, row, opts),
    openHistoryFight: (record) => openSaved(v, record),
    refresh: () => refreshLive(v),
    close: (opts) => closeView(v, opts),
    isOpen: () => isOpen(v),
    isPinned: () => s.pinnedRowId !== null,
    render: (details, row) => render(v, details, row),
    updateLabels() {
      renderStats(v, s.lastDetails);
      renderTitle(v);
      updateGridColumns(v);
    },
    updateGridColumns: () => updateGridColumns(v),
    resetDetailsMode: () => setMode(v, 'dmg'),
    // For the page tests and the screenshot tools: what the view holds now.
    state: () => ({ openSeq: s.openSeq, targetId: s.targetId, filter: s.filter, label: s.label, mode: s.detailsMode, sortKey: s.skillSortKey, sortDir: s.skillSortDir }),
  };
}

// The sort header, the sections, the DMG/HEAL switch, the × and the back button.
function wirePanel(v) {
  const s = v.s;
  const panel = v.panel;
  bindSortHeader(v, () => {
    renderSkills(v, s.lastDetails);
    renderTimeline(v, s.lastDetails);
  });
  for (const section of panel.querySelectorAll('.detailsSection')) {
    const header = section.querySelector('.detailsSectionHeader');
    if (!header) continue;
    header.addEventListener('click', () => {
      section.classList.toggle('isExpanded');
      if (!section.classList.contains('isExpanded')) return;
      // A folded canvas has no size: draw it once it is open.
      requestAnimationFrame(() => {
        if (section.querySelector('.dpsChartCanvas')) renderDpsChart(v, s.lastDetails);
        if (section.querySelector('.timelineCanvas')) renderTimeline(v, s.lastDetails);
      });
    });
  }
  for (const button of panel.querySelectorAll('.detailsModeBtn')) {
    button.addEventListener('click', () => {
      if (button.dataset.mode === s.detailsMode) return;
      setMode(v, button.dataset.mode);
      renderPartyBars(v, s.lastDetails);
      renderStats(v, s.lastDetails);
      renderSkills(v, s.lastDetails);
      renderTimeline(v, s.lastDetails);
    });
  }
  const closeBtn = v.o.closeBtn || panel.querySelector('.detailsClose');
  if (closeBtn) closeBtn.addEventListener('click', () => closeView(v));
  const backBtn = v.o.backBtn || panel.querySelector('.detailsBackBtn');
  if (backBtn) {
    backBtn.addEventListener('click', () => {
      closeView(v);
      if (typeof v.o.onBack === 'function') v.o.onBack();
    });
  }
}
