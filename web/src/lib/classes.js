// The game's classes as the pages show them: a colour and an icon per class name.
import { toText } from './text.js';

// Keyed by the game's Korean class names and by the English names.
const CLASS_COLORS = {
  정령성: '#E06BFF',
  Spiritmaster: '#E06BFF',
  궁성: '#41D98A',
  Ranger: '#41D98A',
  살성: '#7BE35A',
  Assassin: '#7BE35A',
  수호성: '#5F8CFF',
  Templar: '#5F8CFF',
  마도성: '#9A6BFF',
  Sorcerer: '#9A6BFF',
  호법성: '#FF9A3D',
  Chanter: '#FF9A3D',
  치유성: '#F2C15A',
  Cleric: '#F2C15A',
  검성: '#4FD1C5',
  Gladiator: '#4FD1C5',
  권성: '#E85D5D',
  Brawler: '#E85D5D',
  Fighter: '#E85D5D',
};

// The Korean class names and their translation keys; these nine also have icons.
export const CLASS_KEYS = {
  검성: 'GLADIATOR',
  수호성: 'TEMPLAR',
  궁성: 'RANGER',
  살성: 'ASSASSIN',
  마도성: 'SORCERER',
  치유성: 'CLERIC',
  정령성: 'ELEMENTALIST',
  호법성: 'CHANTER',
  권성: 'FIGHTER',
};

// The class's colour, or "" for a name outside the table.
export function classColor(job) {
  return CLASS_COLORS[toText(job)] || '';
}

// Whether a row's class names an icon: not empty and not "Unknown".
export function hasClassIcon(job) {
  return typeof job === 'string' && job !== '' && job !== 'Unknown';
}

// The class icon "./assets/<class name>.png", the name percent-encoded.
export function classIconUrl(job) {
  return './assets/' + encodeURIComponent(toText(job)) + '.png';
}
