// The meter's hover tooltip: the top five skills of the row under the pointer, asked of the
// details model once per hovered row. Answers can come late and out of order; only the
// latest one for the row still hovered is drawn. Methods of `DpsApp` (see meterView.js).
(function () {
  'use strict';

  const TOOLTIP_SKILLS = 5;
  const TOOLTIP_LEFT_PX = 372;
  const PLACEHOLDER_IMAGE = 'data:image/gif;base64,R0lGODlhAQABAAAAACw=';
  const plain = new Intl.NumberFormat('en-US');

  function t(key, fallback) {
    const i18n = window.i18n;
    return i18n && typeof i18n.t === 'function' ? i18n.t(key, fallback) : fallback;
  }

  function toText(value) {
    return value === null || value === undefined ? '' : String(value);
  }

  function element(tag, className, text) {
    const el = document.createElement(tag);
    if (className) el.className = className;
    if (text !== undefined) el.textContent = text;
    return el;
  }

  function plainNumber(value) {
    const n = Number(value);
    return plain.format(Number.isFinite(n) ? n : 0);
  }

  function parseObject(text) {
    if (text && typeof text === 'object') return text;
    if (typeof text !== 'string') return {};
    try {
      const value = JSON.parse(text);
      return value && typeof value === 'object' && !Array.isArray(value) ? value : {};
    } catch (_) {
      return {};
    }
  }

  // Skill entries of the current target for one actor, largest first. Stands in for the
  // details model until the details view brings its own `getDetails`.
  async function standInDetails(row, options) {
    const data = window.dpsData;
    const id = Number(row && row.id);
    const reply = data && typeof data.getBattleDetail === 'function' ? await data.getBattleDetail(Number.isFinite(id) && id > 0 ? id : null) : null;
    const parsed = parseObject(reply);
    const i18n = window.i18n;
    const skills = [];
    for (const entry of Array.isArray(parsed.skills) ? parsed.skills : []) {
      if (!entry || typeof entry !== 'object') continue;
      const dmg = Math.trunc(Number(String(entry.dmg).replace(/,/g, '')));
      if (!(dmg > 0)) continue;
      const code = toText(entry.code);
      let name = i18n && typeof i18n.getSkillName === 'function' ? i18n.getSkillName(code, toText(entry.name).trim()) : toText(entry.name).trim();
      name = name.replace(/^Theostone:/, 'Theo:');
      if (!name) name = i18n ? i18n.format('skills.fallback', { code }, 'Skill {code}') : 'Skill ' + code;
      const isDot = entry.isDot === true;
      skills.push({
        code: isDot ? code + '-dot' : code,
        name: isDot ? (i18n ? i18n.format('skills.dot', { name }, '{name} - DOT') : name + ' - DOT') : name,
        dmg,
        job: toText(entry.job),
        actorId: entry.actorId === undefined ? null : entry.actorId,
        isDot,
      });
    }
    const limit = Number(options && options.maxSkills);
    if (limit > 0 && skills.length > limit) {
      skills.sort((a, b) => b.dmg - a.dmg);
      skills.length = limit;
    }
    return { skills };
  }

  const part = {
    createHoverTooltip() {
      this.hover = {
        rowId: null,
        pinnedRowId: null,
        cache: new Map(),
        requests: new Map(),
        inFlight: new Set(),
      };
      const container = this.elements.container || document.querySelector('.container');
      if (!container) return;
      const tooltip = element('div', 'hoverDetailsTooltip');
      tooltip.setAttribute('aria-hidden', 'true');
      container.appendChild(tooltip);
      this.elements.tooltip = tooltip;
    },

    detailsModel(row, options) {
      if (typeof this.getDetails === 'function') return this.getDetails(row, options);
      return standInDetails(row, options);
    },

    isRowPinnedHere() {
      if (this.hover.pinnedRowId === null) return false;
      return !!(this.detailsUI && typeof this.detailsUI.isOpen === 'function' && this.detailsUI.isOpen());
    },

    isDetailsPanelOpenHere() {
      return !!(this.detailsUI && typeof this.detailsUI.isOpen === 'function' && this.detailsUI.isOpen());
    },

    openHoverDetailsRow(row, event) {
      void event;
      if (!row || this.isRowPinnedHere() || !(Number(row.id) > 0)) return;
      const same = this.hover.rowId === row.id;
      this.hover.rowId = row.id;
      // Hovering never opens or closes the details panel.
      if (this.isDetailsPanelOpenHere()) return;
      const tooltip = this.elements.tooltip;
      if (same && tooltip && tooltip.classList.contains('isVisible')) return;
      this.applyHoverTooltip(row, { forceRefresh: !same });
    },

    applyHoverTooltip(row, opts) {
      const refresh = !!(opts && opts.forceRefresh);
      const id = row.id;
      const list = this.elements.list;
      const rowElement = list ? [...list.querySelectorAll('.item')].find((el) => el.dataset.rowId === String(id)) : null;
      if (!rowElement) return;
      const cached = this.hover.cache.get(id);
      if (cached) {
        this.drawHoverTooltip(row, cached);
        if (!refresh) return;
      } else {
        this.drawHoverTooltip(row, null);
      }
      if (!refresh && this.hover.inFlight.has(id)) return;
      const number = (this.hover.requests.get(id) || 0) + 1;
      this.hover.requests.set(id, number);
      this.hover.inFlight.add(id);
      const latest = () => this.hover.requests.get(id) === number && this.hover.rowId === id;
      Promise.resolve()
        .then(() => this.detailsModel(row, { targetId: null, attackerIds: null, totalTargetDamage: null, showSkillIcons: false, maxSkills: TOOLTIP_SKILLS }))
        .then(
          (model) => {
            this.hover.inFlight.delete(id);
            if (!latest()) return;
            const skills = model && Array.isArray(model.skills) ? model.skills.slice(0, TOOLTIP_SKILLS) : [];
            this.hover.cache.set(id, skills);
            this.drawHoverTooltip(row, skills);
          },
          () => {
            this.hover.inFlight.delete(id);
            if (latest()) this.drawHoverTooltip(row, null);
          },
        );
    },

    // Every name goes in as text, never as markup: names come from other players.
    drawHoverTooltip(row, skills) {
      const tooltip = this.elements.tooltip;
      if (!tooltip) return;
      const header = element('div', 'hoverTooltipHeader');
      const job = toText(row.job);
      if (job && job !== 'Unknown') {
        const icon = element('img', 'hoverTooltipClassIcon');
        icon.alt = '';
        icon.addEventListener('error', () => {
          icon.hidden = true;
        });
        icon.src = './assets/' + job + '.png';
        header.appendChild(icon);
      }
      const name = element('span', 'hoverTooltipName', toText(row.name));
      if (row.isSupporter) {
        const supporter = element('span', 'isSupporter');
        supporter.appendChild(name);
        header.appendChild(supporter);
      } else {
        header.appendChild(name);
      }

      const stats = element('div', 'hoverTooltipStats');
      stats.append(
        element('span', 'hoverTooltipStat', t('header.display.dps', 'DPS') + ': ' + plainNumber(row.dps) + t('meter.dpsSuffix', '/s')),
        element('span', 'hoverTooltipStat', t('details.stats.totalDamage', 'Total Damage') + ': ' + plainNumber(row.totalDamage)),
      );

      const body = element('div', 'hoverTooltipSkills');
      if (!skills || skills.length === 0) {
        body.appendChild(element('div', 'hoverTooltipLoading', t('details.refresh.loading', 'Loading...')));
      } else {
        const icons = window.skillIcons;
        skills.slice(0, TOOLTIP_SKILLS).forEach((skill, at) => {
          const line = element('div', 'hoverTooltipSkill');
          const img = element('img', 'hoverTooltipSkillIcon isPlaceholder');
          img.alt = '';
          img.src = PLACEHOLDER_IMAGE;
          const resolver = icons && typeof icons.applyIconToImage === 'function';
          img.addEventListener('error', () => {
            if (resolver && typeof icons.handleImgError === 'function') icons.handleImgError(img);
            else img.hidden = true;
          });
          if (resolver) {
            try {
              icons.applyIconToImage(img, skill);
            } catch (_) {
              /* the placeholder stays */
            }
          } else {
            // Nothing would ever fill the placeholder.
            img.hidden = true;
          }
          const skillName = element('span', 'hoverTooltipSkillName', toText(skill.name));
          const gem = icons && typeof icons.getTheostoneNameColor === 'function' ? icons.getTheostoneNameColor(skill) : '';
          const color = gem || this.getJobColor(skill.job) || this.getJobColor(job);
          if (color) skillName.style.color = color;
          line.append(element('span', 'hoverTooltipSkillRank', at + 1 + '.'), img, skillName, element('span', 'hoverTooltipSkillDmg', plainNumber(skill.dmg)));
          body.appendChild(line);
        });
      }
      tooltip.replaceChildren(header, stats, body);
      tooltip.style.left = TOOLTIP_LEFT_PX + 'px';
      tooltip.style.top = '0px';
      tooltip.classList.add('isVisible');
    },

    onLeaveHoverRow(row) {
      void row;
      this.hover.rowId = null;
      requestAnimationFrame(() => {
        if (this.hover.rowId === null) this.hideHoverTooltip();
      });
    },

    hideHoverTooltip() {
      const tooltip = this.elements.tooltip;
      if (!tooltip) return;
      tooltip.classList.remove('isVisible');
      tooltip.replaceChildren();
    },

    clearTooltipCache() {
      if (this.hover) this.hover.cache.clear();
    },

    unpinAndUnhover() {
      if (!this.hover) return;
      this.hover.pinnedRowId = null;
      this.hover.rowId = null;
      this.hideHoverTooltip();
    },
  };

  (window.kvDpsAppParts = window.kvDpsAppParts || []).push(part);
})();
