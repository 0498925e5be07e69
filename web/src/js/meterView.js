// The meter view of the page application: the meter loop that draws the back end's snapshot,
// the target label, the boss HP bar, the battle clock and its status line, the totals, the
// ping, the footer buttons, the reset, and the look appliers. These are methods of `DpsApp`
// (core.js), which takes every part listed in `kvDpsAppParts` for the names it does not
// define itself.
(function () {
  'use strict';

  const LOG = '[Korvane]';
  const PANEL_PASS_MS = 1000;
  const PING_REFRESH_MS = 30000;
  const TARGET_MODES = ['lastHitByMe', 'bossTargets', 'trainTargets', 'allTargets'];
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
  const PLAYER_LIMIT_CHOICES = [4, 5, 6, 7, 8, 10, 12];
  const DEFAULT_PLAYER_LIMIT = 6;
  const THEMES = ['aion2', 'asmodian', 'cogni', 'elyos', 'ember', 'fera', 'frost', 'natura', 'obsidian', 'varian'];
  const PING_CLASSES = ['ping-good', 'ping-warn', 'ping-high', 'ping-bad'];
  const FIT_STEP_PX = 0.5;
  const FIT_MIN_PX = 7;
  const FIT_MIN_SHARE = 0.72;

  // Keyed by the game's Korean class names and by the English names.
  const JOB_COLORS = {
    정령성: '#E06BFF',
    Spiritmaster: '#E06BFF',
    궁성: '#41D98A',
    Ranger: '#41D98A',
    살성: '#7BE35A',
    Assassin: '#7BE35A',
    수호성: '#5F8CFF',
    Templar: '#5F8CFF',
    마도성: '#9A6BFF',
    Sorcerer: '#9A6BFF',
    호법성: '#FF9A3D',
    Chanter: '#FF9A3D',
    치유성: '#F2C15A',
    Cleric: '#F2C15A',
    검성: '#4FD1C5',
    Gladiator: '#4FD1C5',
    권성: '#E85D5D',
    Brawler: '#E85D5D',
    Fighter: '#E85D5D',
  };

  const fmt = () => window.meterFormat;

  function t(key, fallback) {
    const i18n = window.i18n;
    return i18n && typeof i18n.t === 'function' ? i18n.t(key, fallback) : fallback;
  }

  function format(key, vars, fallback) {
    const i18n = window.i18n;
    if (i18n && typeof i18n.format === 'function') return i18n.format(key, vars, fallback);
    return fallback.replace(/\{(\w+)\}/g, (_, w) => (vars && vars[w] !== undefined ? String(vars[w]) : ''));
  }

  function toText(value) {
    return value === null || value === undefined ? '' : String(value);
  }

  function isNumber(value) {
    return typeof value === 'number' && Number.isFinite(value);
  }

  function numberOr(value, fallback) {
    return isNumber(value) ? value : fallback;
  }

  // Writes that leave an unchanged value alone: the same text written again still replaces
  // the text node and repaints it, and the same class or attribute set again still reaches
  // the page's class observer.
  function writeText(element, text) {
    if (element && element.textContent !== text) element.textContent = text;
  }

  function writeHidden(element, hidden) {
    if (element && element.hidden !== hidden) element.hidden = hidden;
  }

  function addClasses(element, ...names) {
    const missing = names.filter((name) => !element.classList.contains(name));
    if (missing.length > 0) element.classList.add(...missing);
  }

  function parseObject(text) {
    if (typeof text !== 'string') return {};
    try {
      const value = JSON.parse(text);
      return value && typeof value === 'object' && !Array.isArray(value) ? value : {};
    } catch (_) {
      return {};
    }
  }

  function storageGet(key) {
    try {
      return window.localStorage.getItem(key);
    } catch (_) {
      return null;
    }
  }

  function storageSet(key, value) {
    try {
      window.localStorage.setItem(key, value);
    } catch (_) {
      /* storage may refuse */
    }
  }

  function bridge() {
    return window.javaBridge || null;
  }

  function callBridge(method, ...args) {
    const b = bridge();
    if (!b || typeof b[method] !== 'function') return undefined;
    try {
      return b[method](...args);
    } catch (err) {
      console.error(LOG + ' ' + method, err);
      return undefined;
    }
  }

  function parsePlayerLimit(value) {
    const text = toText(value).trim();
    if (!/^\d+$/.test(text)) return DEFAULT_PLAYER_LIMIT;
    const n = Number(text);
    return n >= 1 ? n : DEFAULT_PLAYER_LIMIT;
  }

  // Rows from one snapshot's map, one per name (see mergeByName).
  function rowsFromSnapshot(snapshot, userName, showSupporters) {
    const map = snapshot.map && typeof snapshot.map === 'object' && !Array.isArray(snapshot.map) ? snapshot.map : {};
    const rows = [];
    for (const key of Object.keys(map)) {
      const asNumber = Number(key);
      if (key.trim() !== '' && !Number.isNaN(asNumber) && asNumber <= 0) continue;
      const value = map[key];
      const entry = value && typeof value === 'object' ? value : { dps: value };
      let dps = entry.dps;
      if (dps === null) dps = 0;
      if (typeof dps !== 'number' || Number.isNaN(dps)) continue;
      const nickname = typeof entry.nickname === 'string' ? entry.nickname : '';
      const named = nickname !== '' && nickname !== key;
      const name = named ? nickname : key;
      const share = Number(entry.damageContribution);
      rows.push({
        id: key,
        name,
        job: typeof entry.job === 'string' ? entry.job : '',
        dps: Math.trunc(dps),
        totalDamage: Math.trunc(Number(entry.amount)) || 0,
        damageContribution: entry.damageContribution === undefined || entry.damageContribution === null || Number.isNaN(share) ? NaN : Math.round(share * 10) / 10,
        combatPower: Math.trunc(Number(entry.combatPower)) || 0,
        isUser: name === userName,
        isIdentifying: !named,
        isSupporter: entry.isSupporter === true && showSupporters,
      });
    }
    return mergeByName(rows);
  }

  // Two entries under one name (the game re-numbers actors): keep the better-known one in
  // the place of the first.
  function mergeByName(rows) {
    const score = (row) => (row.job !== '' ? 2 : 0) + (row.isIdentifying ? 0 : 1);
    const kept = new Map();
    const order = [];
    for (const row of rows) {
      const held = kept.get(row.name);
      if (!held) {
        kept.set(row.name, row);
        order.push(row.name);
        continue;
      }
      const a = score(row);
      const b = score(held);
      if (a > b || (a === b && Number(row.id) > Number(held.id))) kept.set(row.name, row);
    }
    return order.map((name) => kept.get(name));
  }

  const part = {
    // ---- set-up ---------------------------------------------------------------------

    // Finds the meter's elements, binds its controls and creates the row renderer and the
    // battle clock. Runs first in start().
    initMeterView() {
      const q = (selector) => document.querySelector(selector);
      Object.assign(this.elements, {
        container: q('.container'),
        bossIcon: q('.bossIcon'),
        headerBtns: q('.headerBtns'),
        lockBtn: q('.lockBtn'),
        suspendBtn: q('.suspendBtn'),
        resetBtn: q('.resetBtn'),
        hpBar: q('.bossHpBar'),
        hpFill: q('.bossHpFill'),
        hpPct: q('.bossHpPct'),
        hpAmt: q('.bossHpAmt'),
        battleTime: q('.battleTime'),
        analysisStatus: q('.analysisStatus'),
        totalBar: q('.meterTotalBar'),
        totalDps: q('.meterTotalDps'),
        totalDmg: q('.meterTotalDmg'),
        targetModeBtn: q('.targetModeBtn'),
        metricToggleBtn: q('.metricToggleBtn'),
        collapseBtn: q('.collapseBtn'),
        pingDisplay: q('.pingDisplay'),
        pingText: q('.pingText'),
        resizeHandle: q('.resizeHandle'),
      });
      this.localPlayerId = null;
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
      this.lastTarget = { mode: '', name: '', id: 0, dungeonId: 0 };
      this.lastBattleTime = null;
      this.clockShown = false;
      this.waitingForBoss = false;
      this.gameRunning = false;
      this.detecting = false;
      this.suspended = false;
      this.overrideShowing = false;
      this.lastPanelPassAt = null;
      this.hpFillWidth = null;
      this.inMeterPass = false;
      this.initIdentity();

      this.showDefaultTargetLabel();

      const e = this.elements;
      if (e.resetBtn) e.resetBtn.addEventListener('click', () => this.refreshDamageData({ reason: 'manual refresh' }));
      if (e.targetModeBtn) {
        e.targetModeBtn.addEventListener('click', () => {
          const next = TARGET_CYCLE[this.targetSelection] || 'lastHitByMe';
          this.setTargetSelection(next, { syncBackend: true, reason: 'button' });
          this.fetchDps();
        });
      }
      if (e.metricToggleBtn) {
        e.metricToggleBtn.addEventListener('click', () => this.setDisplayMode(DISPLAY_NEXT[this.displayMode] || 'dps', { persist: true }));
      }
      if (e.collapseBtn) {
        e.collapseBtn.addEventListener('click', () => {
          this.sortDirection = this.sortDirection === 'desc' ? 'asc' : 'desc';
          this.drawSortIcon();
          this.renderCurrentRows();
        });
      }
      this.bindOverlayControls();
      this.createHoverTooltip();
      document.addEventListener('visibilitychange', () => {
        if (!document.hidden) this.fetchDps();
      });

      if (typeof window.createMeterUI === 'function') {
        this.meterUI = window.createMeterUI({
          elList: e.list,
          dpsFormatter: new Intl.NumberFormat('en-US'),
          getUserName: () => this.userName,
          getMetric: (row) => this.getMetric(row),
          getSortDirection: () => this.sortDirection,
          getPinUserToTop: () => this.pinMeToTop,
          getPlayerLimit: () => this.playerLimit,
          onHoverUserRow: (row, event) => this.openHoverDetailsRow(row, event),
          onLeaveUserRow: (row) => this.onLeaveHoverRow(row),
          onClickUserRow: (row) => this.onMeterRowClick(row),
        });
      }
      if (typeof window.createBattleTimeUI === 'function') {
        this.battleTime = window.createBattleTimeUI({
          rootEl: e.battleTime,
          tickEl: document.querySelector('.tick'),
          statusEl: document.querySelector('.status'),
          analysisEl: e.analysisStatus,
          getAnalysisText: (state) => this.getAnalysisText(state),
          graceMs: 30000,
          graceArmMs: 3000,
          idleMs: 60000,
          visibleClass: 'isVisible',
        });
        if (this.battleTime) this.battleTime.setVisible(false);
      }
      this.updateConnectionStatusUi();

      this.showPing = this.safeGetSetting('dpsMeter.showPing') !== 'false';
      this.every(PING_REFRESH_MS, () => this.updatePing());
      this.showTotalDps = this.safeGetSetting('dpsMeter.showTotalDps') !== 'false';
      this.roundDps = this.safeGetSetting('dpsMeter.roundDps') !== 'false';
      this.playerLimit = parsePlayerLimit(this.safeGetSetting('dpsMeter.playerLimit'));
      this.showSupporterColors = this.safeGetSetting('dpsMeter.showSupporterColors') !== 'false';
      this.drawSortIcon();
    },

    // The meter's share of the settings set-up: every stored setting the meter shows.
    applyMeterSettings() {
      const get = (key) => this.safeGetSetting(key);
      this.setUserName(toText(storageGet('dpsMeter.userName')), { persist: false, syncBackend: true, manual: false });
      this.pinMeToTop = get('dpsMeter.pinMeToTop') === 'true';
      this.setBetaUi(get('dpsMeter.betaUi') !== 'false');
      this.setSlimMode(get('dpsMeter.slimMode') === 'true');
      this.setMainPlayerNamesBold(get('dpsMeter.mainPlayerNamesBold') !== 'false');
      this.setMainPlayerDpsBold(get('dpsMeter.mainPlayerDpsBold') !== 'false');
      const mode = get('dpsMeter.defaultMeterMode');
      this.setTargetSelection(TARGET_MODES.includes(mode) ? mode : 'bossTargets', { syncBackend: true, reason: 'start' });
      this.applyTheme(get('dpsMeter.theme'));
      const windowOpacity = storageGet('dpsMeter.windowOpacity');
      this.applyWindowOpacity(windowOpacity === null ? 40 : Number(windowOpacity));
      const fill = get('dpsMeter.meterFillOpacity');
      if (fill !== null && fill !== '') this.applyMeterFillOpacity(Number(fill));
      const nameSize = get('dpsMeter.bossNameSize');
      if (nameSize !== null && nameSize !== '') this.applyBossNameSize(Number(nameSize));
      this.initSuspendControls();
      // Asks the back end first; settled once the lock controls are in place.
      this.overlayLockReady = this.initOverlayLock();
      this.initPlayerLimitDropdown();
    },

    applyStoredDisplayMode() {
      this.setDisplayMode(storageGet('dpsMeter.displayMode'), { persist: false });
    },

    // ---- the meter loop -----------------------------------------------------------------

    isPanelOpenHere() {
      const panel = this.elements.settingsPanel;
      if (panel && panel.classList.contains('isOpen')) return true;
      if (this.historyUI && typeof this.historyUI.isOpen === 'function' && this.historyUI.isOpen()) return true;
      return !!(this.detailsUI && typeof this.detailsUI.isOpen === 'function' && this.detailsUI.isOpen());
    },

    fetchDps() {
      // A hidden or minimised meter draws nothing; the first pass after it shows again draws
      // the snapshot of that moment.
      if (this.inMeterPass || document.hidden) return;
      this.inMeterPass = true;
      try {
        this.meterPass();
      } finally {
        this.inMeterPass = false;
      }
    },

    meterPass() {
      const now = performance.now();
      if (this.isPanelOpenHere()) {
        if (this.lastPanelPassAt !== null && now - this.lastPanelPassAt < PANEL_PASS_MS) return;
        this.lastPanelPassAt = now;
      }
      const data = window.dpsData;
      const text = data && typeof data.getDpsData === 'function' ? data.getDpsData() : null;
      if (typeof text !== 'string') {
        this.lastBattleTime = null;
        this.setClockShown(false);
        this.updateConnectionStatusUi();
        return;
      }
      if (text === this.lastSnapshotText) {
        if (this.clockShown && this.battleTime) {
          this.battleTime.setVisible(true);
          this.battleTime.update(now, this.lastBattleTime);
        }
        this.updateConnectionStatusUi();
        return;
      }

      const snapshot = parseObject(text);
      const rows = rowsFromSnapshot(snapshot, this.userName, this.showSupporterColors);
      const mode = typeof snapshot.targetMode === 'string' ? snapshot.targetMode : '';
      const targetName = typeof snapshot.targetName === 'string' ? snapshot.targetName : '';
      const targetId = numberOr(snapshot.targetId, 0);
      const battleTime = isNumber(snapshot.battleTime) ? snapshot.battleTime : null;
      const dungeonId = Math.trunc(numberOr(snapshot.dungeonId, 0));

      const waiting = mode === 'bossTargets' && !(targetId > 0);
      if (waiting !== this.waitingForBoss) {
        this.waitingForBoss = waiting;
        this.updateConnectionStatusUi();
      }

      this.lastSnapshotText = text;
      if (snapshot.localPlayerId !== undefined) this.applyLocalPlayerIdUpdate(snapshot.localPlayerId, 'snapshot');
      this.updateLocalPlayerIdentity(rows);
      this.lastBattleTime = battleTime;
      this.lastTarget = { mode, name: targetName, id: targetId, dungeonId: this.lastTarget.dungeonId };

      let drawn;
      const ended = !!(this.battleTime && this.battleTime.isEnded());
      if (rows.length === 0) {
        if (!this.shownRows) {
          this.setClockShown(false);
          this.updateConnectionStatusUi();
          return;
        }
        drawn = this.shownRows;
      } else if (!ended || !this.shownRows || this.shownRows.length === 0) {
        drawn = rows;
        this.shownRows = rows;
      } else {
        // The fight on screen has ended: keep it, but let the user's own row take its name.
        drawn = this.shownRows;
        const own = this.localPlayerId > 0 ? rows.find((row) => Number(row.id) === this.localPlayerId && !row.isIdentifying) : null;
        if (own) {
          drawn = this.shownRows.map((row) => (Number(row.id) === this.localPlayerId ? { ...row, name: own.name, isUser: own.isUser, isIdentifying: false } : row));
          this.shownRows = drawn;
        }
      }

      this.setClockShown(drawn.length > 0 && battleTime !== null, now, battleTime);
      this.updateConnectionStatusUi();

      if (mode === 'trainTargets' && this.isUserIdentified()) drawn = drawn.filter((row) => row.name === this.userName);

      this.lastTarget.dungeonId = dungeonId;
      const label = this.getTargetLabel({ targetId, targetName, targetMode: mode, dungeonId });
      this.writeTargetLabel(label, mode === 'allTargets');
      this.updateBossHpBar(numberOr(snapshot.targetMaxHp, 0), numberOr(snapshot.targetTotalDamage, 0), numberOr(snapshot.targetCurrentHp, -1));
      this.clearTooltipCache();
      this.updateTotals(drawn);
      if (this.meterUI) this.meterUI.updateFromRows(drawn);
    },

    setClockShown(shown, now, battleTime) {
      this.clockShown = !!shown;
      if (!this.battleTime) return;
      this.battleTime.setVisible(this.clockShown);
      if (this.clockShown) this.battleTime.update(now, battleTime);
    },

    isUserIdentified() {
      return this.userName !== '' && this.localPlayerId > 0;
    },

    // The rows drawn again without a new snapshot (a display choice or the user changed).
    renderCurrentRows() {
      let rows = (this.shownRows || []).map((row) => ({ ...row, isUser: row.name === this.userName }));
      if (this.lastTarget.mode === 'trainTargets' && this.isUserIdentified()) rows = rows.filter((row) => row.name === this.userName);
      this.updateTotals(rows);
      if (this.meterUI) this.meterUI.updateFromRows(rows);
    },

    getMetric(row) {
      const dpsText = this.formatDpsThousands(row.dps) + t('meter.dpsSuffix', '/s');
      if (this.displayMode === 'totalDamage') return { value: row.totalDamage, text: this.formatAbbreviatedNumber(row.totalDamage) };
      if (this.displayMode === 'both') return { value: row.totalDamage, text: this.formatAbbreviatedNumber(row.totalDamage) + ' (' + dpsText + ')' };
      return { value: row.dps, text: dpsText };
    },

    updateTotals(rows) {
      const { totalBar, totalDps, totalDmg } = this.elements;
      if (!totalBar) return;
      const show = this.showTotalDps && rows.length > 1;
      writeHidden(totalBar, !show);
      if (!show) return;
      const dps = rows.reduce((sum, row) => sum + (Number(row.dps) || 0), 0);
      const damage = rows.reduce((sum, row) => sum + (Number(row.totalDamage) || 0), 0);
      writeText(totalDps, this.formatDpsThousands(dps) + t('meter.dpsSuffix', '/s'));
      writeText(totalDmg, this.formatAbbreviatedNumber(damage));
    },

    // ---- target label -------------------------------------------------------------------

    defaultTargetLabel(mode) {
      if (mode === 'bossTargets') return t('target.boss', 'Boss Targets');
      if (mode === 'allTargets') return t('target.all', 'All Targets');
      if (mode === 'trainTargets') return this.isUserIdentified() ? t('target.train', 'Training Scarecrow') : t('target.identifying', 'Identifying you...');
      return t('header.title', 'Korvane DPS Meter');
    },

    getTargetLabel({ targetId, targetName, targetMode, dungeonId }) {
      const i18n = window.i18n;
      const id = numberOr(targetId, 0);
      const name = toText(targetName).trim();
      const npcName = () => (i18n && typeof i18n.getNpcName === 'function' ? toText(i18n.getNpcName(id, name)) : name);
      const identifying = t('target.identifying', 'Identifying you...');
      const wide = targetMode === 'allTargets' || targetMode === 'trainTargets';
      const dungeon = dungeonId > 0 && i18n && typeof i18n.getDungeonLabel === 'function' ? toText(i18n.getDungeonLabel(dungeonId)) : '';
      if (dungeon) {
        if (!wide && id > 0) {
          const npc = npcName();
          if (npc) return npc;
        }
        return dungeon;
      }
      if (targetMode === 'trainTargets' && !this.isUserIdentified()) return identifying;
      if (wide) return this.defaultTargetLabel(targetMode);
      if (targetMode === 'bossTargets' && !(id > 0) && !name) return this.defaultTargetLabel(targetMode);
      if (targetMode === 'lastHitByMe' && !(id > 0) && !name) return this.isUserIdentified() ? this.defaultTargetLabel(targetMode) : identifying;
      if (id > 0) return npcName() || 'Mob #' + id;
      if (name) return name;
      return this.defaultTargetLabel(targetMode);
    },

    writeTargetLabel(label, allTargets) {
      const el = this.elements.bossName;
      if (!el) return;
      el.classList.toggle('isAllTargets', !!allTargets);
      if (el.textContent === label) return;
      el.textContent = label;
      this.fitBossName();
    },

    showDefaultTargetLabel() {
      this.writeTargetLabel(this.defaultTargetLabel(this.targetSelection), this.targetSelection === 'allTargets');
    },

    refreshBossLabel() {
      const last = this.lastTarget;
      if (last.name || last.id > 0) return;
      const mode = last.mode || this.targetSelection;
      this.writeTargetLabel(this.getTargetLabel({ targetId: 0, targetName: '', targetMode: mode, dungeonId: last.dungeonId }), mode === 'allTargets');
    },

    // Shrinks a long label in half-pixel steps, down to 72 % of its size (7 px at least).
    fitBossName() {
      const el = this.elements.bossName;
      if (!el) return;
      el.style.fontSize = '';
      const fits = () => el.scrollWidth <= el.clientWidth;
      if (fits()) return;
      const base = parseFloat(getComputedStyle(el).fontSize) || 15;
      const floor = Math.max(FIT_MIN_PX, base * FIT_MIN_SHARE);
      let size = base - FIT_STEP_PX;
      let tried = null;
      while (size >= floor) {
        tried = size;
        el.style.fontSize = size + 'px';
        if (fits()) return;
        size -= FIT_STEP_PX;
      }
      if (tried !== null) el.style.fontSize = tried + 'px';
    },

    // ---- boss HP bar --------------------------------------------------------------------

    updateBossHpBar(maxHp, totalDamage, currentHp) {
      const { hpBar, hpFill, hpPct, hpAmt } = this.elements;
      if (!hpBar) return;
      if (!(maxHp > 0)) {
        writeHidden(hpBar, true);
        return;
      }
      const remaining = isNumber(currentHp) && currentHp >= 0 ? Math.min(maxHp, Math.max(0, currentHp)) : Math.max(0, maxHp - Math.max(0, numberOr(totalDamage, 0)));
      const pct = Math.min(100, Math.max(0, (remaining / maxHp) * 100));
      writeHidden(hpBar, false);
      if (hpFill) {
        const width = pct.toFixed(1) + '%';
        if (this.hpFillWidth !== width) {
          this.hpFillWidth = width;
          hpFill.style.width = width;
        }
        hpFill.classList.toggle('isMid', pct > 25 && pct <= 50);
        hpFill.classList.toggle('isLow', pct <= 25);
      }
      writeText(hpPct, Math.round(pct) + '%');
      writeText(hpAmt, this.formatAbbreviatedNumber(remaining) + ' / ' + this.formatAbbreviatedNumber(maxHp));
    },

    // ---- status line ----------------------------------------------------------------------

    getAnalysisText(state) {
      if (this.suspended) return t('battleTime.suspended', 'App suspended');
      if (!this.gameRunning) return t('battleTime.notRunning', 'AION2 not running');
      if (this.detecting) return t('connection.detecting', 'Detecting AION2 connection...');
      if (state === 'state-idle') return t('battleTime.idle', 'Idle');
      return t('battleTime.analysing', 'Monitoring data...');
    },

    updateConnectionStatusUi() {
      const root = this.elements.battleTime;
      const line = this.elements.analysisStatus;
      if (!root || !line) return;
      let text = null;
      if (!this.gameRunning) text = t('battleTime.notRunning', 'AION2 not running');
      else if (this.detecting) text = t('connection.detecting', 'Detecting AION2 connection...');
      else if (this.waitingForBoss && this.targetSelection === 'bossTargets' && !this.suspended) text = t('battleTime.waitingBoss', 'Waiting for a boss');
      const write = (value) => {
        writeText(line, value);
        writeHidden(line, false);
      };
      if (text !== null) {
        addClasses(root, 'isVisible', 'state-idle');
        write(text);
        this.overrideShowing = true;
        return;
      }
      const clockState = this.battleTime ? this.battleTime.getState() : '';
      if (this.overrideShowing) {
        this.overrideShowing = false;
        if (clockState !== 'state-idle') root.classList.remove('state-idle');
        if (!this.clockShown) root.classList.remove('isVisible');
        write(this.suspended ? t('battleTime.suspended', 'App suspended') : t('battleTime.analysing', 'Monitoring data...'));
        writeHidden(line, !(this.suspended || ['state-grace', 'state-ended', 'state-idle'].includes(clockState)));
      }
      // A suspended capture says so whether or not the clock is shown.
      if (this.suspended) {
        addClasses(root, 'isVisible');
        write(t('battleTime.suspended', 'App suspended'));
      }
    },

    // ---- footer buttons -------------------------------------------------------------------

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
    },

    setDisplayMode(mode, opts) {
      const next = DISPLAY_MODES.includes(mode) ? mode : 'dps';
      this.displayMode = next;
      if (opts && opts.persist) storageSet('dpsMeter.displayMode', next);
      this.updateDisplayModeLabel();
      this.renderCurrentRows();
      return next;
    },

    updateDisplayModeLabel() {
      const button = this.elements.metricToggleBtn;
      if (!button) return;
      const [key, fallback, ariaKey, ariaFallback] = DISPLAY_LABEL[this.displayMode] || DISPLAY_LABEL.dps;
      button.textContent = t(key, fallback);
      button.setAttribute('aria-label', t(ariaKey, ariaFallback));
    },

    drawSortIcon() {
      const button = this.elements.collapseBtn;
      if (!button) return;
      const icon = document.createElement('i');
      icon.setAttribute('data-lucide', this.sortDirection === 'asc' ? 'arrow-down-wide-narrow' : 'arrow-up-wide-narrow');
      button.replaceChildren(icon);
      this.createIcons();
    },

    // The settings panel's player-limit choice (its markup comes with the settings view).
    initPlayerLimitDropdown() {
      const wrapper = document.querySelector('.playerLimitDropdownWrapper');
      if (!wrapper || wrapper.dataset.bound === 'true') return;
      wrapper.dataset.bound = 'true';
      const button = wrapper.querySelector('button');
      let menu = wrapper.querySelector('.playerLimitMenu');
      if (!menu) {
        menu = document.createElement('div');
        menu.className = 'playerLimitMenu';
        wrapper.appendChild(menu);
      }
      menu.style.display = 'none';
      const mark = () => {
        if (button) button.textContent = String(this.playerLimit);
        for (const item of menu.children) item.classList.toggle('isActive', Number(item.dataset.value) === this.playerLimit);
      };
      menu.replaceChildren(
        ...PLAYER_LIMIT_CHOICES.map((n) => {
          const item = document.createElement('div');
          item.className = 'playerLimitOption';
          item.dataset.value = String(n);
          item.textContent = String(n);
          item.addEventListener('click', (event) => {
            event.stopPropagation();
            this.playerLimit = n;
            this.safeSetSetting('dpsMeter.playerLimit', String(n));
            mark();
            menu.style.display = 'none';
            this.renderCurrentRows();
          });
          return item;
        }),
      );
      if (button) {
        button.addEventListener('click', (event) => {
          event.stopPropagation();
          menu.style.display = menu.style.display === 'flex' ? 'none' : 'flex';
        });
      }
      document.addEventListener('click', (event) => {
        if (!wrapper.contains(event.target)) menu.style.display = 'none';
      });
      mark();
    },

    // ---- ping -------------------------------------------------------------------------------

    updatePing(pushedMs) {
      const { pingDisplay, pingText } = this.elements;
      if (!pingDisplay) return;
      if (!this.showPing) {
        pingDisplay.classList.toggle('isVisible', false);
        return;
      }
      const value = typeof pushedMs === 'number' ? pushedMs : callBridge('getPingMs');
      if (!isNumber(value) || value < 0) {
        pingDisplay.classList.toggle('isVisible', false);
        return;
      }
      writeText(pingText, value + 'ms');
      const cls = value < 100 ? 'ping-good' : value < 200 ? 'ping-warn' : value < 225 ? 'ping-high' : 'ping-bad';
      for (const name of PING_CLASSES) pingDisplay.classList.toggle(name, name === cls);
      pingDisplay.classList.toggle('isVisible', true);
    },

    // ---- resets -----------------------------------------------------------------------------

    refreshDamageData(opts) {
      void opts;
      this.lastSnapshotText = null;
      this.lastTarget = { mode: '', name: '', id: 0, dungeonId: 0 };
      this.shownRows = [];
      this.unpinAndUnhover();
      if (this.detailsUI && typeof this.detailsUI.isOpen === 'function' && this.detailsUI.isOpen()) this.detailsUI.close();
      if (this.meterUI) this.meterUI.onResetMeterUi();
      this.updateTotals([]);
      if (this.meterUI) this.meterUI.updateFromRows([]);
      this.showDefaultTargetLabel();
      callBridge('resetDps');
    },

    // The bridge's reset, and the back end's own ("combat-reset"): the label stays until the
    // next snapshot.
    clearMeterState() {
      this.lastSnapshotText = null;
      this.lastBattleTime = null;
      this.shownRows = [];
      this.setClockShown(false);
      if (this.meterUI) this.meterUI.onResetMeterUi();
      this.updateTotals([]);
      this.updateConnectionStatusUi();
    },

    reinitTargetSelection(reason) {
      void reason;
      this.lastTarget = { mode: '', name: '', id: 0, dungeonId: 0 };
      callBridge('restartTargetSelection');
      this.lastSnapshotText = null;
      this.shownRows = null;
      callBridge('setTargetSelection', this.targetSelection);
      this.fetchDps();
    },

    // ---- row clicks -------------------------------------------------------------------------

    getDefaultDetailsOpenOptions() {
      const last = this.lastTarget;
      const concrete = last.id > 0;
      const trainAll = toText(this.safeGetSetting('dpsMeter.trainSelectionMode') || 'all') === 'all';
      const all =
        (last.mode === 'lastHitByMe' && !concrete && !last.name) || (last.mode === 'trainTargets' && trainAll) || (last.mode === 'allTargets' && !concrete);
      return { defaultTargetAll: all, defaultTargetId: concrete ? last.id : null };
    },

    onMeterRowClick(row) {
      this.hideHoverTooltip();
      const options = this.getDefaultDetailsOpenOptions();
      const id = Number(row.id);
      const request = {
        kind: 'row',
        row: { id: Number.isFinite(id) && id > 0 ? id : null, name: row.name, job: row.job, isIdentifying: !!row.isIdentifying },
        defaultTargetAll: options.defaultTargetAll,
        defaultTargetId: options.defaultTargetId,
      };
      return this.openDetailsSurface(request, () => {
        this.hover.pinnedRowId = row.id;
        if (this.detailsUI) this.detailsUI.open(row, { pin: true, ...options });
      });
    },

    // ---- figures ----------------------------------------------------------------------------

    formatAbbreviatedNumber(value) {
      return fmt().abbreviated(value);
    },

    formatDpsThousands(value) {
      return fmt().dpsThousands(value, this.roundDps);
    },

    formatBattleTime(ms) {
      return fmt().battleTime(ms);
    },

    getJobColor(job) {
      return JOB_COLORS[toText(job)] || '';
    },

    // ---- look appliers ----------------------------------------------------------------------

    applyTheme(id, opts) {
      const theme = THEMES.includes(id) ? id : 'aion2';
      document.documentElement.dataset.theme = theme;
      if (opts && opts.persist) this.safeSetSetting('dpsMeter.theme', theme);
      return theme;
    },

    setBetaUi(on, opts) {
      document.body.classList.toggle('legacyUi', !on);
      if (opts && opts.persist) this.safeSetSetting('dpsMeter.betaUi', on ? 'true' : 'false');
      this.fitBossName();
    },

    setSlimMode(on, opts) {
      if (this.elements.meter) this.elements.meter.classList.toggle('slim', !!on);
      if (opts && opts.persist) this.safeSetSetting('dpsMeter.slimMode', on ? 'true' : 'false');
      this.fitBossName();
    },

    getMeterLayout() {
      const beta = !document.body.classList.contains('legacyUi');
      const slim = !!(this.elements.meter && this.elements.meter.classList.contains('slim'));
      return (beta ? 'beta' : 'classic') + (slim ? 'Slim' : '');
    },

    setMeterLayout(name, opts) {
      const text = toText(name);
      this.setBetaUi(text.startsWith('beta'), opts);
      this.setSlimMode(text.endsWith('Slim'), opts);
      return this.getMeterLayout();
    },

    setBodyFlag(cls, checkboxSelector, key, on, opts) {
      document.body.classList.toggle(cls, !!on);
      const box = document.querySelector(checkboxSelector);
      if (box && document.activeElement !== box) box.checked = !!on;
      if (opts && opts.persist) this.safeSetSetting(key, on ? 'true' : 'false');
    },

    setMainPlayerNamesBold(on, opts) {
      this.setBodyFlag('mainPlayerNamesBold', '.playerNamesBoldCheckbox', 'dpsMeter.mainPlayerNamesBold', on, opts);
    },

    setMainPlayerDpsBold(on, opts) {
      this.setBodyFlag('mainPlayerDpsBold', '.playerDpsBoldCheckbox', 'dpsMeter.mainPlayerDpsBold', on, opts);
    },

    applyMeterFillOpacity(p, opts) {
      const value = isNumber(p) ? Math.min(100, Math.max(10, Math.round(p))) : 100;
      document.documentElement.style.setProperty('--meter-fill-opacity', String(value / 100));
      if (opts && opts.persist) this.safeSetSetting('dpsMeter.meterFillOpacity', String(value));
      return value;
    },

    applyBossNameSize(px, opts) {
      const value = isNumber(px) ? Math.min(20, Math.max(8, Math.round(px * 2) / 2)) : 15;
      document.documentElement.style.setProperty('--boss-name-size', value + 'px');
      if (opts && opts.persist) this.safeSetSetting('dpsMeter.bossNameSize', String(value));
      this.fitBossName();
      return value;
    },

    applyWindowOpacity(p, opts) {
      const value = isNumber(p) ? Math.min(100, Math.max(0, Math.round(p))) : 40;
      document.documentElement.style.setProperty('--window-opacity', String(value / 100));
      if (opts && opts.persist) this.safeSetSetting('dpsMeter.windowOpacity', String(value));
      return value;
    },

    // The style sheet's own defaults, for the settings view's sliders.
    getStyleDefaultFillOpacity() {
      const value = parseFloat(getComputedStyle(document.documentElement).getPropertyValue('--meter-fill-opacity'));
      return Number.isFinite(value) ? Math.round(value * 100) : 100;
    },

    getStyleDefaultBossNameSize() {
      const value = parseFloat(getComputedStyle(document.documentElement).getPropertyValue('--boss-name-size'));
      return Number.isFinite(value) ? value : 15;
    },
  };

  (window.kvDpsAppParts = window.kvDpsAppParts || []).push(part);
  window.kvMeterRows = Object.freeze({ rowsFromSnapshot, mergeByName, parsePlayerLimit });
})();
