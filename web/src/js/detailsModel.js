// The details model: the back end's per-target breakdown turned into what the details view
// and the hover tooltip draw (readable names, DOT entries apart from direct hits, totals over
// the chosen actors, per-actor figures, heal entries). `getDetails` and `getDetailsContext`
// are methods of `DpsApp` (core.js), through `kvDpsAppParts`.
(function () {
  'use strict';

  const HIT_KINDS = ['crit', 'parry', 'back', 'perfect', 'double', 'smite', 'powershard'];
  const PCT_NAMES = {
    crit: 'totalCritPct',
    parry: 'totalParryPct',
    back: 'totalBackPct',
    perfect: 'totalPerfectPct',
    double: 'totalDoublePct',
    smite: 'totalSmitePct',
    powershard: 'totalPowershardPct',
  };

  function toText(value) {
    return value === null || value === undefined ? '' : String(value);
  }

  function isNumber(value) {
    return typeof value === 'number' && Number.isFinite(value);
  }

  // Reply numbers: anything not a finite number (or numeric text) is 0.
  function num(value) {
    if (isNumber(value)) return value;
    if (typeof value === 'string' && value.trim() !== '') {
      const n = Number(value);
      return Number.isFinite(n) ? n : 0;
    }
    return 0;
  }

  // A damage value: thousands commas dropped, truncated toward zero.
  function wholeDamage(value) {
    const n = typeof value === 'string' ? Number(value.replace(/,/g, '')) : Number(value);
    return Number.isFinite(n) ? Math.trunc(n) : 0;
  }

  function pct(part, whole) {
    if (!(whole > 0)) return 0;
    return Math.round((part / whole) * 1000) / 10;
  }

  function parseReply(reply) {
    let value = reply;
    if (typeof value === 'string') {
      try {
        value = JSON.parse(value);
      } catch (_) {
        value = {};
      }
    }
    return value && typeof value === 'object' && !Array.isArray(value) ? value : {};
  }

  function numericActorId(entry) {
    if (entry.actorId === null || entry.actorId === undefined || entry.actorId === '') return null;
    const n = Number(entry.actorId);
    return Number.isFinite(n) ? n : null;
  }

  function i18nOf() {
    return window.i18n || null;
  }

  function skillName(code, fallback) {
    const i18n = i18nOf();
    if (i18n && typeof i18n.getSkillName === 'function') return toText(i18n.getSkillName(code, fallback));
    return fallback;
  }

  function format(key, vars, fallback) {
    const i18n = i18nOf();
    if (i18n && typeof i18n.format === 'function') return i18n.format(key, vars, fallback);
    return fallback.replace(/\{(\w+)\}/g, (_, word) => (vars && vars[word] !== undefined ? String(vars[word]) : ''));
  }

  function abbreviated(value) {
    const f = window.meterFormat;
    return f ? f.abbreviated(value) : String(value);
  }

  function battleTimeText(ms) {
    const f = window.meterFormat;
    return f ? f.battleTime(ms) : '00:00';
  }

  function skillEntry(raw) {
    const code = toText(raw.code);
    let base = skillName(code, toText(raw.name).trim());
    if (base.startsWith('Theostone:')) base = 'Theo:' + base.slice('Theostone:'.length);
    if (!base) base = format('skills.fallback', { code }, 'Skill {code}');
    const isDot = raw.isDot === true;
    return {
      code: isDot ? code + '-dot' : code,
      name: isDot ? format('skills.dot', { name: base }, '{name} - DOT') : base,
      time: num(raw.time),
      crit: num(raw.crit),
      parry: num(raw.parry),
      back: num(raw.back),
      frontal: num(raw.frontal),
      perfect: num(raw.perfect),
      double: num(raw.double),
      smite: num(raw.smite),
      powershard: num(raw.powershard),
      regen: num(raw.regen),
      multiHitCount: num(raw.multiHitCount),
      multiHitDamage: num(raw.multiHitDamage),
      multiHitHits: num(raw.multiHitHits),
      minDmg: num(raw.minDmg),
      maxDmg: num(raw.maxDmg),
      dmg: wholeDamage(raw.dmg),
      job: toText(raw.job),
      actorId: numericActorId(raw),
      isDot,
      hitTimestamps: Array.isArray(raw.hitTimestamps) ? raw.hitTimestamps.map(num) : [],
      specs: Array.isArray(raw.specs) ? raw.specs.map((flag) => flag === true) : null,
    };
  }

  function healEntry(raw) {
    const sent = raw.code;
    const codeText = toText(sent).trim();
    const code = codeText !== '' && Number.isFinite(Number(codeText)) ? Number(codeText) : sent;
    let name = skillName(codeText, toText(raw.name).trim());
    if (!name) name = 'Skill ' + codeText;
    return {
      actorId: numericActorId(raw),
      code,
      name,
      dmg: num(raw.dmg),
      time: num(raw.time),
      isDot: raw.isDot === true,
      job: toText(raw.job),
      crit: 0,
      parry: 0,
      back: 0,
      frontal: 0,
      perfect: 0,
      double: 0,
      smite: 0,
      powershard: 0,
      regen: 0,
      multiHitCount: 0,
      multiHitDamage: 0,
      multiHitHits: 0,
      minDmg: 0,
      maxDmg: 0,
      specs: null,
      hitTimestamps: [],
    };
  }

  function perActorStats(skills, baseTotal, combatTime) {
    const byActor = new Map();
    for (const s of skills) {
      if (s.actorId === null) continue;
      let a = byActor.get(s.actorId);
      if (!a) {
        a = { actorId: s.actorId, job: '', totalDmg: 0, totalRegen: 0, multiHitCount: 0, multiHitDamage: 0, totalTimes: 0, totalHits: 0 };
        for (const kind of HIT_KINDS) a['total' + kind[0].toUpperCase() + kind.slice(1)] = 0;
        byActor.set(s.actorId, a);
      }
      if (!a.job && s.job) a.job = s.job;
      a.totalDmg += s.dmg;
      a.totalRegen += s.regen;
      a.multiHitCount += s.multiHitCount;
      a.multiHitDamage += s.multiHitDamage;
      if (!s.isDot) {
        a.totalTimes += s.time;
        a.totalHits += s.time;
        for (const kind of HIT_KINDS) a['total' + kind[0].toUpperCase() + kind.slice(1)] += s[kind];
      }
    }
    const list = [...byActor.values()];
    for (const a of list) {
      a.contributionPct = baseTotal > 0 ? (a.totalDmg / baseTotal) * 100 : 0;
      for (const kind of HIT_KINDS) a[PCT_NAMES[kind]] = pct(a['total' + kind[0].toUpperCase() + kind.slice(1)], a.totalTimes);
      a.combatTime = combatTime;
    }
    list.sort((x, y) => y.totalDmg - x.totalDmg);
    return list;
  }

  // The model of one reply. `env.filter` is the actor list the page applies itself (null: none);
  // `env.clockText` the battle clock's text for a reply without a battle time.
  function buildDetailsModel(reply, row, options, env) {
    const o = options || {};
    const e = env || {};
    const data = parseReply(reply);
    const filter = Array.isArray(e.filter) && e.filter.length > 0 ? e.filter.map(Number) : null;
    const passes = (raw) => {
      if (!filter) return true;
      const id = numericActorId(raw);
      return id !== null && filter.includes(id);
    };

    let skills = [];
    const totals = { dmg: 0, regen: 0, hits: 0, multiHitCount: 0, multiHitDamage: 0, multiHitHits: 0 };
    for (const kind of HIT_KINDS) totals[kind] = 0;
    for (const raw of Array.isArray(data.skills) ? data.skills : []) {
      if (!raw || typeof raw !== 'object' || !passes(raw)) continue;
      const s = skillEntry(raw);
      if (!(s.dmg > 0)) continue;
      totals.dmg += s.dmg;
      totals.regen += s.regen;
      if (!s.isDot) {
        totals.hits += s.time;
        for (const kind of HIT_KINDS) totals[kind] += s[kind];
        totals.multiHitCount += s.multiHitCount;
        totals.multiHitDamage += s.multiHitDamage;
        totals.multiHitHits += s.multiHitHits;
      }
      skills.push(s);
    }
    const limit = Number(o.maxSkills);
    if (isNumber(o.maxSkills) && limit > 0 && skills.length > limit) {
      skills = skills.slice().sort((a, b) => b.dmg - a.dmg).slice(0, limit);
    }

    const baseTotal = isNumber(o.totalTargetDamage) ? o.totalTargetDamage : data.totalTargetDamage;
    let contributionPct;
    if (isNumber(baseTotal) && baseTotal > 0) contributionPct = (totals.dmg / baseTotal) * 100;
    else contributionPct = row && isNumber(row.damageContribution) ? row.damageContribution : NaN;

    const combatTime = isNumber(data.battleTime) ? battleTimeText(data.battleTime) : toText(e.clockText || '00:00');
    const battleTimeMs = isNumber(data.battleTime) ? data.battleTime : 0;

    const healSkills = [];
    let totalHeal = 0;
    let healTicks = 0;
    let healHotTicks = 0;
    for (const raw of Array.isArray(data.healSkills) ? data.healSkills : []) {
      if (!raw || typeof raw !== 'object' || Array.isArray(raw) || !passes(raw)) continue;
      const h = healEntry(raw);
      if (!(h.dmg > 0)) continue;
      totalHeal += h.dmg;
      healTicks += h.time;
      if (h.isDot) healHotTicks += h.time;
      healSkills.push(h);
    }

    const model = {
      skills,
      healSkills,
      totalDmg: totals.dmg,
      totalHits: totals.hits,
      multiHitCount: totals.multiHitCount,
      multiHitDamage: totals.multiHitDamage,
      multiHitPct: pct(totals.multiHitHits, totals.hits),
      totalRegen: totals.regen,
      contributionPct,
      combatTime,
      battleTimeMs,
      maxHp: isNumber(data.maxHp) ? data.maxHp : 0,
      totalHeal,
      healTicks,
      healHotTicks,
      healSkillCount: healSkills.length,
      healPerSecText: battleTimeMs > 0 ? abbreviated((totalHeal / battleTimeMs) * 1000) : '-',
      perActorStats: perActorStats(skills, isNumber(baseTotal) && baseTotal > 0 ? baseTotal : 0, combatTime),
      showCombinedTotals: !Array.isArray(o.attackerIds),
      showSkillIcons: !!o.showSkillIcons,
      pingHistory: Array.isArray(data.pingHistory) ? data.pingHistory.filter((p) => p && typeof p === 'object') : [],
    };
    for (const kind of HIT_KINDS) model[PCT_NAMES[kind]] = pct(totals[kind], totals.hits);
    return model;
  }

  const part = {
    async getDetails(row, options) {
      const o = options || {};
      const data = window.dpsData;
      const attackerIds = Array.isArray(o.attackerIds) ? o.attackerIds : null;
      let reply = null;
      let filter = null;
      const override = window._historyDetailsOverride;
      try {
        if (override && typeof override === 'object') {
          reply = override;
          filter = attackerIds;
        } else if (o.targetId !== null && o.targetId !== undefined && Number(o.targetId) !== 0) {
          if (data && typeof data.getTargetDetails === 'function') {
            reply = await data.getTargetDetails(o.targetId, attackerIds ? JSON.stringify(attackerIds) : '');
          }
        } else if (data && typeof data.getBattleDetail === 'function') {
          const id = Number(row && row.id);
          const actor = Number.isFinite(id) && id > 0 ? id : null;
          reply = await data.getBattleDetail(actor);
          // For all actors the back end sent every actor: a list asked for is kept here.
          if (actor === null) filter = attackerIds;
        }
      } catch (_) {
        reply = null;
      }
      const clock = this.battleTime && typeof this.battleTime.getCombatTimeText === 'function' ? this.battleTime.getCombatTimeText() : '00:00';
      return buildDetailsModel(reply, row, o, { filter, clockText: clock });
    },

    getDetailsContext() {
      const data = window.dpsData;
      if (!data || typeof data.getDetailsContext !== 'function') return null;
      let value;
      try {
        value = data.getDetailsContext();
      } catch (_) {
        return null;
      }
      if (value === null || value === undefined) return null;
      if (typeof value !== 'string') return value;
      try {
        const parsed = JSON.parse(value);
        return parsed && typeof parsed === 'object' ? parsed : null;
      } catch (_) {
        return null;
      }
    },
  };

  (window.kvDpsAppParts = window.kvDpsAppParts || []).push(part);
  window.kvDetailsModel = Object.freeze({ buildDetailsModel, pct });
})();
