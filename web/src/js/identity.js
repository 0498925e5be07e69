// Who the user is: the name that marks the user's own meter row, taken from the game window's
// title or from the game itself, and the user's actor id, kept in step with the back end.
// Methods of `DpsApp` (see meterView.js).
(function () {
  'use strict';

  const TITLE_PREFIX = 'aion2';
  const TITLE_SEPARATORS = '|:-';
  // "l" stands in for a bar in some titles ("AION2 l Lumi").
  const TITLE_LEADERS = '|lL:-';
  const RECENT_ID_MS = 120000;
  const NAME_FIELD = '.characterNameInput';
  const ACTOR_ID_FIELD = '.actorIdInput';

  function toText(value) {
    return value === null || value === undefined ? '' : String(value);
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

  function bridge() {
    return window.javaBridge || null;
  }

  function callBridge(method, ...args) {
    const b = bridge();
    if (!b || typeof b[method] !== 'function') return undefined;
    try {
      return b[method](...args);
    } catch (err) {
      console.error('[Korvane] ' + method, err);
      return undefined;
    }
  }

  function fillField(selector, value) {
    const field = document.querySelector(selector);
    if (field && document.activeElement !== field) field.value = value;
  }

  // "AION2 | Lumi" -> "Lumi". A leading run of bars, colons, dashes and l's is a separator
  // only up to a blank or a separator character: in "AION2 Lumi" the L is the name's own.
  function parseCharacterNameFromWindowTitle(title) {
    const text = toText(title).trim();
    if (text.slice(0, TITLE_PREFIX.length).toLowerCase() !== TITLE_PREFIX) return '';
    const rest = text.slice(TITLE_PREFIX.length).trim();
    let run = 0;
    while (run < rest.length && TITLE_LEADERS.includes(rest[run])) run += 1;
    let cut = 0;
    for (let end = run; end > 0; end -= 1) {
      const next = rest[end];
      if ((next !== undefined && /\s/.test(next)) || TITLE_SEPARATORS.includes(rest[end - 1])) {
        cut = end;
        break;
      }
    }
    return rest.slice(cut).trim();
  }

  const part = {
    initIdentity() {
      this.localPlayerId = null;
      this.lastTitleName = null;
      this.lastTitleText = null;
      this.recentIdsByName = new Map();
      this.gameNamedUser = false;
    },

    parseCharacterNameFromWindowTitle(title) {
      return parseCharacterNameFromWindowTitle(title);
    },

    // At start and every 3000 ms.
    checkAion2WindowTitle() {
      const title = callBridge('getAion2WindowTitle');
      const running = typeof title === 'string' && title.trim() !== '';
      if (running !== this.gameRunning) {
        this.gameRunning = running;
        this.refreshConnectionInfo();
        this.updateConnectionStatusUi();
      }
      if (!running) return;
      this.syncCharacterNameFromGame();
      // The game does not keep its title current (a new character keeps the title of the
      // run it was made in): only a change of the title counts.
      const name = parseCharacterNameFromWindowTitle(title);
      if (name === this.lastTitleName) return;
      this.lastTitleName = name;
      if (!name || name === this.userName) return;
      if (this.userName) this.refreshDamageData({ reason: 'character switch' });
      this.setUserName(name, { persist: true, syncBackend: true });
      fillField(NAME_FIELD, name);
    },

    // Answers whether the game has named the user.
    syncCharacterNameFromGame() {
      const status = parseObject(callBridge('getConnectionInfo'));
      this.gameNamedUser = status.characterNameFromGame === true;
      if (!this.gameNamedUser) return false;
      const name = toText(status.characterName).trim();
      if (name === this.userName) return true;
      this.userName = name;
      fillField(NAME_FIELD, name);
      if (name) {
        try {
          window.localStorage.setItem('dpsMeter.userName', name);
        } catch (_) {
          /* storage may refuse */
        }
        const id = Number(status.localPlayerId);
        if (id > 0) this.rememberLocalIdForName(name, id);
      }
      this.renderCurrentRows();
      return true;
    },

    // A new id only moves the user's mark: the game can renumber the user within one fight.
    applyLocalPlayerIdUpdate(actorId, reason) {
      void reason;
      const id = typeof actorId === 'string' && actorId.trim() !== '' ? Number(actorId) : actorId;
      if (typeof id !== 'number' || !Number.isFinite(id) || id <= 0 || id === this.localPlayerId) return;
      this.localPlayerId = id;
      callBridge('bindLocalActorId', id);
      if (this.userName && !this.gameNamedUser) {
        callBridge('bindLocalNickname', id, this.userName);
        this.setUserName(this.userName, { persist: true, syncBackend: true });
        this.rememberLocalIdForName(this.userName, id);
      }
      fillField(ACTOR_ID_FIELD, String(id));
      this.refreshConnectionInfo({ keepPanel: true, keepLocalId: true });
    },

    updateLocalPlayerIdentity(rows) {
      if (!Array.isArray(rows) || rows.length === 0 || !this.userName) return;
      if (rows.some((row) => Number(row.id) === this.localPlayerId)) return;
      const own = rows.find((row) => row.name === this.userName);
      if (own) this.applyLocalPlayerIdUpdate(Number(own.id), 'rows');
    },

    rememberLocalIdForName(name, actorId) {
      const key = toText(name).trim().toLowerCase();
      const id = Number(actorId);
      if (!key || !(id > 0)) return;
      this.recentIdsByName.set(key, { id, time: Date.now() });
    },

    getRecentLocalIdForName(name) {
      const key = toText(name).trim().toLowerCase();
      const entry = this.recentIdsByName.get(key);
      if (!entry) return null;
      if (Date.now() - entry.time > RECENT_ID_MS) {
        this.recentIdsByName.delete(key);
        return null;
      }
      return entry.id;
    },

    // The user-name setter. A name that changes without the user typing it is a character
    // switch: the fight on screen was someone else's.
    setUserName(name, opts) {
      const options = opts || {};
      const next = toText(name).trim();
      const previous = this.userName;
      this.userName = next;
      fillField(NAME_FIELD, next);
      if (options.persist) {
        try {
          window.localStorage.setItem('dpsMeter.userName', next);
        } catch (_) {
          /* storage may refuse */
        }
      }
      if (options.syncBackend) callBridge('setCharacterName', next, !!options.manual);
      if (previous && next !== previous && !options.manual) {
        const id = this.getRecentLocalIdForName(next);
        if (id) {
          this.refreshDamageData({ reason: 'character switch' });
          this.applyLocalPlayerIdUpdate(id, 'name switch');
        } else {
          this.localPlayerId = null;
          fillField(ACTOR_ID_FIELD, '');
          this.refreshDamageData({ reason: 'character switch' });
          this.reinitTargetSelection('character switch');
        }
      }
      this.renderCurrentRows();
      this.fetchDps();
      const panel = this.elements.settingsPanel;
      if (panel && panel.classList.contains('isOpen')) this.refreshConnectionInfo();
    },

    // What the capture status says of the connection and the user. The settings view draws
    // the rest of its connection read-out over this.
    refreshConnectionInfo(opts) {
      const options = opts || {};
      const text = callBridge('getConnectionInfo');
      const status = typeof text === 'string' ? parseObject(text) : null;
      const lockedIp = document.querySelector('.lockedIp');
      const lockedPort = document.querySelector('.lockedPort');
      if (!status) {
        if (lockedIp) lockedIp.textContent = '-';
        if (lockedPort) lockedPort.textContent = '-';
        fillField(ACTOR_ID_FIELD, '');
        this.detecting = this.gameRunning;
      } else {
        const t = (key, fallback) => (window.i18n ? window.i18n.t(key, fallback) : fallback);
        const device = toText(status.device);
        const ip = toText(status.ip);
        if (lockedIp) {
          lockedIp.textContent = device || (ip === '127.0.0.1' || ip === '::1' ? t('connection.loopback', 'Local Loopback') : ip) || '-';
        }
        const hasPort = typeof status.port === 'number' && Number.isFinite(status.port);
        this.detecting = this.gameRunning && !hasPort;
        if (lockedPort) {
          lockedPort.textContent = hasPort
            ? String(status.port)
            : this.gameRunning
              ? t('connection.detecting', 'Detecting AION2 connection...')
              : t('connection.auto', 'Auto');
        }
        if (!options.keepLocalId) {
          const id = Math.trunc(Number(status.localPlayerId));
          this.localPlayerId = id > 0 ? id : null;
        }
        fillField(ACTOR_ID_FIELD, this.localPlayerId > 0 ? String(this.localPlayerId) : '');
        fillField(NAME_FIELD, this.userName || toText(status.characterName));
      }
      this.updateConnectionStatusUi();
      if (typeof this.afterConnectionInfo === 'function') this.afterConnectionInfo();
    },
  };

  (window.kvDpsAppParts = window.kvDpsAppParts || []).push(part);
  window.kvParseCharacterName = parseCharacterNameFromWindowTitle;
})();
