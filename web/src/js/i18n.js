// The translation service of the pages: the interface texts of the chosen language and the
// game's skill, NPC and dungeon names. Texts missing from a language's table show the
// English text, since most languages ship without their own translations.
(function () {
  'use strict';

  const TABLES = ['ui', 'skills', 'npcs', 'dungeons'];
  const THEOSTONE_FIRST = 3000000;
  const THEOSTONE_LAST = 3099999;
  const LEVEL_GROUP_SIZE = 9;
  const DIGIT_DIFFICULTY = { 1: 'exploration', 2: 'normal', 3: 'hard' };

  function isFilledObject(value) {
    return !!value && typeof value === 'object' && !Array.isArray(value) && Object.keys(value).length > 0;
  }

  function parseTable(text) {
    try {
      const value = JSON.parse(text);
      return isFilledObject(value) ? value : null;
    } catch (_) {
      return null;
    }
  }

  function decodeUtf8(buffer) {
    return new TextDecoder('utf-8').decode(buffer);
  }

  async function fetchTable(path) {
    try {
      const response = await fetch(path, { cache: 'no-store' });
      if (!response.ok && response.status !== 0) return null;
      return parseTable(decodeUtf8(await response.arrayBuffer()));
    } catch (_) {
      return null;
    }
  }

  function requestTable(path) {
    return new Promise((resolve) => {
      try {
        const request = new XMLHttpRequest();
        request.open('GET', path, true);
        request.responseType = 'arraybuffer';
        request.onload = () => {
          const ok = (request.status >= 200 && request.status < 300) || request.status === 0;
          resolve(ok && request.response ? parseTable(decodeUtf8(request.response)) : null);
        };
        request.onerror = () => resolve(null);
        request.send();
      } catch (_) {
        resolve(null);
      }
    });
  }

  function readBridgeTable(path) {
    const bridge = window.javaBridge;
    if (!bridge || typeof bridge.readResource !== 'function') return null;
    try {
      // The resource reader takes paths from the bundle's root.
      const text = bridge.readResource(path.replace(/^\./, ''));
      return typeof text === 'string' ? parseTable(text) : null;
    } catch (_) {
      return null;
    }
  }

  // A table that no road delivers is an empty table.
  async function loadTable(path) {
    return (await fetchTable(path)) || (await requestTable(path)) || readBridgeTable(path) || {};
  }

  function lookup(table, key) {
    let node = table;
    for (const part of String(key).split('.')) {
      if (!node || typeof node !== 'object' || !Object.prototype.hasOwnProperty.call(node, part)) return undefined;
      node = node[part];
    }
    return node;
  }

  function isBlank(value) {
    return typeof value !== 'string' || value.trim() === '';
  }

  function createI18n(options) {
    const defaultLanguage = options.defaultLanguage || 'en';
    const storageKey = options.storageKey || 'dpsMeter.language';
    const supportedLanguages = options.supportedLanguages.slice();

    let current = defaultLanguage;
    let tables = { ui: {}, skills: {}, npcs: {}, dungeons: {} };
    let englishUi = null;
    let generation = 0;
    const listeners = new Set();

    function resolveLanguage(lang) {
      return supportedLanguages.includes(lang) ? lang : defaultLanguage;
    }

    function storedLanguage() {
      const bridge = window.javaBridge;
      let value = null;
      try {
        if (bridge && typeof bridge.getSetting === 'function') value = bridge.getSetting(storageKey);
      } catch (_) {
        value = null;
      }
      if (!value) {
        try {
          value = window.localStorage.getItem(storageKey);
        } catch (_) {
          value = null;
        }
      }
      return value || defaultLanguage;
    }

    function t(key, fallback = '') {
      const own = lookup(tables.ui, key);
      if (typeof own === 'string') return own;
      if (current !== defaultLanguage && englishUi) {
        const english = lookup(englishUi, key);
        if (typeof english === 'string') return english;
      }
      return fallback;
    }

    function format(key, vars, fallback = '') {
      const template = t(key, fallback);
      const text = template === '' ? fallback : template;
      const values = vars || {};
      return String(text).replace(/\{(\w+)\}/g, (_, word) => {
        const value = values[word];
        return value === undefined || value === null ? '' : String(value);
      });
    }

    function getSkillName(code, fallback = '') {
      const key = String(code).trim();
      const own = tables.skills[key];
      if (!isBlank(own)) return own;
      const n = Number(key);
      if (Number.isInteger(n) && n >= THEOSTONE_FIRST && n <= THEOSTONE_LAST) {
        // A theostone's damage-over-time code names the skill it came from.
        const base = tables.skills[String(n * 10 + 1)];
        if (!isBlank(base)) return base;
      }
      return fallback;
    }

    function getNpcName(id, fallback = '') {
      const entry = tables.npcs[String(id).trim()];
      if (!isBlank(entry)) return entry;
      if (entry && typeof entry === 'object' && !isBlank(entry.name)) return entry.name;
      return fallback;
    }

    function dungeonEntry(dungeonId) {
      const id = Math.trunc(Number(dungeonId));
      if (!Number.isFinite(id)) return null;
      const entry = tables.dungeons[String(id)];
      return entry && typeof entry === 'object' ? { id, entry } : null;
    }

    function getDungeonDifficulty(dungeonId) {
      const found = dungeonEntry(dungeonId);
      if (!found) return null;
      const { id, entry } = found;
      const digit = id % 10;
      const group = id - digit;
      let members = 0;
      for (const key of Object.keys(tables.dungeons)) {
        const other = Number(key);
        if (Number.isInteger(other) && other - (other % 10) === group) members += 1;
      }
      if (members >= LEVEL_GROUP_SIZE) {
        const label = format('dungeon.difficulty.level', { n: digit });
        return label ? { key: 'level', label } : null;
      }
      const key = !isBlank(entry.difficulty) ? entry.difficulty : DIGIT_DIFFICULTY[digit];
      if (!key) return null;
      const label = t('dungeon.difficulty.' + key);
      return label ? { key, label } : null;
    }

    function getDungeonLabel(dungeonId) {
      const found = dungeonEntry(dungeonId);
      if (!found || isBlank(found.entry.name)) return '';
      const difficulty = getDungeonDifficulty(dungeonId);
      return difficulty ? found.entry.name + ' (' + difficulty.label + ')' : found.entry.name;
    }

    function translateMarkup(root) {
      const scope = root || document;
      for (const element of scope.querySelectorAll('[data-i18n]')) {
        const text = t(element.getAttribute('data-i18n'), element.textContent);
        if (text) element.textContent = text;
      }
      const attributes = [
        ['data-i18n-tip', 'data-tip'],
        ['data-i18n-title', 'title'],
        ['data-i18n-placeholder', 'placeholder'],
        ['data-i18n-aria-label', 'aria-label'],
      ];
      for (const [source, target] of attributes) {
        for (const element of scope.querySelectorAll('[' + source + ']')) {
          const text = t(element.getAttribute(source), element.getAttribute(target) || '');
          if (text) element.setAttribute(target, text);
        }
      }
    }

    async function setLanguage(lang, opts) {
      const persist = !opts || opts.persist !== false;
      const code = resolveLanguage(lang);
      current = code;
      const mine = ++generation;
      if (persist) {
        try {
          if (window.javaBridge && typeof window.javaBridge.setSetting === 'function') window.javaBridge.setSetting(storageKey, code);
        } catch (_) {
          /* the bridge is optional */
        }
        try {
          window.localStorage.setItem(storageKey, code);
        } catch (_) {
          /* storage may refuse */
        }
      }
      const loads = TABLES.map((name) => loadTable('./i18n/' + name + '/' + code + '.json'));
      if (code !== defaultLanguage && !englishUi) loads.push(loadTable('./i18n/ui/' + defaultLanguage + '.json'));
      const loaded = await Promise.all(loads);
      if (mine !== generation) return code;
      tables = { ui: loaded[0], skills: loaded[1], npcs: loaded[2], dungeons: loaded[3] };
      if (code === defaultLanguage) englishUi = loaded[0];
      else if (loaded[4] && !englishUi && isFilledObject(loaded[4])) englishUi = loaded[4];
      document.documentElement.setAttribute('lang', code);
      translateMarkup();
      for (const listener of Array.from(listeners)) {
        try {
          listener(code);
        } catch (err) {
          console.error('[Korvane] language listener', err);
        }
      }
      return code;
    }

    return {
      supportedLanguages: supportedLanguages.slice(),
      init: () => setLanguage(storedLanguage(), { persist: false }),
      setLanguage,
      t,
      format,
      getSkillName,
      getNpcName,
      getDungeonDifficulty,
      getDungeonLabel,
      getLanguage: () => current,
      translateMarkup,
      onChange(listener) {
        if (typeof listener !== 'function') return () => {};
        listeners.add(listener);
        return () => listeners.delete(listener);
      },
    };
  }

  window.createI18n = createI18n;
  window.i18n = createI18n({
    defaultLanguage: 'en',
    storageKey: 'dpsMeter.language',
    supportedLanguages: ['en', 'de', 'es', 'fr', 'ja', 'ko', 'pt', 'ru', 'zh-Hant', 'zh-Hans'],
  });
})();
