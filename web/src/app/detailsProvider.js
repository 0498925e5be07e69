// The details model's two providers: `getDetails` (a model per request) and
// `getDetailsContext` (the targets and actors to choose from).
import { callData } from '../lib/bridge.js';
import { parseRecord } from '../lib/json.js';
import { buildDetailsModel } from '../details/model.js';

// The source: a saved fight while one is shown (the page applies the actor filter), a target
// asked for by id (the back end filters), else the meter's current target.
async function fetchReply(row, o, attackerIds) {
  const override = window._historyDetailsOverride;
  if (override && typeof override === 'object') return { reply: override, filter: attackerIds };
  if (o.targetId !== null && o.targetId !== undefined && Number(o.targetId) !== 0) {
    return { reply: await callData('getTargetDetails', o.targetId, attackerIds ? JSON.stringify(attackerIds) : ''), filter: null };
  }
  const id = Number(row && row.id);
  const actor = Number.isFinite(id) && id > 0 ? id : null;
  // For all actors the back end sends every actor: a list asked for is kept here.
  return { reply: await callData('getBattleDetail', actor), filter: actor === null ? attackerIds : null };
}

export async function getDetails(app, row, options) {
  const o = options || {};
  const attackerIds = Array.isArray(o.attackerIds) ? o.attackerIds : null;
  let source;
  try {
    source = await fetchReply(row, o, attackerIds);
  } catch (_) {
    source = { reply: null, filter: null };
  }
  const clock = app.meter.battleTime;
  const clockText = clock && typeof clock.getCombatTimeText === 'function' ? clock.getCombatTimeText() : '00:00';
  return buildDetailsModel(source.reply === undefined ? null : source.reply, row, o, { filter: source.filter, clockText });
}

// The bridge's cached context: parsed from text, the value itself when it is not text, or null.
export function getDetailsContext() {
  return parseRecord(callData('getDetailsContext'));
}
