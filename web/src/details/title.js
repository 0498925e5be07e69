// The details view's title: "Fight vs", the boss, the dungeon's difficulty and the date.
import { toText } from '../lib/text.js';
import { t, currentLanguage, dungeonDifficulty } from '../lib/translate.js';
import { element } from '../lib/dom.js';
import { formatFightDate } from '../lib/formats.js';
import { chosenTarget, targetLabel } from './actors.js';

// Names and dates go in as text.
export function renderTitle(v) {
  const titleEl = v.els.title;
  const s = v.s;
  if (!titleEl) return;
  titleEl.replaceChildren();
  const boss = s.fightBossName || targetLabel(chosenTarget(v));
  if (!boss) return;
  titleEl.append(t('details.fightVs', 'Fight vs') + ' ', element('span', 'fightTitleBossName', boss));
  if (s.fightDungeonId > 0) {
    const difficulty = dungeonDifficulty(s.fightDungeonId);
    if (difficulty && difficulty.key) titleEl.append(element('span', 'difficultyBadge difficulty-' + difficulty.key, toText(difficulty.label)));
  }
  if (s.fightStartMs > 0) titleEl.append(' - ' + formatFightDate(s.fightStartMs, currentLanguage()));
}
