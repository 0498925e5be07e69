// The meter header's target label: the target's name, the dungeon, or what the mode waits for.
import { toText, numberOr } from '../lib/text.js';
import { t, npcName, dungeonLabel } from '../lib/translate.js';

const FIT_STEP_PX = 0.5;
const FIT_MIN_PX = 7;
const FIT_MIN_SHARE = 0.72;

export function defaultTargetLabel(mode, identified) {
  if (mode === 'bossTargets') return t('target.boss', 'Boss Targets');
  if (mode === 'allTargets') return t('target.all', 'All Targets');
  if (mode === 'trainTargets') return identified ? t('target.train', 'Training Scarecrow') : t('target.identifying', 'Identifying you...');
  return t('header.title', 'Korvane DPS Meter');
}

// identified: the user has a name and an actor id.
export function targetLabel({ targetId, targetName, targetMode, dungeonId }, identified) {
  const id = numberOr(targetId, 0);
  const name = toText(targetName).trim();
  const identifying = t('target.identifying', 'Identifying you...');
  const wide = targetMode === 'allTargets' || targetMode === 'trainTargets';
  const dungeon = dungeonId > 0 ? dungeonLabel(dungeonId) : '';
  if (dungeon) {
    if (!wide && id > 0) {
      const npc = npcName(id, name);
      if (npc) return npc;
    }
    return dungeon;
  }
  if (targetMode === 'trainTargets' && !identified) return identifying;
  if (wide) return defaultTargetLabel(targetMode, identified);
  if (targetMode === 'bossTargets' && !(id > 0) && !name) return defaultTargetLabel(targetMode, identified);
  if (targetMode === 'lastHitByMe' && !(id > 0) && !name) return identified ? defaultTargetLabel(targetMode, identified) : identifying;
  if (id > 0) return npcName(id, name) || 'Mob #' + id;
  if (name) return name;
  return defaultTargetLabel(targetMode, identified);
}

// Shrinks a long label in half-pixel steps, down to 72 % of its size (7 px at least).
export function fitLabel(el) {
  if (!el) return;
  el.style.fontSize = '';
  const fits = () => el.scrollWidth <= el.clientWidth;
  if (fits()) return;
  const base = parseFloat(getComputedStyle(el).fontSize) || 15;
  const floor = Math.max(FIT_MIN_PX, base * FIT_MIN_SHARE);
  let size = base - FIT_STEP_PX;
  let tried = null;
  while (size >= floor) {
    tried = size;
    el.style.fontSize = size + 'px';
    if (fits()) return;
    size -= FIT_STEP_PX;
  }
  if (tried !== null) el.style.fontSize = tried + 'px';
}
