// The meter view: the meter loop that draws the back end's snapshot, the target label, the
// boss HP bar, the battle clock and its status line, the totals, the ping, the footer buttons
// and the reset.
import { toText } from '../lib/text.js';
import { parseObject } from '../lib/json.js';
import { callBridge, callData } from '../lib/bridge.js';
import { t } from '../lib/translate.js';
import { storageGet, storageSet } from '../lib/storage.js';
import { createIcons, iconPlaceholder } from '../lib/icons.js';
import { formatAbbreviatedNumber, formatDpsThousands } from '../lib/formats.js';
import { rowsFromSnapshot, snapshotFields, parsePlayerLimit, DEFAULT_PLAYER_LIMIT } from './snapshotRows.js';
import { defaultTargetLabel, targetLabel, fitLabel } from './targetLabel.js';
import { drawBossHpBar } from './bossHpBar.js';
import { analysisText, drawStatusLine, showCaptureNotice } from './statusLine.js';
import { setClass, writeHidden, writeText } from './writes.js';
import { createMeterLoop } from './meterLoop.js';
import { motionClock } from './heldMotion.js';

const PANEL_PASS_MS = 1000;
const PING_REFRESH_MS = 30000;
export const TARGET_MODES = ['lastHitByMe', 'bossTargets', 'trainTargets', 'allTargets'];
const TARGET_CYCLE = { lastHitByMe: 'bossTargets', bossTargets: 'trainTargets', trainTargets: 'allTargets', allTargets: 'lastHitByMe' };
const TARGET_BUTTON = {
  bossTargets: ['BOSS', 'Boss targets mode', ''],
  allTargets: ['ALL', 'All targets mode', 'isAllTargets'],
  trainTargets: ['TRAIN', 'Train targets mode', 'isTrainTargets'],
  lastHitByMe: ['TARGET', 'Target mode', ''],
};
const DISPLAY_MODES = ['dps', 'totalDamage', 'both'];
const DISPLAY_NEXT = { dps: 'totalDamage', totalDamage: 'both', both: 'dps' };
const DISPLAY_LABEL = {
  dps: ['header.display.dps', 'DPS', 'header.display.ariaDps', 'Showing DPS'],
  totalDamage: ['header.display.total', 'DMG', 'header.display.ariaDamage', 'Showing total damage'],
  both: ['header.display.both', 'BOTH', 'header.display.ariaBoth', 'Showing DPS and total damage'],
};
const PING_CLASSES = ['ping-good', 'ping-warn', 'ping-high', 'ping-bad'];
const NO_TARGET = () => ({ mode: '', name: '', id: 0, dungeonId: 0 });

const ELEMENTS = {
  meter: '.meter',
  list: '.list',
  bossName: '.bossName',
  container: '.container',
  bossIcon: '.bossIcon',
  headerBtns: '.headerBtns',
  lockBtn: '.lockBtn',
  suspendBtn: '.suspendBtn',
  resetBtn: '.resetBtn',
  hpBar: '.bossHpBar',
  hpFill: '.bossHpFill',
  hpPct: '.bossHpPct',
  hpAmt: '.bossHpAmt',
  battleTime: '.battleTime',
  tick: '.tick',
  analysisStatus: '.analysisStatus',
  totalBar: '.meterTotalBar',
  totalDps: '.meterTotalDps',
  totalDmg: '.meterTotalDmg',
  targetModeBtn: '.targetModeBtn',
  metricToggleBtn: '.metricToggleBtn',
  collapseBtn: '.collapseBtn',
  pingDisplay: '.pingDisplay',
  pingText: '.pingText',
  resizeHandle: '.resizeHandle',
};

export class MeterView {
  constructor(app) {
    this.app = app;
    this.elements = {};
    this.meterUI = null;
    this.battleTime = null;
    this.targetSelection = 'bossTargets';
    this.displayMode = 'dps';
    this.sortDirection = 'desc';
    this.playerLimit = DEFAULT_PLAYER_LIMIT;
    this.pinMeToTop = false;
    this.showTotalDps = true;
    this.roundDps = true;
    this.showPing = true;
    this.showSupporterColors = true;
    this.lastSnapshotText = null;
    this.shownRows = null;
    this.lastTarget = NO_TARGET();
    this.lastBattleTime = null;
    this.clockShown = false;
    this.waitingForBoss = false;
    this.gameRunning = false;
    this.detecting = false;
    this.suspended = false;
    this.captureOff = null;
    this.overrideShowing = false;
    this.lastPanelPassAt = null;
    this.inMeterPass = false;
    this.loop = null;
    // The last pass found nothing new to draw.
    this.quiet = false;
  }

  // ---- set-up -----------------------------------------------------------------------

  // Finds the meter's elements, shows the default label and binds the footer and reset.
  bind() {
    for (const [name, selector] of Object.entries(ELEMENTS)) this.elements[name] = document.querySelector(selector);
    this.showDefaultTargetLabel();
    document.addEventListener('visibilitychange', () => {
      if (document.hidden) return;
      this.fetchDps();
      this.wakeMeterLoop();
    });
    const e = this.elements;
    if (e.resetBtn) e.resetBtn.addEventListener('click', () => this.refreshDamageData({ reason: 'manual refresh' }));
    if (e.targetModeBtn) {
      e.targetModeBtn.addEventListener('click', () => {
        this.setTargetSelection(TARGET_CYCLE[this.targetSelection] || 'lastHitByMe', { syncBackend: true, reason: 'button' });
        this.fetchDps();
      });
    }
    if (e.metricToggleBtn) e.metricToggleBtn.addEventListener('click', () => this.setDisplayMode(DISPLAY_NEXT[this.displayMode] || 'dps', { persist: true }));
    if (e.collapseBtn) {
      e.collapseBtn.addEventListener('click', () => {
        this.sortDirection = this.sortDirection === 'desc' ? 'asc' : 'desc';
        this.drawSortIcon();
        this.renderCurrentRows();
      });
    }
  }

  // The row renderer and the battle clock (hidden), then the status line.
  createRenderers() {
    const e = this.elements;
    const app = this.app;
    if (typeof window.createMeterUI === 'function') {
      this.meterUI = window.createMeterUI({
        elList: e.list,
        dpsFormatter: new Intl.NumberFormat('en-US'),
        getUserName: () => app.identity.userName,
        getMetric: (row) => this.getMetric(row),
        getSortDirection: () => this.sortDirection,
        getPinUserToTop: () => this.pinMeToTop,
        getPlayerLimit: () => this.playerLimit,
        onHoverUserRow: (row, event) => app.tooltip.openHoverDetailsRow(row, event),
        onLeaveUserRow: (row) => app.tooltip.onLeaveHoverRow(row),
        onRowsDrawn: (reordered) => app.tooltip.onRowsDrawn(reordered),
        onClickUserRow: (row) => this.onMeterRowClick(row),
        motionClock,
      });
    }
    if (typeof window.createBattleTimeUI === 'function') {
      this.battleTime = window.createBattleTimeUI({
        rootEl: e.battleTime,
        tickEl: e.tick,
        statusEl: document.querySelector('.status'),
        analysisEl: e.analysisStatus,
        getAnalysisText: (state) => this.getAnalysisText(state),
        graceMs: 30000,
        graceArmMs: 3000,
        idleMs: 60000,
        visibleClass: 'isVisible',
        motionClock,
      });
      if (this.battleTime) this.battleTime.setVisible(false);
    }
    this.updateConnectionStatusUi();
  }

  // The meter's settings, and the fallback ping refresh.
  readSettings() {
    const get = (key) => this.app.safeGetSetting(key);
    this.showPing = get('dpsMeter.showPing') !== 'false';
    this.app.every(PING_REFRESH_MS, () => this.updatePing());
    this.showTotalDps = get('dpsMeter.showTotalDps') !== 'false';
    this.roundDps = get('dpsMeter.roundDps') !== 'false';
    this.playerLimit = parsePlayerLimit(get('dpsMeter.playerLimit'));
    this.showSupporterColors = get('dpsMeter.showSupporterColors') !== 'false';
    this.drawSortIcon();
  }

  applyStoredDisplayMode() {
    this.setDisplayMode(storageGet('dpsMeter.displayMode'), { persist: false });
  }

  // ---- the meter loop -----------------------------------------------------------------

  isPanelOpenHere() {
    const app = this.app;
    const panel = document.querySelector('.settingsPanel');
    if (panel && panel.classList.contains('isOpen')) return true;
    if (app.historyUI && typeof app.historyUI.isOpen === 'function' && app.historyUI.isOpen()) return true;
    return !!(app.detailsUI && typeof app.detailsUI.isOpen === 'function' && app.detailsUI.isOpen());
  }

  // The meter loop: a pass every `periodMs` while something may change. It rests while the
  // snapshot stays the same and the battle clock has nothing ahead, and a new snapshot, a
  // change of the status line or a pass that drew something wakes it.
  startLoop(periodMs) {
    if (!this.loop) this.loop = createMeterLoop(periodMs, () => this.loopPass());
    this.loop.start();
  }

  wakeMeterLoop() {
    if (this.loop) this.loop.wake();
  }

  // A hidden page draws nothing: showing it again wakes the loop.
  loopPass() {
    if (document.hidden) return Infinity;
    this.fetchDps();
    if (!this.quiet) return null;
    if (!this.clockShown || !this.battleTime) return Infinity;
    return this.battleTime.nextChangeAt(performance.now());
  }

  // A hidden or minimised meter draws nothing; the first pass after it shows again draws the
  // snapshot of that moment.
  fetchDps() {
    if (this.inMeterPass || document.hidden) return;
    this.inMeterPass = true;
    try {
      this.quiet = this.meterPass();
    } finally {
      this.inMeterPass = false;
    }
    if (!this.quiet) this.wakeMeterLoop();
  }

  // True when the pass found nothing new to draw.
  meterPass() {
    const now = performance.now();
    if (this.isPanelOpenHere()) {
      if (this.lastPanelPassAt !== null && now - this.lastPanelPassAt < PANEL_PASS_MS) return false;
      this.lastPanelPassAt = now;
    }
    const text = callData('getDpsData');
    if (typeof text !== 'string') {
      this.lastBattleTime = null;
      this.setClockShown(false);
      this.updateConnectionStatusUi();
      return true;
    }
    if (text === this.lastSnapshotText) {
      if (this.clockShown && this.battleTime) {
        this.battleTime.setVisible(true);
        this.battleTime.update(now, this.lastBattleTime);
      }
      this.updateConnectionStatusUi();
      return true;
    }
    this.drawSnapshot(text, now);
    return false;
  }

  drawSnapshot(text, now) {
    const identity = this.app.identity;
    const snapshot = parseObject(text);
    const rows = rowsFromSnapshot(snapshot, identity.userName, this.showSupporterColors);
    const f = snapshotFields(snapshot);
    const waiting = f.mode === 'bossTargets' && !(f.targetId > 0);
    if (waiting !== this.waitingForBoss) {
      this.waitingForBoss = waiting;
      this.updateConnectionStatusUi();
    }
    this.lastSnapshotText = text;
    if (snapshot.localPlayerId !== undefined) identity.applyLocalPlayerIdUpdate(snapshot.localPlayerId, 'snapshot');
    identity.updateLocalPlayerIdentity(rows);
    this.lastBattleTime = f.battleTime;
    this.lastTarget = { mode: f.mode, name: f.targetName, id: f.targetId, dungeonId: this.lastTarget.dungeonId };

    let drawn = this.rowsToDraw(rows);
    if (drawn === null) {
      this.setClockShown(false);
      this.updateConnectionStatusUi();
      return;
    }
    this.setClockShown(drawn.length > 0 && f.battleTime !== null, now, f.battleTime);
    this.updateConnectionStatusUi();
    if (f.mode === 'trainTargets' && identity.isUserIdentified()) drawn = drawn.filter((row) => row.name === identity.userName);

    this.lastTarget.dungeonId = f.dungeonId;
    const label = this.getTargetLabel({ targetId: f.targetId, targetName: f.targetName, targetMode: f.mode, dungeonId: f.dungeonId });
    this.writeTargetLabel(label, f.mode === 'allTargets');
    drawBossHpBar(this.elements, f.maxHp, f.totalDamage, f.currentHp);
    this.app.tooltip.clearTooltipCache();
    this.updateTotals(drawn);
    if (this.meterUI) this.meterUI.updateFromRows(drawn);
  }

  // The rows a snapshot shows; null when there is nothing to show at all. An empty snapshot
  // keeps the rows on screen, and so does a new fight's start while the last one has ended.
  rowsToDraw(rows) {
    const ended = !!(this.battleTime && this.battleTime.isEnded());
    if (rows.length === 0) return this.shownRows ? this.shownRows : null;
    if (!ended || !this.shownRows || this.shownRows.length === 0) {
      this.shownRows = rows;
      return rows;
    }
    // The fight on screen has ended: keep it, but let the user's own row take its name.
    const own = this.app.identity.localPlayerId;
    const named = own > 0 ? rows.find((row) => Number(row.id) === own && !row.isIdentifying) : null;
    if (!named) return this.shownRows;
    this.shownRows = this.shownRows.map((row) => (Number(row.id) === own ? { ...row, name: named.name, isUser: named.isUser, isIdentifying: false } : row));
    return this.shownRows;
  }

  setClockShown(shown, now, battleTime) {
    this.clockShown = !!shown;
    if (!this.battleTime) return;
    this.battleTime.setVisible(this.clockShown);
    if (this.clockShown) this.battleTime.update(now, battleTime);
  }

  // The rows drawn again without a new snapshot (a display choice or the user changed).
  renderCurrentRows() {
    const identity = this.app.identity;
    let rows = (this.shownRows || []).map((row) => ({ ...row, isUser: row.name === identity.userName }));
    if (this.lastTarget.mode === 'trainTargets' && identity.isUserIdentified()) rows = rows.filter((row) => row.name === identity.userName);
    this.updateTotals(rows);
    if (this.meterUI) this.meterUI.updateFromRows(rows);
  }

  getMetric(row) {
    const dpsText = this.formatDpsThousands(row.dps) + t('meter.dpsSuffix', '/s');
    if (this.displayMode === 'totalDamage') return { value: row.totalDamage, text: formatAbbreviatedNumber(row.totalDamage) };
    if (this.displayMode === 'both') return { value: row.totalDamage, text: formatAbbreviatedNumber(row.totalDamage) + ' (' + dpsText + ')' };
    return { value: row.dps, text: dpsText };
  }

  updateTotals(rows) {
    const { totalBar, totalDps, totalDmg } = this.elements;
    if (!totalBar) return;
    const show = this.showTotalDps && rows.length > 1;
    writeHidden(totalBar, !show);
    if (!show) return;
    const dps = rows.reduce((sum, row) => sum + (Number(row.dps) || 0), 0);
    const damage = rows.reduce((sum, row) => sum + (Number(row.totalDamage) || 0), 0);
    writeText(totalDps, this.formatDpsThousands(dps) + t('meter.dpsSuffix', '/s'));
    writeText(totalDmg, formatAbbreviatedNumber(damage));
  }

  formatDpsThousands(value) {
    return formatDpsThousands(value, this.roundDps);
  }

  // ---- target label -----------------------------------------------------------------

  getTargetLabel(target) {
    return targetLabel(target, this.app.identity.isUserIdentified());
  }

  writeTargetLabel(label, allTargets) {
    const el = this.elements.bossName;
    if (!el) return;
    el.classList.toggle('isAllTargets', !!allTargets);
    if (el.textContent === label) return;
    el.textContent = label;
    this.fitBossName();
  }

  showDefaultTargetLabel() {
    this.writeTargetLabel(defaultTargetLabel(this.targetSelection, this.app.identity.isUserIdentified()), this.targetSelection === 'allTargets');
  }

  refreshBossLabel() {
    const last = this.lastTarget;
    if (last.name || last.id > 0) return;
    const mode = last.mode || this.targetSelection;
    this.writeTargetLabel(this.getTargetLabel({ targetId: 0, targetName: '', targetMode: mode, dungeonId: last.dungeonId }), mode === 'allTargets');
  }

  fitBossName() {
    fitLabel(this.elements.bossName);
  }

  // ---- status line --------------------------------------------------------------------

  getAnalysisText(state) {
    return analysisText(this, state);
  }

  // Outside a pass, the next pass also brings the battle clock's own line up to date.
  updateConnectionStatusUi() {
    drawStatusLine(this);
    if (!this.inMeterPass) this.wakeMeterLoop();
  }

  showCaptureNotice(notice) {
    showCaptureNotice(this, notice);
  }

  // ---- footer buttons -----------------------------------------------------------------

  setTargetSelection(mode, opts) {
    const options = opts || {};
    const next = TARGET_MODES.includes(mode) ? mode : 'lastHitByMe';
    const previous = this.targetSelection;
    this.targetSelection = next;
    storageSet('dpsMeter.targetSelection', next);
    if (options.syncBackend) callBridge('setTargetSelection', next);
    if (previous === 'bossTargets' && next !== 'bossTargets') {
      this.waitingForBoss = false;
      this.updateConnectionStatusUi();
    }
    const button = this.elements.targetModeBtn;
    if (button) {
      const [text, label, cls] = TARGET_BUTTON[next];
      button.textContent = text;
      button.classList.toggle('isAllTargets', cls === 'isAllTargets');
      button.classList.toggle('isTrainTargets', cls === 'isTrainTargets');
      button.setAttribute('aria-label', label);
    }
    return next;
  }

  setDisplayMode(mode, opts) {
    const next = DISPLAY_MODES.includes(mode) ? mode : 'dps';
    this.displayMode = next;
    if (opts && opts.persist) storageSet('dpsMeter.displayMode', next);
    this.updateDisplayModeLabel();
    this.renderCurrentRows();
    return next;
  }

  updateDisplayModeLabel() {
    const button = this.elements.metricToggleBtn;
    if (!button) return;
    const [key, fallback, ariaKey, ariaFallback] = DISPLAY_LABEL[this.displayMode] || DISPLAY_LABEL.dps;
    button.textContent = t(key, fallback);
    button.setAttribute('aria-label', t(ariaKey, ariaFallback));
  }

  drawSortIcon() {
    const button = this.elements.collapseBtn;
    if (!button) return;
    button.replaceChildren(iconPlaceholder(this.sortDirection === 'asc' ? 'arrow-down-wide-narrow' : 'arrow-up-wide-narrow'));
    createIcons();
  }

  // ---- ping -------------------------------------------------------------------------

  updatePing(pushedMs) {
    const { pingDisplay, pingText } = this.elements;
    if (!pingDisplay) return;
    if (!this.showPing) {
      setClass(pingDisplay, 'isVisible', false);
      return;
    }
    const value = typeof pushedMs === 'number' ? pushedMs : callBridge('getPingMs');
    if (typeof value !== 'number' || !Number.isFinite(value) || value < 0) {
      setClass(pingDisplay, 'isVisible', false);
      return;
    }
    writeText(pingText, value + 'ms');
    const cls = value < 100 ? 'ping-good' : value < 200 ? 'ping-warn' : value < 225 ? 'ping-high' : 'ping-bad';
    for (const name of PING_CLASSES) setClass(pingDisplay, name, name === cls);
    setClass(pingDisplay, 'isVisible', true);
  }

  // ---- resets -------------------------------------------------------------------------

  refreshDamageData(opts) {
    void opts;
    const app = this.app;
    this.lastSnapshotText = null;
    this.lastTarget = NO_TARGET();
    this.shownRows = [];
    app.tooltip.unpinAndUnhover();
    if (app.detailsUI && typeof app.detailsUI.isOpen === 'function' && app.detailsUI.isOpen()) app.detailsUI.close();
    if (this.meterUI) this.meterUI.onResetMeterUi();
    this.updateTotals([]);
    if (this.meterUI) this.meterUI.updateFromRows([]);
    this.showDefaultTargetLabel();
    callBridge('resetDps');
  }

  // The bridge's reset, and the back end's own ("combat-reset"): the label stays until the
  // next snapshot; the clock starts again from 00:00.
  clearMeterState() {
    this.lastSnapshotText = null;
    this.lastBattleTime = null;
    this.shownRows = [];
    this.setClockShown(false);
    if (this.battleTime) this.battleTime.reset();
    if (this.meterUI) this.meterUI.onResetMeterUi();
    this.updateTotals([]);
    this.updateConnectionStatusUi();
  }

  reinitTargetSelection(reason) {
    void reason;
    this.lastTarget = NO_TARGET();
    callBridge('restartTargetSelection');
    this.lastSnapshotText = null;
    this.shownRows = null;
    callBridge('setTargetSelection', this.targetSelection);
    this.fetchDps();
  }

  // ---- row clicks ---------------------------------------------------------------------

  getDefaultDetailsOpenOptions() {
    const last = this.lastTarget;
    const concrete = last.id > 0;
    const trainAll = toText(this.app.safeGetSetting('dpsMeter.trainSelectionMode') || 'all') === 'all';
    const all = (last.mode === 'lastHitByMe' && !concrete && !last.name) || (last.mode === 'trainTargets' && trainAll) || (last.mode === 'allTargets' && !concrete);
    return { defaultTargetAll: all, defaultTargetId: concrete ? last.id : null };
  }

  onMeterRowClick(row) {
    const app = this.app;
    app.tooltip.hideAfterClick(row);
    const options = this.getDefaultDetailsOpenOptions();
    const id = Number(row.id);
    const request = {
      kind: 'row',
      row: { id: Number.isFinite(id) && id > 0 ? id : null, name: row.name, job: row.job, isIdentifying: !!row.isIdentifying },
      defaultTargetAll: options.defaultTargetAll,
      defaultTargetId: options.defaultTargetId,
    };
    return app.openDetailsSurface(request, () => {
      app.tooltip.hover.pinnedRowId = row.id;
      if (app.detailsUI) app.detailsUI.open(row, { pin: true, ...options });
    });
  }
}
