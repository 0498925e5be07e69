// The battle history view: the saved fights by dungeon, by boss or as a flat list, with the
// boss, class and date filters, and per fight upload (then a link to the uploaded log),
// upload preview and delete. Picking a fight hands its record to `onOpenFight`.
(function () {
  'use strict';

  const LOG = '[Korvane]';
  const PAGE_SIZE = 30;
  const SCROLL_MARGIN_PX = 80;
  const MAX_JOB_ICONS = 12;
  const LIVE_WINDOW_MS = 60000;
  const VIEW_MODES = ['dungeon', 'grouped', 'list'];
  const VIEW_KEY = 'historyViewMode';
  const TRAINING_KEY = 'historyShowTraining';

  // The game's class names and their translation keys; these nine also have icons.
  const CLASS_KEYS = {
    검성: 'GLADIATOR',
    수호성: 'TEMPLAR',
    궁성: 'RANGER',
    살성: 'ASSASSIN',
    마도성: 'SORCERER',
    치유성: 'CLERIC',
    정령성: 'ELEMENTALIST',
    호법성: 'CHANTER',
    권성: 'FIGHTER',
  };

  function t(key, fallback) {
    const i18n = window.i18n;
    return i18n && typeof i18n.t === 'function' ? i18n.t(key, fallback) : fallback;
  }

  function format(key, vars, fallback) {
    const i18n = window.i18n;
    if (i18n && typeof i18n.format === 'function') return i18n.format(key, vars, fallback);
    return String(fallback).replace(/\{(\w+)\}/g, (_, word) => (vars[word] === undefined || vars[word] === null ? '' : String(vars[word])));
  }

  function bridge() {
    return window.javaBridge || null;
  }

  function callBridge(method, ...args) {
    const b = bridge();
    if (!b || typeof b[method] !== 'function') return undefined;
    return b[method](...args);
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

  function parseList(value) {
    let list = value;
    if (typeof value === 'string') {
      try {
        list = JSON.parse(value);
      } catch (_) {
        return [];
      }
    }
    return Array.isArray(list) ? list.filter((fight) => fight && typeof fight === 'object') : [];
  }

  function parseRecord(value) {
    if (value && typeof value === 'object') return value;
    if (typeof value !== 'string') return null;
    try {
      const record = JSON.parse(value);
      return record && typeof record === 'object' ? record : null;
    } catch (_) {
      return null;
    }
  }

  function errorText(err) {
    if (typeof err === 'string') return err;
    if (err && typeof err.message === 'string') return err.message;
    return String(err);
  }

  const pad2 = (n) => String(n).padStart(2, '0');

  function formatDateTime(ms) {
    const time = Number(ms);
    const date = new Date(time);
    if (!Number.isFinite(time) || Number.isNaN(date.getTime())) return '-';
    return date.getFullYear() + '-' + pad2(date.getMonth() + 1) + '-' + pad2(date.getDate()) + ' ' + pad2(date.getHours()) + ':' + pad2(date.getMinutes());
  }

  function localDate(fight) {
    const text = formatDateTime(fight.startTimeMs);
    return text === '-' ? '' : text.slice(0, 10);
  }

  function formatDuration(ms) {
    const total = Math.floor(Number(ms) / 1000);
    if (!Number.isFinite(total) || total <= 0) return '00:00';
    return pad2(Math.floor(total / 60)) + ':' + pad2(total % 60);
  }

  function formatDamage(value) {
    const n = Number(value) || 0;
    if (n >= 1000000) return (n / 1000000).toFixed(2) + 'm';
    if (n >= 1000) return (n / 1000).toFixed(1) + 'k';
    return String(Math.round(n));
  }

  function classLabel(name) {
    const key = CLASS_KEYS[name];
    return key ? t('classes.' + key, key) : name;
  }

  function classIconUrl(name) {
    return './assets/' + encodeURIComponent(name) + '.png';
  }

  const textOf = (value) => (value === null || value === undefined ? '' : String(value));
  const jobsOf = (fight) => (Array.isArray(fight.jobs) ? fight.jobs.filter((j) => typeof j === 'string' && j !== '') : []);
  const startOf = (fight) => Number(fight.startTimeMs) || 0;

  function bossTitle(fight) {
    const name = textOf(fight.bossName);
    return name !== '' ? name : 'Boss #' + textOf(fight.targetId);
  }

  function dungeonTitle(fight) {
    const id = Number(fight.dungeonId);
    if (!id) return t('history.openWorld', 'Open world');
    const i18n = window.i18n;
    const label = i18n && typeof i18n.getDungeonLabel === 'function' ? i18n.getDungeonLabel(id) : '';
    return label || '#' + textOf(fight.dungeonId);
  }

  function difficultyOf(fight) {
    const id = Number(fight.dungeonId);
    const i18n = window.i18n;
    if (!id || !i18n || typeof i18n.getDungeonDifficulty !== 'function') return null;
    return i18n.getDungeonDifficulty(id);
  }

  function isLiveNow(fight) {
    if (fight.isLive !== true) return false;
    return startOf(fight) + (Number(fight.durationMs) || 0) > Date.now() - LIVE_WINDOW_MS;
  }

  function el(tag, className, text) {
    const node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = text;
    return node;
  }

  // An icon drawn at once; without the icon library, a placeholder it would draw later.
  function icon(name) {
    const lucide = window.lucide;
    const pascal = name.replace(/(^|-)(\w)/g, (_, __, c) => c.toUpperCase());
    if (lucide && typeof lucide.createElement === 'function' && lucide.icons && lucide.icons[pascal]) {
      const svg = lucide.createElement(lucide.icons[pascal]);
      svg.classList.add('lucide', 'lucide-' + name);
      return svg;
    }
    const placeholder = el('i');
    placeholder.setAttribute('data-lucide', name);
    return placeholder;
  }

  // The clipboard interface where the page may use it, else a selected hidden text area.
  function copyText(text) {
    const fallback = () => {
      const area = document.createElement('textarea');
      area.value = text;
      area.setAttribute('readonly', '');
      area.style.position = 'fixed';
      area.style.opacity = '0';
      document.body.appendChild(area);
      area.select();
      let ok = false;
      try {
        ok = document.execCommand('copy');
      } catch (_) {
        ok = false;
      }
      area.remove();
      return ok;
    };
    try {
      if (navigator.clipboard && typeof navigator.clipboard.writeText === 'function') {
        return navigator.clipboard.writeText(text).then(
          () => true,
          () => fallback(),
        );
      }
    } catch (_) {
      /* fall through */
    }
    return Promise.resolve(fallback());
  }

  function createHistoryUI(options) {
    const panel = document.querySelector('.historyPanel');
    if (!panel) return undefined;
    const onOpenFight = options && typeof options.onOpenFight === 'function' ? options.onOpenFight : () => {};
    const q = (selector) => panel.querySelector(selector);
    const ui = {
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

    const state = {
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
    };

    const isOpen = () => panel.classList.contains('open');
    const shareOf = (id) => {
      const entry = state.shareStatus[id];
      return entry && typeof entry === 'object' ? entry : null;
    };
    const uploadedUrl = (id) => {
      const entry = shareOf(id);
      return entry && typeof entry.url === 'string' && entry.url !== '' ? entry.url : '';
    };

    // ---- toggles ------------------------------------------------------------------------

    function readToggles() {
      const stored = storageGet(VIEW_KEY);
      state.viewMode = VIEW_MODES.includes(stored) ? stored : 'dungeon';
      state.showTraining = storageGet(TRAINING_KEY) !== '0';
    }

    function paintToggles() {
      for (const button of ui.viewButtons) button.classList.toggle('active', button.dataset.view === state.viewMode);
      panel.classList.toggle('groupedView', state.viewMode !== 'list');
      if (ui.trainToggle) {
        ui.trainToggle.classList.toggle('active', state.showTraining);
        ui.trainToggle.title = state.showTraining ? t('history.hideTrainingBattles', 'Hide Training Battles') : t('history.showTrainingBattles', 'Show Training Battles');
      }
      panel.classList.toggle('deleteMode', state.showDeleteMode);
      if (ui.deleteToggle) ui.deleteToggle.classList.toggle('active', state.showDeleteMode);
    }

    function chooseView(value) {
      const mode = VIEW_MODES.includes(value) ? value : 'dungeon';
      if (mode === state.viewMode) return;
      state.viewMode = mode;
      storageSet(VIEW_KEY, mode);
      state.expandedGroups.clear();
      paintToggles();
      render();
    }

    // ---- filters ------------------------------------------------------------------------

    function fillSelect(select, allText, values, current) {
      if (!select) return '';
      select.textContent = '';
      const all = el('option', '', allText);
      all.value = '';
      select.appendChild(all);
      for (const value of values) {
        const option = el('option', '', value);
        option.value = value;
        select.appendChild(option);
      }
      const kept = values.includes(current) ? current : '';
      select.value = kept;
      return kept;
    }

    function paintPlayerTrigger() {
      if (!ui.playerTrigger) return;
      ui.playerTrigger.textContent = '';
      const job = state.filterJob;
      if (job && CLASS_KEYS[job]) {
        const img = el('img', 'historyJobIcon');
        img.src = classIconUrl(job);
        img.alt = '';
        img.addEventListener('error', () => {
          img.hidden = true;
        });
        ui.playerTrigger.appendChild(img);
      }
      ui.playerTrigger.appendChild(el('span', 'historyFilterPlayerLabel', job ? classLabel(job) : t('history.filterPlayer', 'All classes')));
      ui.playerTrigger.appendChild(icon('chevron-down'));
    }

    function setPlayerMenuOpen(open) {
      if (ui.player) ui.player.classList.toggle('open', open);
    }

    function fillPlayerFilter(jobs) {
      if (!ui.playerMenu) return;
      const lang = window.i18n && typeof window.i18n.getLanguage === 'function' ? window.i18n.getLanguage() : 'en';
      const entries = jobs.map((job) => ({ job, label: classLabel(job) })).sort((a, b) => a.label.localeCompare(b.label, lang));
      if (!jobs.includes(state.filterJob)) state.filterJob = '';
      ui.playerMenu.textContent = '';
      const all = [{ job: '', label: t('history.filterPlayer', 'All classes') }, ...entries];
      for (const { job, label } of all) {
        const option = el('button', 'historyFilterPlayerOption');
        option.type = 'button';
        option.dataset.value = job;
        if (job === state.filterJob) option.classList.add('active');
        if (job && CLASS_KEYS[job]) {
          const img = el('img', 'historyJobIcon');
          img.src = classIconUrl(job);
          img.alt = '';
          img.addEventListener('error', () => {
            img.hidden = true;
          });
          option.appendChild(img);
        }
        option.appendChild(el('span', '', label));
        option.addEventListener('click', (event) => {
          event.stopPropagation();
          state.filterJob = job;
          setPlayerMenuOpen(false);
          fillPlayerFilter(jobs);
          render();
        });
        ui.playerMenu.appendChild(option);
      }
      paintPlayerTrigger();
    }

    function fillFilters() {
      const fights = state.allFights;
      const bosses = [...new Set(fights.map((f) => textOf(f.bossName)).filter((name) => name !== ''))].sort();
      const jobs = [...new Set(fights.flatMap(jobsOf))];
      const dates = [...new Set(fights.map(localDate).filter((d) => d !== ''))].sort().reverse();
      state.filterBoss = fillSelect(ui.boss, t('history.filterBoss', 'All bosses'), bosses, state.filterBoss);
      state.filterDate = fillSelect(ui.date, t('history.filterDate', 'All dates'), dates, state.filterDate);
      fillPlayerFilter(jobs);
    }

    function applyFilters() {
      return state.allFights.filter((fight) => {
        if (!state.showTraining && fight.isTrain === true) return false;
        if (state.filterBoss && textOf(fight.bossName) !== state.filterBoss) return false;
        if (state.filterJob && !jobsOf(fight).includes(state.filterJob)) return false;
        if (state.filterDate && localDate(fight) !== state.filterDate) return false;
        return true;
      });
    }

    // ---- status line --------------------------------------------------------------------

    function setNote(text, isError) {
      if (!ui.note) {
        if (!text) return;
        ui.note = el('div', 'historyPreviewNote');
        if (ui.filters && ui.filters.parentNode) ui.filters.after(ui.note);
        else panel.prepend(ui.note);
      }
      ui.note.textContent = text || '';
      ui.note.hidden = !text;
      ui.note.classList.toggle('isError', !!isError);
    }

    // ---- rows ---------------------------------------------------------------------------

    function actionButton(className, iconName) {
      const button = el('button', 'historyActionBtn ' + className);
      button.type = 'button';
      button.appendChild(icon(iconName));
      return button;
    }

    function paintUploadButton(button, fight) {
      const url = uploadedUrl(textOf(fight.id));
      button.textContent = '';
      button.classList.toggle('isUploaded', url !== '');
      if (url) {
        button.appendChild(icon('link'));
        button.title = t('history.uploadOpen', "Open this fight's log on the maker's site.");
      } else {
        button.appendChild(icon('upload'));
        button.title = t('history.uploadTip', "Upload this fight to the maker's site and get a link to share.");
      }
    }

    async function runUpload(button, fight) {
      const id = textOf(fight.id);
      const url = uploadedUrl(id);
      if (url) {
        callBridge('openBrowser', url);
        return;
      }
      button.disabled = true;
      setNote(t('history.uploadWorking', 'Uploading…'), false);
      try {
        const result = await callBridge('uploadFight', id);
        const link = result && typeof result === 'object' && typeof result.url === 'string' ? result.url : '';
        if (!link) throw new Error('The upload gave no link.');
        state.shareStatus[id] = { hasSlice: true, url: link };
        paintUploadButton(button, fight);
        await copyText(link).catch(() => false);
        const key = result.visibility === 'private' ? 'history.uploadDonePrivate' : 'history.uploadDonePublic';
        const fallback = result.visibility === 'private' ? 'Uploaded as private. Link copied: {url}' : 'Uploaded. Link copied: {url}';
        setNote(format(key, { url: link }, fallback), false);
      } catch (err) {
        setNote(errorText(err), true);
      } finally {
        button.disabled = false;
      }
    }

    async function runPreview(button, fight) {
      button.disabled = true;
      setNote(t('history.previewWorking', 'Building the preview…'), false);
      try {
        const report = await callBridge('previewShare', textOf(fight.id));
        if (!report || typeof report !== 'object') throw new Error('The preview gave no report.');
        const kb = (bytes) => Math.max(1, Math.round((Number(bytes) || 0) / 1024));
        const compressed = report.sliceCompressedBytes === undefined || report.sliceCompressedBytes === null ? report.sliceBytes : report.sliceCompressedBytes;
        const dir = textOf(report.outDir);
        const vars = {
          slice: kb(report.sliceBytes),
          sent: kb(compressed),
          kept: report.packetsKept,
          seen: report.packetsSeen,
          blinded: report.namesBlinded,
          dir,
        };
        const fallback =
          'Wrote {slice} KB ({sent} KB compressed — what an upload would send). Kept {kept} of {seen} packets, blinded {blinded} names. Nothing was uploaded. Saved to {dir}';
        setNote(format('history.previewDone', vars, fallback), false);
        if (dir) callBridge('openBrowser', dir);
      } catch (err) {
        setNote(errorText(err), true);
      } finally {
        button.disabled = false;
      }
    }

    function deleteFight(row, fight) {
      const id = textOf(fight.id);
      try {
        callBridge('deleteFight', id);
      } catch (err) {
        console.error(LOG + ' deleteFight', err);
      }
      state.allFights = state.allFights.filter((f) => f !== fight);
      const before = state.lastVisible.length;
      state.lastVisible = state.lastVisible.filter((f) => f !== fight);
      if (state.viewMode !== 'list') {
        render();
        return;
      }
      if (row.isConnected) {
        row.remove();
        if (state.lastVisible.length < before) state.renderedCount = Math.max(0, state.renderedCount - 1);
      }
      if (state.lastVisible.length === 0) showEmpty(true);
      else if (ui.list && !ui.list.querySelector('.historyRow')) renderMore();
    }

    async function openFight(fight) {
      const record = parseRecord(await Promise.resolve(callBridge('getFightDetails', textOf(fight.id))).catch(() => null));
      if (!record) return;
      try {
        await onOpenFight(record);
      } catch (err) {
        console.error(LOG + ' open fight', err);
      }
    }

    function jobIcons(fight) {
      const box = el('div', 'historyRowJobs');
      const members = Array.isArray(fight.memberJobs) ? fight.memberJobs.filter((j) => typeof j === 'string' && j !== '') : [];
      const jobs = members.length > 0 ? members : jobsOf(fight);
      for (const job of jobs.slice(0, MAX_JOB_ICONS)) {
        const img = el('img', 'historyJobIcon');
        img.src = classIconUrl(job);
        img.alt = '';
        img.title = classLabel(job);
        img.addEventListener('error', () => {
          img.hidden = true;
        });
        box.appendChild(img);
      }
      return box;
    }

    function buildRow(fight, child) {
      const id = textOf(fight.id);
      const bossView = state.viewMode === 'grouped';
      const live = isLiveNow(fight);
      const train = fight.isTrain === true;
      const row = el('div', child ? 'historyRow historyRowChild' : 'historyRow');
      row.dataset.fightId = id;

      const main = el('div', 'historyRowMain');
      const title = el('div', 'historyRowTitle');
      title.appendChild(el('span', 'historyRowName', bossView ? formatDateTime(fight.startTimeMs) : bossTitle(fight)));
      if (live) title.appendChild(el('span', 'historyBadge liveBadge', t('history.liveBadge', 'Live')));
      const difficulty = difficultyOf(fight);
      if (difficulty) title.appendChild(el('span', 'difficultyBadge difficulty-' + difficulty.key, difficulty.label));
      if (train) title.appendChild(el('span', 'historyBadge trainBadge', t('history.trainBadge', 'Training')));
      main.appendChild(title);

      const meta = el('div', 'historyRowMeta');
      if (!bossView) meta.appendChild(el('span', 'historyRowDate', formatDateTime(fight.startTimeMs)));
      meta.appendChild(el('span', 'historyRowDuration', formatDuration(fight.durationMs)));
      meta.appendChild(el('span', 'historyRowDamage', formatDamage(fight.totalDamage)));
      main.appendChild(meta);
      row.appendChild(main);
      row.appendChild(jobIcons(fight));

      const actions = el('div', 'historyRowActions');
      const stay = (handler) => (event) => {
        event.stopPropagation();
        handler();
      };
      if (!live && !train) {
        const upload = actionButton('historyUploadBtn', 'upload');
        paintUploadButton(upload, fight);
        upload.addEventListener('click', stay(() => runUpload(upload, fight)));
        actions.appendChild(upload);
      }
      if (!live) {
        const preview = actionButton('historyPreviewBtn', 'file-search');
        preview.setAttribute('aria-label', t('history.previewUpload', 'Preview upload'));
        preview.title = t('history.previewUploadTip', 'Write what sharing this fight would upload. Nothing is sent.');
        preview.addEventListener('click', stay(() => runPreview(preview, fight)));
        actions.appendChild(preview);
        const remove = actionButton('historyDeleteBtn', 'trash-2');
        remove.title = t('history.delete', 'Delete');
        remove.setAttribute('aria-label', t('history.delete', 'Delete'));
        remove.addEventListener('click', stay(() => deleteFight(row, fight)));
        actions.appendChild(remove);
      }
      row.appendChild(actions);
      row.addEventListener('click', () => openFight(fight));
      return row;
    }

    // ---- rendering ----------------------------------------------------------------------

    function showEmpty(empty) {
      if (ui.empty) ui.empty.hidden = !empty;
      if (ui.list) ui.list.hidden = empty;
    }

    function renderMore() {
      if (!ui.list || state.viewMode !== 'list') return;
      const next = state.lastVisible.slice(state.renderedCount, state.renderedCount + PAGE_SIZE);
      const fragment = document.createDocumentFragment();
      for (const fight of next) fragment.appendChild(buildRow(fight, false));
      ui.list.appendChild(fragment);
      state.renderedCount += next.length;
    }

    function sections() {
      const titleOf = state.viewMode === 'grouped' ? bossTitle : dungeonTitle;
      const groups = new Map();
      for (const fight of state.lastVisible) {
        const name = titleOf(fight);
        if (!groups.has(name)) groups.set(name, []);
        groups.get(name).push(fight);
      }
      const newest = (fights) => Math.max(...fights.map(startOf));
      return [...groups.entries()]
        .map(([name, fights]) => ({ name, fights: fights.slice().sort((a, b) => startOf(b) - startOf(a)) }))
        .sort((a, b) => newest(b.fights) - newest(a.fights));
    }

    function buildSection({ name, fights }) {
      const section = el('div', 'historyGroup');
      section.dataset.group = name;
      const header = el('div', 'historyGroupHeader');
      header.appendChild(icon('chevron-right'));
      header.appendChild(el('span', 'historyGroupName', name));
      const count = fights.length === 1 ? t('history.fightCountOne', '1 fight') : format('history.fightCount', { n: fights.length }, '{n} fights');
      header.appendChild(el('span', 'historyGroupCount', count));
      const rows = el('div', 'historyGroupRows');
      let built = false;
      const paint = () => {
        const expanded = state.expandedGroups.has(name);
        section.classList.toggle('expanded', expanded);
        rows.hidden = !expanded;
        if (expanded && !built) {
          built = true;
          for (const fight of fights) rows.appendChild(buildRow(fight, true));
        }
      };
      header.addEventListener('click', () => {
        if (state.expandedGroups.has(name)) state.expandedGroups.delete(name);
        else state.expandedGroups.add(name);
        paint();
      });
      section.appendChild(header);
      section.appendChild(rows);
      paint();
      return section;
    }

    function render() {
      state.lastVisible = applyFilters();
      state.renderedCount = 0;
      if (ui.list) ui.list.textContent = '';
      if (state.lastVisible.length === 0) {
        showEmpty(true);
        return;
      }
      showEmpty(false);
      if (state.viewMode === 'list') {
        renderMore();
        return;
      }
      const fragment = document.createDocumentFragment();
      for (const section of sections()) fragment.appendChild(buildSection(section));
      if (ui.list) ui.list.appendChild(fragment);
    }

    function onScroll(event) {
      if (state.viewMode !== 'list' || state.renderedCount >= state.lastVisible.length) return;
      const box = event.target;
      if (box.scrollHeight - box.scrollTop - box.clientHeight <= SCROLL_MARGIN_PX) renderMore();
    }

    // ---- open and close -----------------------------------------------------------------

    function open() {
      panel.classList.add('open');
      readToggles();
      paintToggles();
      let fights = [];
      try {
        fights = parseList(callBridge('getFightHistory'));
      } catch (_) {
        fights = [];
      }
      state.allFights = fights;
      fillFilters();
      render();
      Promise.resolve(callBridge('shareStatus'))
        .then((status) => {
          if (!status || typeof status !== 'object' || Array.isArray(status)) return;
          state.shareStatus = { ...status };
          const anyUrl = Object.values(status).some((entry) => entry && typeof entry === 'object' && typeof entry.url === 'string' && entry.url !== '');
          if (anyUrl && isOpen()) render();
        })
        .catch(() => {});
    }

    function close() {
      panel.classList.remove('open');
      state.showDeleteMode = false;
      state.filterBoss = '';
      state.filterJob = '';
      state.filterDate = '';
      if (ui.boss) ui.boss.value = '';
      if (ui.date) ui.date.value = '';
      paintPlayerTrigger();
      state.expandedGroups.clear();
      setPlayerMenuOpen(false);
      paintToggles();
    }

    // ---- wiring -------------------------------------------------------------------------

    for (const button of ui.viewButtons) button.addEventListener('click', () => chooseView(button.dataset.view));
    if (ui.trainToggle) {
      ui.trainToggle.addEventListener('click', () => {
        state.showTraining = !state.showTraining;
        storageSet(TRAINING_KEY, state.showTraining ? '1' : '0');
        paintToggles();
        render();
      });
    }
    if (ui.deleteToggle) {
      ui.deleteToggle.addEventListener('click', () => {
        state.showDeleteMode = !state.showDeleteMode;
        paintToggles();
      });
    }
    if (ui.boss) {
      ui.boss.addEventListener('change', () => {
        state.filterBoss = ui.boss.value;
        render();
      });
    }
    if (ui.date) {
      ui.date.addEventListener('change', () => {
        state.filterDate = ui.date.value;
        render();
      });
    }
    if (ui.playerTrigger) {
      ui.playerTrigger.addEventListener('click', (event) => {
        event.stopPropagation();
        setPlayerMenuOpen(!(ui.player && ui.player.classList.contains('open')));
      });
    }
    document.addEventListener('click', (event) => {
      if (ui.player && !ui.player.contains(event.target)) setPlayerMenuOpen(false);
    });
    // The history window closes itself on ×; elsewhere the × closes the panel.
    if (ui.close && window.KV_VIEW !== 'history') ui.close.addEventListener('click', () => close());
    if (ui.list) ui.list.addEventListener('scroll', onScroll);
    panel.addEventListener('scroll', onScroll);

    try {
      const shell = window.korvaneShell;
      if (shell && typeof shell.listen === 'function') {
        Promise.resolve(
          shell.listen('fight-uploaded', (payload) => {
            if (!payload || typeof payload !== 'object') return;
            const id = textOf(payload.fightId);
            const url = typeof payload.url === 'string' ? payload.url : '';
            if (!id || !url) return;
            state.shareStatus[id] = { hasSlice: true, url };
            if (isOpen()) render();
          }),
        ).catch((err) => console.error(LOG + ' listen fight-uploaded', err));
      }
    } catch (err) {
      console.error(LOG + ' listen fight-uploaded', err);
    }

    if (window.i18n && typeof window.i18n.onChange === 'function') {
      window.i18n.onChange(() => {
        paintToggles();
        if (!isOpen()) return;
        fillFilters();
        render();
      });
    }

    return {
      open,
      close,
      isOpen,
      openFight: (record) => onOpenFight(record),
    };
  }

  window.createHistoryUI = createHistoryUI;
})();
