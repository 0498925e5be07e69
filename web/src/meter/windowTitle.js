// The character name in the game window's title.
import { toText } from '../lib/text.js';

const TITLE_PREFIX = 'aion2';
const TITLE_SEPARATORS = '|:-';
// "l" stands in for a bar in some titles ("AION2 l Lumi").
const TITLE_LEADERS = '|lL:-';

// "AION2 | Lumi" -> "Lumi". A leading run of bars, colons, dashes and l's is a separator only
// up to a blank or a separator character: in "AION2 Lumi" the L is the name's own.
export function parseCharacterNameFromWindowTitle(title) {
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
