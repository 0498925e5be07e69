// The details view over the details panel: one fight broken down by actor and by skill, live
// (refreshed every 2 s) or for a saved fight. `createDetailsUI` makes the one controller of
// the panel; the page application hands it the elements and the data providers.
(function () {
  'use strict';

  const REFRESH_MS = 2000;
  const MAX_BARS = 8;
  const DEFAULT_ICON_PX = 36;
  const CJK = /[\u3400-\u9fff\uf900-\ufaff]/;
  const SVG_NS = 'http://www.w3.org/2000/svg';
  const CROWN_PATH = 'M1.5 4.5 4 7l2-4 2 4 2.5-2.5-1 6h-7z';
  const PLACEHOLDER = 'data:image/gif;base64,R0lGODlhAQABAAAAACw=';
  const STATUS = [
    ['details.stats.totalDamage', 'Total Damage', 'totalDmg', 'compact'],
    ['details.stats.contribution', 'Contribution', 'contributionPct', 'percent'],
    ['details.stats.combatTime', 'Combat Time', 'combatTime', 'text'],
    ['details.skills.hits', 'Hits', 'totalHits', 'count'],
    ['details.stats.multiHitHits', 'Multi-Hits', 'multiHitPct', 'percent'],
    ['details.stats.multiHitDamage', 'Multi-Hit Damage', 'multiHitDamage', 'compact'],
    ['details.stats.critRate', 'Crit Rate', 'totalCritPct', 'percent'],
    ['details.stats.perfectRate', 'Perfect Rate', 'totalPerfectPct', 'percent'],
    ['details.stats.doubleRate', 'Double Rate', 'totalDoublePct', 'percent'],
    ['details.stats.parryRate', 'Parry Rate', 'totalParryPct', 'percent'],
    ['details.stats.powershardRate', 'P.Shard Rate', 'totalPowershardPct', 'percent'],
    ['details.stats.regen', 'Regen', 'totalRegen', 'compact'],
  ];
  const HEAL_STATUS = [
    ['details.stats.totalHealing', 'Total Healing', 'totalHeal', 'compact'],
    ['details.stats.hps', 'HPS', 'healPerSecText', 'text'],
    ['details.stats.combatTime', 'Combat Time', 'combatTime', 'text'],
    ['details.stats.healTicks', 'Heal Ticks', 'healTicks', 'count'],
    ['details.stats.hotTicks', 'HoT Ticks', 'healHotTicks', 'count'],
    ['details.stats.healSkills', 'Skills', 'healSkillCount', 'count'],
  ];
  const DAY_PERIODS = { ko: ['오전', '오후'], 'zh-Hans': ['上午', '下午'], 'zh-Hant': ['上午', '下午'] };

  const table = () => window.kvDetailsTable;
  const charts = () => window.kvDetailsCharts;

  function t(key, fallback) {
    const i18n = window.i18n;
    if (!i18n || typeof i18n.t !== 'function') return fallback;
    const text = i18n.t(key, fallback);
    return text === '' || text === undefined || text === null ? fallback : text;
  }

  function toText(value) {
    return value === null || value === undefined ? '' : String(value);
  }

  function num(value) {
    const n = Number(value);
    return Number.isFinite(n) ? n : 0;
  }

  function element(tag, className, text) {
    const el = document.createElement(tag);
    if (className) el.className = className;
    if (text !== undefined) el.textContent = text;
    return el;
  }

  function crownBadge() {
    const badge = element('span', 'supporterBadge');
    const svg = document.createElementNS(SVG_NS, 'svg');
    svg.setAttribute('viewBox', '0 0 12 12');
    svg.setAttribute('width', '12');
    svg.setAttribute('height', '12');
    svg.setAttribute('aria-hidden', 'true');
    const path = document.createElementNS(SVG_NS, 'path');
    path.setAttribute('d', CROWN_PATH);
    path.setAttribute('fill', 'currentColor');
    svg.appendChild(path);
    badge.appendChild(svg);
    return badge;
  }

  // "2025-01-02 @ 3:07 PM"; Korean and Chinese put the day period before the time.
  function formatFightDate(ms, lang) {
    const d = new Date(ms);
    const two = (v) => String(v).padStart(2, '0');
    const date = d.getFullYear() + '-' + two(d.getMonth() + 1) + '-' + two(d.getDate());
    const hours = d.getHours();
    const afternoon = hours >= 12;
    const time = (hours % 12 === 0 ? 12 : hours % 12) + ':' + two(d.getMinutes());
    const periods = DAY_PERIODS[lang];
    if (periods) return date + ' @ ' + periods[afternoon ? 1 : 0] + ' ' + time;
    return date + ' @ ' + time + ' ' + (afternoon ? 'PM' : 'AM');
  }

  function pctOf(part, whole) {
    return whole > 0 ? Math.round((part / whole) * 1000) / 10 : 0;
  }

  // The per-target models of the all-targets view as one model.
  function buildCombinedDetails(parts, targets, actors, filter) {
    const skills = [];
    const sums = { dmg: 0, regen: 0, hits: 0, crit: 0, parry: 0, back: 0, perfect: 0, double: 0, smite: 0, powershard: 0, mhCount: 0, mhDamage: 0, mhHits: 0 };
    let maxHp = 0;
    let battle = 0;
    const perActor = new Map();
    for (const part of parts) {
      if (!part) continue;
      maxHp = Math.max(maxHp, num(part.maxHp));
      battle += num(part.battleTimeMs);
      for (const s of part.skills || []) {
        skills.push(s);
        sums.dmg += num(s.dmg);
        sums.regen += num(s.regen);
        sums.mhCount += num(s.multiHitCount);
        sums.mhDamage += num(s.multiHitDamage);
        sums.mhHits += num(s.multiHitHits);
        if (!s.isDot) {
          sums.hits += num(s.time);
          for (const kind of ['crit', 'parry', 'back', 'perfect', 'double', 'smite', 'powershard']) sums[kind] += num(s[kind]);
        }
      }
      for (const a of part.perActorStats || []) {
        const found = perActor.get(a.actorId);
        if (!found) {
          perActor.set(a.actorId, { ...a });
          continue;
        }
        for (const [key, value] of Object.entries(a)) {
          if (key !== 'actorId' && typeof value === 'number' && typeof found[key] === 'number') found[key] += value;
        }
        if (!found.job && a.job) found.job = a.job;
      }
    }
    const targetTotal = targets.reduce((s, target) => s + num(target.totalDamage), 0);
    const chosen = (actors || []).filter((a) => !filter || filter.includes(Number(a.actorId)));
    const f = window.meterFormat;
    return {
      skills,
      healSkills: [],
      totalDmg: sums.dmg,
      totalHits: sums.hits,
      totalCritPct: pctOf(sums.crit, sums.hits),
      totalParryPct: pctOf(sums.parry, sums.hits),
      totalBackPct: pctOf(sums.back, sums.hits),
      totalPerfectPct: pctOf(sums.perfect, sums.hits),
      totalDoublePct: pctOf(sums.double, sums.hits),
      totalSmitePct: pctOf(sums.smite, sums.hits),
      totalPowershardPct: pctOf(sums.powershard, sums.hits),
      multiHitCount: sums.mhCount,
      multiHitDamage: sums.mhDamage,
      multiHitPct: pctOf(sums.mhHits, sums.hits),
      totalRegen: sums.regen,
      contributionPct: targetTotal > 0 ? (sums.dmg / targetTotal) * 100 : 0,
      combatTime: f ? f.battleTime(battle) : '00:00',
      battleTimeMs: battle,
      maxHp,
      totalHeal: NaN,
      healTicks: NaN,
      healHotTicks: NaN,
      healSkillCount: NaN,
      healPerSecText: '-',
      totalPartyHeal: chosen.reduce((s, a) => s + num(a.partyHeal), 0),
      totalDamageReceived: chosen.reduce((s, a) => s + num(a.damageReceived), 0),
      perActorStats: [...perActor.values()].sort((a, b) => b.totalDmg - a.totalDmg),
      showCombinedTotals: !filter,
      showSkillIcons: !filter,
      pingHistory: [],
    };
  }

  function createDetailsUI(options) {
    const o = options || {};
    const panel = o.panel;
    if (!panel) return null;
    const q = (selector) => panel.querySelector(selector);
    const titleEl = o.titleEl || q('.detailsFightTitle');
    const partyEl = o.partyEl || q('.detailsPartyList');
    const statsEl = o.statsEl || q('.detailsStats');
    const skillsEl = o.skillsEl || q('.skills');
    const tableEl = skillsEl ? skillsEl.closest('.detailsSkillsTable') || skillsEl.parentElement : null;
    const headerEl = q('.detailsSkillHeader');
    const numberFormat = o.numberFormat || new Intl.NumberFormat('en-US');
    const getDetails = typeof o.getDetails === 'function' ? o.getDetails : async () => null;
    const getDetailsContext = typeof o.getDetailsContext === 'function' ? o.getDetailsContext : () => null;
    const jobColor = typeof o.getJobColor === 'function' ? o.getJobColor : () => '';

    const s = {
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
    const detailsCacheByRowId = new Map();
    const detectedJobByActorId = new Map();
    const expandedDotParents = new Set();
    const rowViews = [];

    const compact = (v) => (window.meterFormat ? window.meterFormat.abbreviated(v) : String(v));
    const isOpen = () => panel.classList.contains('open');

    function learn(actorId, job) {
      const id = Number(actorId);
      if (id > 0 && job && job !== 'Unknown') detectedJobByActorId.set(id, String(job));
    }

    function contextActor(id) {
      return s.actors.find((a) => Number(a.actorId) === Number(id)) || null;
    }

    function actorJob(id, fallback) {
      const learnt = detectedJobByActorId.get(Number(id));
      if (learnt) return learnt;
      const actor = contextActor(id);
      return (actor && actor.job) || fallback || '';
    }

    function targetLabel(target) {
      if (!target) return '';
      const id = Number(target.targetId);
      let name = toText(target.targetName).trim();
      const i18n = window.i18n;
      if (id > 0 && i18n && typeof i18n.getNpcName === 'function') name = toText(i18n.getNpcName(id, name)).trim();
      return name || 'Mob #' + toText(target.targetId);
    }

    function setPinned(id) {
      s.pinnedRowId = id;
      if (typeof o.onPinnedRowChange === 'function') o.onPinnedRowChange(id);
    }

    function stopTimer() {
      if (s.timer !== null) clearInterval(s.timer);
      s.timer = null;
    }

    // ---- context and choices ------------------------------------------------------------

    function applyContext(context, emptyWhenMissing) {
      if (!context || typeof context !== 'object') {
        if (emptyWhenMissing) {
          s.context = null;
          s.targets = [];
          s.actors = [];
        }
        return;
      }
      s.context = context;
      s.targets = Array.isArray(context.targets) ? context.targets.filter((x) => x && typeof x === 'object') : [];
      s.actors = Array.isArray(context.actors) ? context.actors.filter((x) => x && typeof x === 'object') : [];
      for (const a of s.actors) learn(a.actorId, a.job);
    }

    function rederiveFilter() {
      if (!s.filter || s.actors.length === 0) return;
      const label = toText(s.label).trim().toLowerCase();
      const matches = s.actors.filter((a) => toText(a.nickname).trim().toLowerCase() === label).map((a) => Number(a.actorId));
      if (matches.length > 0) s.filter = matches;
    }

    function actorName(id) {
      const actor = contextActor(id);
      const nick = actor ? toText(actor.nickname) : '';
      return nick && nick !== String(id) ? nick : '#' + id;
    }

    function chosenTarget() {
      if (s.targetId === null) return s.targets[0] || null;
      return s.targets.find((x) => Number(x.targetId) === Number(s.targetId)) || s.targets[0] || null;
    }

    // ---- title -------------------------------------------------------------------------

    function renderTitle() {
      if (!titleEl) return;
      titleEl.replaceChildren();
      const boss = s.fightBossName || targetLabel(chosenTarget());
      if (!boss) return;
      titleEl.append(t('details.fightVs', 'Fight vs') + ' ', element('span', 'fightTitleBossName', boss));
      const i18n = window.i18n;
      if (s.fightDungeonId > 0 && i18n && typeof i18n.getDungeonDifficulty === 'function') {
        const difficulty = i18n.getDungeonDifficulty(s.fightDungeonId);
        if (difficulty && difficulty.key) titleEl.append(element('span', 'difficultyBadge difficulty-' + difficulty.key, toText(difficulty.label)));
      }
      if (s.fightStartMs > 0) {
        const lang = i18n && typeof i18n.getLanguage === 'function' ? i18n.getLanguage() : 'en';
        titleEl.append(' - ' + formatFightDate(s.fightStartMs, lang));
      }
    }

    // ---- party bars --------------------------------------------------------------------

    function buildPartyBarStats(details) {
      const sums = new Map();
      let battle = 0;
      if (s.detailsMode === 'heal') {
        const source = s.lastUnfilteredDetails || details;
        for (const h of (source && source.healSkills) || []) {
          const id = Number(h.actorId);
          if (id > 0) sums.set(id, (sums.get(id) || 0) + num(h.dmg));
        }
        battle = num(source && source.battleTimeMs);
      } else {
        const chosen = s.targetId === null ? null : s.targets.find((x) => Number(x.targetId) === Number(s.targetId));
        const targets = chosen ? [chosen] : s.targets.filter((x) => Number(x.targetId) > 0);
        for (const target of targets) {
          if (!(Number(target.targetId) > 0)) continue;
          battle = Math.max(battle, num(target.battleTime));
          const damage = target.actorDamage && typeof target.actorDamage === 'object' ? target.actorDamage : {};
          for (const [key, value] of Object.entries(damage)) {
            const id = Number(key);
            if (id > 0) sums.set(id, (sums.get(id) || 0) + num(value));
          }
        }
      }
      if (sums.size === 0 && details) {
        for (const a of details.perActorStats || []) sums.set(Number(a.actorId), num(a.totalDmg));
        battle = num(details.battleTimeMs);
      }
      const all = [...sums.values()].reduce((x, y) => x + y, 0);
      const entries = [...sums.entries()].map(([actorId, total]) => ({ actorId, job: actorJob(actorId), total, share: all > 0 ? (total / all) * 100 : 0 }));
      entries.sort((a, b) => b.total - a.total);
      return { entries, battle };
    }

    function renderPartyBars(details) {
      if (!partyEl) return;
      partyEl.replaceChildren();
      const { entries, battle } = buildPartyBarStats(details);
      if (entries.length === 0) return;
      const allBar = element('div', 'detailsPartyBar isAll');
      allBar.append(element('div', 'detailsPartyFill'), element('span', 'detailsPartyName', t('details.all', 'All')));
      allBar.querySelector('.detailsPartyFill').style.transform = 'scaleX(1)';
      allBar.classList.toggle('isSelected', !s.filter);
      allBar.addEventListener('click', () => selectActor(null));
      partyEl.appendChild(allBar);
      const top = Math.max(1, ...entries.map((e) => e.total));
      for (const entry of entries.slice(0, MAX_BARS)) {
        const bar = element('div', 'detailsPartyBar');
        bar.dataset.actorId = String(entry.actorId);
        const fill = element('div', 'detailsPartyFill');
        fill.style.transform = 'scaleX(' + Math.min(1, Math.max(0, entry.total / top)) + ')';
        const color = jobColor(entry.job);
        if (color) fill.style.background = color;
        const icon = element('img', 'detailsPartyClassIcon');
        icon.alt = '';
        if (entry.job && entry.job !== 'Unknown') icon.src = '/assets/' + encodeURIComponent(entry.job) + '.png';
        else icon.hidden = true;
        icon.addEventListener('error', () => {
          icon.hidden = true;
        });
        const actor = contextActor(entry.actorId);
        const name = actor && toText(actor.nickname) ? toText(actor.nickname) : actorName(entry.actorId);
        const nameEl = element('span', 'detailsPartyName', name);
        if (color) nameEl.style.color = color;
        if (CJK.test(name)) nameEl.classList.add('isCjk');
        const supporter = !!(actor && actor.isSupporter === true);
        if (supporter) nameEl.classList.add('isSupporter');
        const perSec = battle > 0 ? compact((entry.total / battle) * 1000) + t('meter.dpsSuffix', '/s') : '-';
        bar.append(fill, icon, nameEl);
        if (supporter) bar.append(crownBadge());
        bar.append(
          element('span', 'detailsPartyDps', perSec),
          element('span', 'detailsPartyTotal', compact(entry.total)),
          element('span', 'detailsPartyShare', entry.share.toFixed(1) + '%'),
        );
        bar.classList.toggle('isSelected', !!(s.filter && s.filter.includes(entry.actorId)));
        bar.addEventListener('click', () => selectActor(entry.actorId));
        partyEl.appendChild(bar);
      }
    }

    function selectActor(id) {
      if (id === null || (s.filter && s.filter.length === 1 && s.filter[0] === id)) {
        s.filter = null;
        s.label = t('details.all', 'All');
      } else {
        s.filter = [id];
        s.label = actorName(id);
      }
      renderPartyBars(s.lastDetails);
      refreshDetailsView(null).catch(() => {});
    }

    // ---- stats -------------------------------------------------------------------------

    const statSlots = [];
    function ensureStatSlots() {
      if (!statsEl || statSlots.length) return;
      for (let i = 0; i < STATUS.length; i += 1) {
        const slot = element('div', 'detailsStat');
        const label = element('div', 'detailsStatLabel');
        const value = element('div', 'detailsStatValue', '-');
        slot.append(label, value);
        statsEl.appendChild(slot);
        statSlots.push({ slot, label, value });
      }
    }

    function statText(model, field, kind) {
      if (!model) return '-';
      const v = model[field];
      if (kind === 'text') return toText(v) || '-';
      if (typeof v !== 'number' || Number.isNaN(v)) return '-';
      if (kind === 'percent') return v.toFixed(1) + '%';
      if (kind === 'count') return numberFormat.format(v);
      return compact(v);
    }

    function renderStats(details) {
      ensureStatSlots();
      const heal = s.detailsMode === 'heal';
      const list = heal ? HEAL_STATUS : STATUS;
      const split = !heal && s.filter && s.lastUnfilteredDetails && s.lastUnfilteredDetails !== details;
      const color = split && s.filter.length === 1 ? jobColor(actorJob(s.filter[0])) : '';
      statSlots.forEach((view, i) => {
        const spec = list[i];
        view.slot.hidden = !spec;
        if (!spec) return;
        const [key, fallback, field, kind] = spec;
        view.label.textContent = t(key, fallback);
        view.value.replaceChildren();
        if (!split) {
          view.value.textContent = statText(details, field, kind);
          return;
        }
        const mine = element('span', 'detailsStatMine', statText(details, field, kind));
        if (color) mine.style.color = color;
        view.value.append(mine, element('span', 'detailsStatSep', ' / '), element('span', 'detailsStatAll', statText(s.lastUnfilteredDetails, field, kind)));
      });
    }

    function clearValues() {
      ensureStatSlots();
      for (const view of statSlots) view.value.textContent = '-';
      for (const view of rowViews) view.root.hidden = true;
    }

    // ---- skills table ------------------------------------------------------------------

    function iconPx() {
      const v = parseFloat(panel.style.getPropertyValue('--details-skill-icon-size'));
      return Number.isFinite(v) && v > 0 ? v : DEFAULT_ICON_PX;
    }

    function visibleColumns() {
      return table().COLUMNS.filter((c) => !panel.classList.contains('hide-col-' + c.key));
    }

    function measureNames(names) {
      if (!skillsEl || names.length === 0) return null;
      const style = getComputedStyle(skillsEl);
      const size = parseFloat(style.fontSize) * 0.875 * 0.92;
      const canvas = measureNames.canvas || (measureNames.canvas = document.createElement('canvas'));
      const ctx = canvas.getContext('2d');
      if (!ctx) return null;
      ctx.font = 'bold ' + size + 'px ' + style.fontFamily;
      let widest = 0;
      for (const name of names) widest = Math.max(widest, ctx.measureText(name).width);
      return Math.ceil(iconPx() + 6 + 14 + widest + 4);
    }

    function updateGridColumns() {
      if (!tableEl) return;
      const cols = visibleColumns();
      const tracks = cols.map((c) => (c.key === 'name' && s.nameColumnPx !== null ? s.nameColumnPx + 'px' : c.track));
      tableEl.style.setProperty('--skill-grid-cols', tracks.join(' '));
      if (skillsEl) tableEl.style.setProperty('--scrollbar-w', Math.max(0, skillsEl.offsetWidth - skillsEl.clientWidth) + 'px');
    }

    function markSortHeader() {
      if (!headerEl) return;
      for (const cell of headerEl.querySelectorAll('[data-sort-key]')) {
        const on = cell.dataset.sortKey === s.skillSortKey;
        cell.classList.toggle('isSorted', on);
        if (on) cell.setAttribute('data-sort-dir', s.skillSortDir);
        else cell.removeAttribute('data-sort-dir');
      }
    }

    function makeRowView() {
      const root = element('div', 'skillRow');
      const fill = element('div', 'skillFill');
      const cells = {};
      root.appendChild(fill);
      for (const column of table().COLUMNS) {
        const cell = element('div', 'skillCell col-' + column.key);
        cells[column.key] = cell;
        root.appendChild(cell);
      }
      const icon = element('img', 'skillIcon isPlaceholder');
      icon.alt = '';
      icon.src = PLACEHOLDER;
      icon.addEventListener('error', () => {
        const icons = window.skillIcons;
        if (icons && typeof icons.handleImgError === 'function') icons.handleImgError(icon);
        else icon.hidden = true;
      });
      const arrow = element('span', 'skillFoldArrow', '\u25bc');
      const spacer = element('span', 'skillSubSpacer');
      const name = element('span', 'skillName');
      const specs = element('span', 'skillSpecs');
      for (let i = 0; i < 5; i += 1) specs.appendChild(element('span', 'specDot'));
      cells.name.append(icon, arrow, spacer, name, specs);
      const view = { root, fill, cells, icon, arrow, spacer, name, specs, entry: null };
      root.addEventListener('click', () => {
        if (!view.entry || !view.entry.dot || view.isSub) return;
        const key = String(view.entry.row.name);
        if (expandedDotParents.has(key)) expandedDotParents.delete(key);
        else expandedDotParents.add(key);
        renderSkills(s.lastDetails);
      });
      return view;
    }

    function fillRowView(view, row, entry, texts, isSub, folded) {
      view.entry = entry;
      view.isSub = isSub;
      view.root.hidden = false;
      view.root.classList.toggle('isDotSub', isSub);
      view.root.classList.toggle('hasDot', !isSub && !!entry.dot);
      view.root.classList.toggle('isFolded', !isSub && !!entry.dot && folded);
      view.root.dataset.skillName = toText(row.name);
      view.fill.style.transform = 'scaleX(' + texts.fill + ')';
      view.arrow.hidden = isSub || !entry.dot;
      view.spacer.hidden = !isSub;
      view.name.textContent = isSub ? '\u2022 ' + toText(row.name) : toText(row.name);
      const icons = window.skillIcons;
      const job = row.job || actorJob(row.actorId);
      const gem = icons && typeof icons.getTheostoneNameColor === 'function' ? icons.getTheostoneNameColor(row) : '';
      view.name.style.color = gem || jobColor(job) || '';
      if (icons && typeof icons.applyIconToImage === 'function') icons.applyIconToImage(view.icon, { code: row.code, job, isDot: row.isDot });
      else view.icon.hidden = true;
      const specs = Array.isArray(row.specs) ? row.specs : null;
      view.specs.hidden = !(specs && specs.some(Boolean));
      [...view.specs.children].forEach((dot, i) => dot.classList.toggle('isActive', !!(specs && specs[i])));
      for (const column of table().COLUMNS) {
        if (column.key === 'name') continue;
        view.cells[column.key].textContent = texts[column.key];
      }
    }

    function displayEntries(details) {
      const rows = details ? (s.detailsMode === 'heal' ? details.healSkills : details.skills) || [] : [];
      const suffix = table().dotSuffix(t('skills.dot', '{name} - DOT'));
      const entries = table().foldDots(table().groupRows(rows), suffix);
      entries.sort((a, b) => table().compareSkillSort(a, b, s.skillSortKey, s.skillSortDir));
      return entries;
    }

    function renderSkills(details) {
      if (!skillsEl) return;
      const entries = displayEntries(details);
      const base = table().percentBase(entries, details, s.detailsMode);
      const lines = [];
      for (const entry of entries) {
        const expanded = !!entry.dot && expandedDotParents.has(String(entry.row.name));
        lines.push({ row: entry.row, entry, sub: false, folded: !expanded, cover: entry.dot && !expanded ? entry.dot : null });
        if (entry.dot && expanded) lines.push({ row: entry.dot, entry, sub: true, folded: false, cover: null });
      }
      lines.forEach((line, i) => {
        if (!rowViews[i]) {
          rowViews[i] = makeRowView();
          skillsEl.appendChild(rowViews[i].root);
        }
        fillRowView(rowViews[i], line.row, line.entry, table().cellTexts(line.row, base, compact, line.cover), line.sub, line.folded);
      });
      for (let i = lines.length; i < rowViews.length; i += 1) rowViews[i].root.hidden = true;
      const width = measureNames(lines.map((l) => (l.sub ? '\u2022 ' : '') + toText(l.row.name)));
      if (width !== null) s.nameColumnPx = width;
      updateGridColumns();
      markSortHeader();
    }

    // ---- charts --------------------------------------------------------------------------

    function chartEnv() {
      return {
        filter: s.filter,
        actorJob: (id, job) => actorJob(id, job),
        jobColor,
        compare: (a, b) => table().compareSkillSort(a, b, s.skillSortKey, s.skillSortDir),
      };
    }

    function renderDpsChart(details) {
      if (!charts()) return null;
      return charts().renderDpsChart(
        { canvas: q('.dpsChartCanvas'), legend: q('.dpsChartLegend'), axis: q('.dpsChartXAxis') },
        details,
        s.lastUnfilteredDetails,
        chartEnv(),
      );
    }

    function renderTimeline(details) {
      if (!charts()) return null;
      return charts().renderTimeline(
        { canvas: q('.timelineCanvas'), viewport: q('.timelineViewport'), legend: q('.timelineLegend'), axis: q('.timelineXAxis') },
        details,
        s.lastUnfilteredDetails,
        chartEnv(),
      );
    }

    // ---- rendering -------------------------------------------------------------------------

    function render(details, row) {
      const r = row || s.lastRow;
      if (r) learn(r.id, r.job);
      for (const a of s.actors) learn(a.actorId, a.job);
      for (const skill of (details && details.skills) || []) learn(skill.actorId, skill.job);
      if (!s.filter) s.lastUnfilteredDetails = details;
      if (!s.label && r) s.label = toText(r.name);
      renderTitle();
      renderPartyBars(details);
      renderStats(details);
      renderSkills(details);
      renderDpsChart(details);
      renderTimeline(details);
      s.lastRow = r || null;
      s.lastDetails = details;
      if (r && r.id !== null && r.id !== undefined && r.id !== '') detailsCacheByRowId.set(r.id, details);
    }

    // ---- fetching --------------------------------------------------------------------------

    async function fetchFor(row, filter, targets) {
      const icons = !filter;
      if (targets === null) return getDetails(row, { attackerIds: filter, showSkillIcons: icons });
      if (targets.length === 1) {
        const only = targets[0];
        return getDetails(row, { targetId: only.targetId, attackerIds: filter, totalTargetDamage: only.totalDamage === undefined ? null : num(only.totalDamage), showSkillIcons: icons });
      }
      const parts = await Promise.all(
        targets.map((target) => getDetails(row, { targetId: target.targetId, attackerIds: filter, totalTargetDamage: num(target.totalDamage), showSkillIcons: icons })),
      );
      return buildCombinedDetails(parts, targets, s.actors, filter);
    }

    async function refreshDetailsView(gen) {
      const row = s.lastRow || { id: null, job: '', name: '' };
      const stale = () => gen !== null && gen !== s.openSeq;
      if (!s.context) {
        const only = await getDetails(row, { attackerIds: s.filter, showSkillIcons: !s.filter });
        if (stale()) return;
        render(only, row);
        return;
      }
      const filter = s.filter;
      const positive = s.targets.filter((x) => Number(x.targetId) > 0);
      let choice;
      if (s.targetId === null) {
        const selectable = positive.filter((x) => !filter || filter.some((id) => num(x.actorDamage && x.actorDamage[String(id)]) > 0));
        choice = selectable.length ? selectable : null;
      } else {
        const one = s.targets.find((x) => Number(x.targetId) === Number(s.targetId));
        choice = [one || { targetId: s.targetId, totalDamage: undefined }];
      }
      const unfilteredTargets = s.targetId === null ? (positive.length ? positive : null) : choice;
      const unfiltered = filter ? fetchFor(row, null, unfilteredTargets).catch(() => null) : Promise.resolve(null);
      const [details, all] = await Promise.all([fetchFor(row, filter, choice), unfiltered]);
      if (stale()) return;
      if (all && Array.isArray(all.skills) && all.skills.length > 0) s.lastUnfilteredDetails = all;
      render(details, row);
    }

    // ---- open, refresh, saved fights, close ------------------------------------------------

    function setMode(mode) {
      s.detailsMode = mode === 'heal' ? 'heal' : 'dmg';
      for (const button of panel.querySelectorAll('.detailsModeBtn')) button.classList.toggle('isActive', button.dataset.mode === s.detailsMode);
    }

    async function open(row, opts) {
      const options = { force: false, restartOnSwitch: true, defaultTargetAll: false, defaultTargetId: null, pin: true, ...(opts || {}) };
      setMode('dmg');
      const rowId = row && row.id !== undefined && row.id !== '' ? row.id : null;
      if (!options.force && isOpen() && s.openedRowId === rowId && (!options.pin || s.pinnedRowId === rowId)) return;
      if (isOpen() && s.openedRowId !== null && s.openedRowId !== rowId && options.restartOnSwitch) {
        ui.close();
        requestAnimationFrame(() => open(row, { ...options, force: true, restartOnSwitch: false }));
        return;
      }
      s.historyRecord = null;
      window._historyDetailsOverride = null;
      s.openedRowId = rowId;
      if (options.pin) setPinned(rowId);
      s.lastRow = row || null;
      const id = Number(rowId);
      s.filter = id > 0 ? [id] : null;
      if (!row) s.label = '-';
      else if (row.isIdentifying) s.label = id > 0 ? '#' + id : toText(row.name);
      else s.label = toText(row.name);

      applyContext(getDetailsContext(), true);
      rederiveFilter();
      if (options.defaultTargetAll) s.targetId = null;
      else if (Number(options.defaultTargetId) > 0) s.targetId = Number(options.defaultTargetId);
      else if (s.context && Number(s.context.currentTargetId) > 0) s.targetId = Number(s.context.currentTargetId);
      else if (s.targets.length) s.targetId = Number(s.targets[0].targetId);
      else s.targetId = null;
      if (s.filter && s.filter.length === 1) s.label = actorName(s.filter[0]);

      const target = chosenTarget();
      if (target) {
        s.fightStartMs = Math.max(0, num(target.lastDamageTime) - num(target.battleTime));
        s.fightBossName = targetLabel(target);
      } else {
        s.fightStartMs = 0;
        s.fightBossName = row ? toText(row.name) : '';
      }
      s.fightDungeonId = typeof o.getDungeonId === 'function' ? num(o.getDungeonId()) : 0;
      renderTitle();
      panel.classList.add('open');
      updateGridColumns();
      if (rowId !== null && detailsCacheByRowId.has(rowId)) render(detailsCacheByRowId.get(rowId), row);
      else clearValues();

      const gen = ++s.openSeq;
      try {
        await refreshDetailsView(gen);
      } catch (_) {
        /* the next refresh tries again */
      }
      if (gen !== s.openSeq) return;
      stopTimer();
      if (!s.historyRecord) s.timer = setInterval(() => ui.refresh(), REFRESH_MS);
    }

    function refresh() {
      if (!isOpen() || s.historyRecord) return Promise.resolve();
      const keepTarget = s.targetId;
      const keepFilter = s.filter;
      const gen = ++s.openSeq;
      applyContext(getDetailsContext(), false);
      s.targetId = keepTarget;
      s.filter = keepFilter;
      rederiveFilter();
      renderTitle();
      return refreshDetailsView(gen).catch(() => {});
    }

    async function openHistoryFight(record) {
      stopTimer();
      setMode('dmg');
      const r = record && typeof record === 'object' ? record : {};
      s.historyRecord = r;
      const gen = ++s.openSeq;
      setPinned(null);
      s.openedRowId = null;
      s.lastRow = null;
      s.nameColumnPx = null;
      const actors = (Array.isArray(r.actors) ? r.actors : []).filter((a) => a && Number(a.actorId) > 0);
      const stored = r.details && typeof r.details === 'object' ? r.details : {};
      const actorDamage = {};
      for (const skill of Array.isArray(stored.skills) ? stored.skills : []) {
        const id = Number(skill && skill.actorId);
        if (id > 0) actorDamage[String(id)] = (actorDamage[String(id)] || 0) + num(String(skill.dmg).replace(/,/g, ''));
      }
      const target = {
        targetId: r.targetId,
        targetName: r.bossName,
        totalDamage: r.totalDamage,
        battleTime: r.durationMs,
        lastDamageTime: num(r.startTimeMs) + num(r.durationMs),
        actorDamage,
      };
      applyContext({ currentTargetId: r.targetId, targets: [target], actors }, true);
      s.targetId = r.targetId === undefined ? null : r.targetId;
      s.filter = null;
      s.label = t('details.history.allPlayers', 'All Players');
      s.fightStartMs = num(r.startTimeMs);
      s.fightBossName = toText(r.bossName) || (Number(r.targetId) > 0 ? 'Mob #' + r.targetId : '');
      s.fightDungeonId = num(r.dungeonId);
      panel.classList.add('open');
      renderTitle();
      clearValues();
      if (gen !== s.openSeq) return;
      window._historyDetailsOverride = stored;
      const row = { id: null, job: '', name: toText(r.bossName) };
      s.lastRow = row;
      const details = await getDetails(row, { targetId: r.targetId, totalTargetDamage: num(r.totalDamage), showSkillIcons: true });
      if (gen !== s.openSeq) return;
      render(details, row);
    }

    function close(opts) {
      const keepPinned = !!(opts && opts.keepPinned);
      s.openSeq += 1;
      stopTimer();
      setMode('dmg');
      s.openedRowId = null;
      if (!keepPinned) setPinned(null);
      s.lastRow = null;
      s.lastDetails = null;
      s.lastUnfilteredDetails = null;
      s.nameColumnPx = null;
      for (const view of statSlots) view.slot.hidden = false;
      panel.classList.remove('open');
      s.historyRecord = null;
      window._historyDetailsOverride = null;
      s.fightStartMs = 0;
      s.fightBossName = '';
      s.fightDungeonId = 0;
      const menu = q('.detailsSettingsMenu');
      if (menu) menu.classList.remove('isOpen');
    }

    // ---- wiring ------------------------------------------------------------------------------

    if (headerEl) {
      for (const cell of headerEl.querySelectorAll('[data-sort-key]')) {
        cell.addEventListener('click', () => {
          const key = cell.dataset.sortKey;
          if (key === s.skillSortKey) s.skillSortDir = s.skillSortDir === 'asc' ? 'desc' : 'asc';
          else {
            s.skillSortKey = key;
            s.skillSortDir = key === 'name' ? 'asc' : 'desc';
          }
          markSortHeader();
          renderSkills(s.lastDetails);
          renderTimeline(s.lastDetails);
        });
      }
    }
    for (const section of panel.querySelectorAll('.detailsSection')) {
      const header = section.querySelector('.detailsSectionHeader');
      if (!header) continue;
      header.addEventListener('click', () => {
        section.classList.toggle('isExpanded');
        if (!section.classList.contains('isExpanded')) return;
        requestAnimationFrame(() => {
          if (section.querySelector('.dpsChartCanvas')) renderDpsChart(s.lastDetails);
          if (section.querySelector('.timelineCanvas')) renderTimeline(s.lastDetails);
        });
      });
    }
    for (const button of panel.querySelectorAll('.detailsModeBtn')) {
      button.addEventListener('click', () => {
        if (button.dataset.mode === s.detailsMode) return;
        setMode(button.dataset.mode);
        renderPartyBars(s.lastDetails);
        renderStats(s.lastDetails);
        renderSkills(s.lastDetails);
        renderTimeline(s.lastDetails);
      });
    }

    const ui = {
      open,
      openHistoryFight,
      refresh,
      close,
      isOpen,
      isPinned: () => s.pinnedRowId !== null,
      render: (details, row) => render(details, row),
      updateLabels() {
        renderStats(s.lastDetails);
        renderTitle();
        updateGridColumns();
      },
      updateGridColumns,
      resetDetailsMode: () => setMode('dmg'),
      // For the page tests and the screenshot tools: what the view holds now.
      state: () => ({ openSeq: s.openSeq, targetId: s.targetId, filter: s.filter, label: s.label, mode: s.detailsMode, sortKey: s.skillSortKey, sortDir: s.skillSortDir }),
    };

    const closeBtn = o.closeBtn || q('.detailsClose');
    if (closeBtn) closeBtn.addEventListener('click', () => ui.close());
    const backBtn = o.backBtn || q('.detailsBackBtn');
    if (backBtn)
      backBtn.addEventListener('click', () => {
        ui.close();
        if (typeof o.onBack === 'function') o.onBack();
      });
    return ui;
  }

  window.createDetailsUI = createDetailsUI;
  window.kvDetailsView = Object.freeze({ formatFightDate, buildCombinedDetails });
})();
