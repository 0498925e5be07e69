// `dpsData`: the meter snapshot, the details context and the per-target details.
import { LOG } from '../lib/text.js';
import { asJsonText, parseObject } from '../lib/json.js';
import { callApp } from './shellAccess.js';

// Keeps the latest meter snapshot; a new one wakes the meter loop, which rests while the
// snapshot stays the same.
export function holdSnapshot(state, snapshot) {
  const text = asJsonText(snapshot);
  if (text === state.snapshotText) return;
  state.snapshotText = text;
  callApp('wakeMeterLoop');
}

export function createDpsData(access, { state }) {
  const details = (targetId, actorIds) => access.invoke('get_skill_details', { targetId, actorIds }).then((reply) => asJsonText(reply));

  return {
    getDpsData() {
      return state.snapshotText;
    },
    // Answers the context the previous call fetched; the context costs the back end work, so
    // it is fetched only while a view asks for it.
    getDetailsContext() {
      const previous = state.detailsContextText;
      access
        .invoke('get_details_context')
        .then((reply) => {
          state.detailsContextText = asJsonText(reply);
        })
        .catch(() => {});
      return previous;
    },
    getTargetDetails(targetId, actorIdsJson) {
      try {
        let actorIds = null;
        if (typeof actorIdsJson === 'string' && actorIdsJson.trim() !== '') {
          const parsed = JSON.parse(actorIdsJson);
          actorIds = Array.isArray(parsed) ? parsed.map(Number) : null;
        }
        return details(Number(targetId), actorIds).catch((err) => {
          console.error(LOG + ' getTargetDetails error:', err);
          return null;
        });
      } catch (err) {
        console.error(LOG + ' getTargetDetails error:', err);
        return Promise.resolve(null);
      }
    },
    getBattleDetail(actorId) {
      const targetId = Number(parseObject(state.snapshotText).targetId);
      if (!(targetId > 0)) return Promise.resolve(null);
      const id = Number(actorId);
      const actorIds = typeof actorId === 'number' && Number.isFinite(id) && id > 0 ? [id] : null;
      return details(targetId, actorIds).catch(() => null);
    },
    getVersion() {
      return state.version;
    },
  };
}
