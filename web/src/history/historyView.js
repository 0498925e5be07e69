// The battle history view: the saved fights by dungeon, by boss or as a flat list, with the
// boss, class and date filters, and per fight upload (then a link to the uploaded log),
// upload preview and delete. Picking a fight hands its record to `onOpenFight`.
import { toText } from '../lib/text.js';
import { callBridge } from '../lib/bridge.js';
import { t, onLanguageChange } from '../lib/translate.js';
import { storageGet, storageSet } from '../lib/storage.js';
import { listenShell } from '../lib/shell.js';
import { parseFightList } from './fights.js';
import { fillFilters, paintPlayerTrigger, setPlayerMenuOpen } from './filters.js';
import { renderList, renderMore, showEmpty, onScroll } from './listView.js';
import { clearNote, cancelDeleteAsk } from './actions.js';

const VIEW_MODES = ['dungeon', 'grouped', 'list'];
const VIEW_KEY = 'historyViewMode';
const TRAINING_KEY = 'historyShowTraining';

function findElements(panel) {
  const q = (selector) => panel.querySelector(selector);
  return {
    list: q('.historyList'),
    empty: q('.historyEmpty'),
    filters: q('.historyFilters'),
    boss: q('.historyFilterBoss'),
    date: q('.historyFilterDate'),
    player: q('.historyFilterPlayer'),
    playerTrigger: q('.historyFilterPlayerTrigger'),
    playerMenu: q('.historyFilterPlayerMenu'),
    viewButtons: [...panel.querySelectorAll('.historyViewBtn')],
    trainToggle: q('.historyTrainToggle'),
    deleteToggle: q('.historyDeleteToggle'),
    close: q('.historyClose'),
    note: null,
  };
}

function initialState() {
  return {
    allFights: [],
    lastVisible: [],
    renderedCount: 0,
    viewMode: 'dungeon',
    showTraining: true,
    showDeleteMode: false,
    filterBoss: '',
    filterJob: '',
    filterDate: '',
    expandedGroups: new Set(),
    shareStatus: {},
    // The fight the status line speaks of, and the row that asks whether to delete its fight.
    noteFightId: '',
    deleteAsk: null,
  };
}

const isOpen = (h) => h.panel.classList.contains('open');

function readToggles(h) {
  const stored = storageGet(VIEW_KEY);
  h.state.viewMode = VIEW_MODES.includes(stored) ? stored : 'dungeon';
  h.state.showTraining = storageGet(TRAINING_KEY) !== '0';
}

function paintToggles(h) {
  const { ui, state, panel } = h;
  for (const button of ui.viewButtons) button.classList.toggle('active', button.dataset.view === state.viewMode);
  panel.classList.toggle('groupedView', state.viewMode !== 'list');
  if (ui.trainToggle) {
    ui.trainToggle.classList.toggle('active', state.showTraining);
    ui.trainToggle.title = state.showTraining ? t('history.hideTrainingBattles', 'Hide Training Battles') : t('history.showTrainingBattles', 'Show Training Battles');
  }
  panel.classList.toggle('deleteMode', state.showDeleteMode);
  if (ui.deleteToggle) ui.deleteToggle.classList.toggle('active', state.showDeleteMode);
}

function chooseView(h, value) {
  const mode = VIEW_MODES.includes(value) ? value : 'dungeon';
  if (mode === h.state.viewMode) return;
  h.state.viewMode = mode;
  storageSet(VIEW_KEY, mode);
  h.state.expandedGroups.clear();
  clearNote(h);
  paintToggles(h);
  h.render();
}

// Redraws once the share status names an uploaded log.
function loadShareStatus(h) {
  Promise.resolve(callBridge('shareStatus'))
    .then((status) => {
      if (!status || typeof status !== 'object' || Array.isArray(status)) return;
      h.state.shareStatus = { ...status };
      const anyUrl = Object.values(status).some((entry) => entry && typeof entry === 'object' && typeof entry.url === 'string' && entry.url !== '');
      if (anyUrl && isOpen(h)) h.render();
    })
    .catch(() => {});
}

function open(h) {
  h.panel.classList.add('open');
  readToggles(h);
  paintToggles(h);
  let fights = [];
  try {
    fights = parseFightList(callBridge('getFightHistory'));
  } catch (_) {
    fights = [];
  }
  h.state.allFights = fights;
  fillFilters(h);
  h.render();
  loadShareStatus(h);
}

function close(h) {
  const { ui, state } = h;
  h.panel.classList.remove('open');
  state.showDeleteMode = false;
  cancelDeleteAsk(h);
  state.filterBoss = '';
  state.filterJob = '';
  state.filterDate = '';
  if (ui.boss) ui.boss.value = '';
  if (ui.date) ui.date.value = '';
  paintPlayerTrigger(h);
  state.expandedGroups.clear();
  setPlayerMenuOpen(h, false);
  clearNote(h);
  paintToggles(h);
}

function wireToggles(h) {
  const { ui, state } = h;
  for (const button of ui.viewButtons) button.addEventListener('click', () => chooseView(h, button.dataset.view));
  if (ui.trainToggle) {
    ui.trainToggle.addEventListener('click', () => {
      state.showTraining = !state.showTraining;
      storageSet(TRAINING_KEY, state.showTraining ? '1' : '0');
      paintToggles(h);
      h.render();
    });
  }
  if (ui.deleteToggle) {
    ui.deleteToggle.addEventListener('click', () => {
      state.showDeleteMode = !state.showDeleteMode;
      if (!state.showDeleteMode) cancelDeleteAsk(h);
      paintToggles(h);
    });
  }
}

function wireFilters(h) {
  const { ui, state } = h;
  for (const [select, key] of [
    [ui.boss, 'filterBoss'],
    [ui.date, 'filterDate'],
  ]) {
    if (!select) continue;
    select.addEventListener('change', () => {
      state[key] = select.value;
      h.render();
    });
  }
  if (ui.playerTrigger) {
    ui.playerTrigger.addEventListener('click', (event) => {
      event.stopPropagation();
      setPlayerMenuOpen(h, !(ui.player && ui.player.classList.contains('open')));
    });
  }
  document.addEventListener('click', (event) => {
    if (ui.player && !ui.player.contains(event.target)) setPlayerMenuOpen(h, false);
  });
}

// An upload finished in the back end (automatic or from another window) gets its link here.
function onFightUploaded(h, payload) {
  if (!payload || typeof payload !== 'object') return;
  const id = toText(payload.fightId);
  const url = typeof payload.url === 'string' ? payload.url : '';
  if (!id || !url) return;
  h.state.shareStatus[id] = { hasSlice: true, url };
  if (isOpen(h)) h.render();
}

function wirePanel(h) {
  const { ui, panel } = h;
  wireToggles(h);
  wireFilters(h);
  // The history window closes itself on ×; elsewhere the × closes the panel.
  if (ui.close && window.KV_VIEW !== 'history') ui.close.addEventListener('click', () => close(h));
  if (ui.list) ui.list.addEventListener('scroll', (event) => onScroll(h, event));
  panel.addEventListener('scroll', (event) => onScroll(h, event));
  listenShell('fight-uploaded', (payload) => onFightUploaded(h, payload));
  onLanguageChange(() => {
    paintToggles(h);
    if (!isOpen(h)) return;
    fillFilters(h);
    h.render();
  });
}

export function createHistoryUI(options) {
  const panel = document.querySelector('.historyPanel');
  if (!panel) return undefined;
  const h = {
    panel,
    ui: findElements(panel),
    state: initialState(),
    onOpenFight: options && typeof options.onOpenFight === 'function' ? options.onOpenFight : () => {},
  };
  h.render = () => {
    cancelDeleteAsk(h);
    renderList(h);
  };
  h.fillFilters = () => fillFilters(h);
  h.renderMore = () => renderMore(h);
  h.showEmpty = (empty) => showEmpty(h, empty);
  wirePanel(h);
  return {
    open: () => open(h),
    close: () => close(h),
    isOpen: () => isOpen(h),
    openFight: (record) => h.onOpenFight(record),
  };
}
