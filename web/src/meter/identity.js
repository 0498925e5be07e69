// Who the user is: the name that marks the user's own meter row, taken from the game window's
// title or from the game itself, and the user's actor id, kept in step with the back end.
import { toText } from '../lib/text.js';
import { parseObject } from '../lib/json.js';
import { callBridge } from '../lib/bridge.js';
import { t } from '../lib/translate.js';
import { storageSet } from '../lib/storage.js';
import { fillField } from '../lib/dom.js';
import { parseCharacterNameFromWindowTitle } from './windowTitle.js';

const RECENT_ID_MS = 120000;
const NAME_FIELD = '.characterNameInput';
const ACTOR_ID_FIELD = '.actorIdInput';

// The part of the capture status that the settings view shows: device and port, the hotkeys
// another program holds, and whether an account service is known.
function connectionOf(text) {
  const status = typeof text === 'string' ? parseObject(text) : null;
  if (!status) return '';
  return JSON.stringify([toText(status.device), toText(status.ip), status.port === undefined ? null : status.port, status.hotkeysRefused || null, status.accountServiceMissing || null]);
}

function nameKey(name) {
  return toText(name).trim().toLowerCase();
}

export class Identity {
  constructor(app) {
    this.app = app;
    this.userName = '';
    this.localPlayerId = null;
    this.lastTitleName = null;
    this.recentIdsByName = new Map();
    this.gameNamedUser = false;
    this.lastConnection = null;
  }

  isUserIdentified() {
    return this.userName !== '' && this.localPlayerId > 0;
  }

  parseCharacterNameFromWindowTitle(title) {
    return parseCharacterNameFromWindowTitle(title);
  }

  // At start and every 3000 ms, with the bridge's poll of the title and the capture status:
  // the game starting or stopping, and the connection being found or lost, are read again.
  checkAion2WindowTitle() {
    const meter = this.app.meter;
    const title = callBridge('getAion2WindowTitle');
    const running = typeof title === 'string' && title.trim() !== '';
    if (running !== meter.gameRunning) {
      meter.gameRunning = running;
      this.refreshConnectionInfo();
      meter.updateConnectionStatusUi();
    } else if (connectionOf(callBridge('getConnectionInfo')) !== this.lastConnection) {
      this.refreshConnectionInfo();
    }
    if (!running) return;
    this.syncCharacterNameFromGame();
    // The game does not keep its title current (a new character keeps the title of the run it
    // was made in): only a change of the title counts.
    const name = parseCharacterNameFromWindowTitle(title);
    if (name === this.lastTitleName) return;
    this.lastTitleName = name;
    if (!name || name === this.userName) return;
    if (this.userName) meter.refreshDamageData({ reason: 'character switch' });
    this.setUserName(name, { persist: true, syncBackend: true });
    fillField(NAME_FIELD, name);
  }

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
      storageSet('dpsMeter.userName', name);
      const id = Number(status.localPlayerId);
      if (id > 0) this.rememberLocalIdForName(name, id);
    }
    this.app.meter.renderCurrentRows();
    return true;
  }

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
  }

  updateLocalPlayerIdentity(rows) {
    if (!Array.isArray(rows) || rows.length === 0 || !this.userName) return;
    if (rows.some((row) => Number(row.id) === this.localPlayerId)) return;
    const own = rows.find((row) => row.name === this.userName);
    if (own) this.applyLocalPlayerIdUpdate(Number(own.id), 'rows');
  }

  rememberLocalIdForName(name, actorId) {
    const key = nameKey(name);
    const id = Number(actorId);
    if (!key || !(id > 0)) return;
    this.recentIdsByName.set(key, { id, time: Date.now() });
  }

  getRecentLocalIdForName(name) {
    const key = nameKey(name);
    const entry = this.recentIdsByName.get(key);
    if (!entry) return null;
    if (Date.now() - entry.time > RECENT_ID_MS) {
      this.recentIdsByName.delete(key);
      return null;
    }
    return entry.id;
  }

  // The user-name setter. A name that changes without the user typing it is a character
  // switch: the fight on screen was someone else's.
  setUserName(name, opts) {
    const options = opts || {};
    const meter = this.app.meter;
    const next = toText(name).trim();
    const previous = this.userName;
    this.userName = next;
    fillField(NAME_FIELD, next);
    if (options.persist) storageSet('dpsMeter.userName', next);
    if (options.syncBackend) callBridge('setCharacterName', next, !!options.manual);
    if (previous && next !== previous && !options.manual) this.switchCharacter(next);
    meter.renderCurrentRows();
    meter.fetchDps();
    const panel = document.querySelector('.settingsPanel');
    if (panel && panel.classList.contains('isOpen')) this.refreshConnectionInfo();
  }

  switchCharacter(name) {
    const meter = this.app.meter;
    const id = this.getRecentLocalIdForName(name);
    if (id) {
      meter.refreshDamageData({ reason: 'character switch' });
      this.applyLocalPlayerIdUpdate(id, 'name switch');
      return;
    }
    this.localPlayerId = null;
    fillField(ACTOR_ID_FIELD, '');
    meter.refreshDamageData({ reason: 'character switch' });
    meter.reinitTargetSelection('character switch');
  }

  // What the capture status says of the connection and the user. The settings view draws the
  // rest of its connection read-out over this.
  refreshConnectionInfo(opts) {
    const options = opts || {};
    const meter = this.app.meter;
    const text = callBridge('getConnectionInfo');
    const status = typeof text === 'string' ? parseObject(text) : null;
    this.lastConnection = connectionOf(text);
    const lockedIp = document.querySelector('.lockedIp');
    const lockedPort = document.querySelector('.lockedPort');
    if (!status) {
      if (lockedIp) lockedIp.textContent = '-';
      if (lockedPort) lockedPort.textContent = '-';
      fillField(ACTOR_ID_FIELD, '');
      meter.detecting = meter.gameRunning;
    } else {
      const device = toText(status.device);
      const ip = toText(status.ip);
      if (lockedIp) lockedIp.textContent = device || (ip === '127.0.0.1' || ip === '::1' ? t('connection.loopback', 'Local Loopback') : ip) || '-';
      const hasPort = typeof status.port === 'number' && Number.isFinite(status.port);
      meter.detecting = meter.gameRunning && !hasPort;
      if (lockedPort) lockedPort.textContent = status.captureOff ? t('battleTime.captureOff', 'Capture off') : this.portText(hasPort ? status.port : null);
      if (!options.keepLocalId) {
        const id = Math.trunc(Number(status.localPlayerId));
        this.localPlayerId = id > 0 ? id : null;
      }
      fillField(ACTOR_ID_FIELD, this.localPlayerId > 0 ? String(this.localPlayerId) : '');
      fillField(NAME_FIELD, this.userName || toText(status.characterName));
    }
    meter.updateConnectionStatusUi();
    this.app.settings.afterConnectionInfo(status || {});
  }

  portText(port) {
    if (port !== null) return String(port);
    return this.app.meter.gameRunning ? t('connection.detecting', 'Detecting AION2 connection...') : t('connection.auto', 'Auto');
  }
}
