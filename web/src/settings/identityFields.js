// The settings view's name and actor-id fields. The name saves 800 ms after the last key, on
// Enter, on leaving the field, and when the page goes away with a save pending; the actor id
// binds or releases the id.
import { callBridge } from '../lib/bridge.js';

const NAME_SAVE_MS = 800;

function wireNameField(app, field) {
  const identity = app.identity;
  let timer = 0;
  let lastSaved = identity.userName;
  const save = () => {
    if (timer) clearTimeout(timer);
    timer = 0;
    const name = field.value.trim();
    if (name === lastSaved) return;
    lastSaved = name;
    identity.setUserName(name, { persist: true, syncBackend: true, manual: true });
    app.safeSetSetting('dpsMeter.userName', name);
  };
  field.addEventListener('input', () => {
    if (timer) clearTimeout(timer);
    timer = setTimeout(save, NAME_SAVE_MS);
  });
  field.addEventListener('keydown', (event) => {
    if (event.key !== 'Enter') return;
    event.preventDefault();
    save();
    field.blur();
  });
  field.addEventListener('blur', save);
  const flush = () => {
    if (timer) save();
  };
  window.addEventListener('pagehide', flush);
  window.addEventListener('beforeunload', flush);
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'hidden') flush();
  });
}

function wireActorIdField(app, field) {
  const identity = app.identity;
  field.addEventListener('input', () => {
    const digits = field.value.replace(/[^0-9]/g, '');
    if (digits !== field.value) field.value = digits;
  });
  field.addEventListener('change', () => {
    const text = field.value.trim();
    if (text === '') {
      identity.localPlayerId = null;
      callBridge('bindLocalActorId', 0);
      return;
    }
    const id = Number(text);
    if (!Number.isFinite(id) || id <= 0) return;
    identity.localPlayerId = id;
    callBridge('bindLocalActorId', id);
    if (identity.userName) {
      callBridge('bindLocalNickname', id, identity.userName);
      identity.setUserName(identity.userName, { persist: true, syncBackend: true, manual: false });
    }
  });
}

export function wireIdentityFields(app) {
  const nameField = document.querySelector('.characterNameInput');
  const idField = document.querySelector('.actorIdInput');
  if (nameField) wireNameField(app, nameField);
  if (idField) wireActorIdField(app, idField);
}
