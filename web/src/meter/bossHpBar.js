// The boss HP bar under the meter header.
import { isFiniteNumber, numberOr } from '../lib/text.js';
import { formatAbbreviatedNumber } from '../lib/formats.js';
import { writeHidden, writeText, writeWidth } from './writes.js';

// elements: { hpBar, hpFill, hpPct, hpAmt }; a current HP of 0 or more wins over max − damage.
export function drawBossHpBar(elements, maxHp, totalDamage, currentHp) {
  const { hpBar, hpFill, hpPct, hpAmt } = elements;
  if (!hpBar) return;
  if (!(maxHp > 0)) {
    writeHidden(hpBar, true);
    return;
  }
  const remaining =
    isFiniteNumber(currentHp) && currentHp >= 0 ? Math.min(maxHp, Math.max(0, currentHp)) : Math.max(0, maxHp - Math.max(0, numberOr(totalDamage, 0)));
  const pct = Math.min(100, Math.max(0, (remaining / maxHp) * 100));
  writeHidden(hpBar, false);
  if (hpFill) {
    // The fill takes its new width at once, in the picture of the snapshot that brought it.
    writeWidth(hpFill, pct.toFixed(1) + '%');
    hpFill.classList.toggle('isMid', pct > 25 && pct <= 50);
    hpFill.classList.toggle('isLow', pct <= 25);
  }
  writeText(hpPct, Math.round(pct) + '%');
  writeText(hpAmt, formatAbbreviatedNumber(remaining) + ' / ' + formatAbbreviatedNumber(maxHp));
}
