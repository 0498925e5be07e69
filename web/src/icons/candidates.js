// A skill's candidate pictures: the game's own icon on the asset host (through the lookup
// table or the naming rule), or a drawing. The asset host is a build setting: without it only
// the drawings are offered.
import { toText } from '../lib/text.js';
import { buildText } from '../lib/buildConfig.js';
import { callBridge } from '../lib/bridge.js';
import { iconNodes } from '../lib/icons.js';

const RESOURCE_PATH = '/static-aion2-gamedata/resources';
const GEM_COLORS = { 0: '#52b35c', 1: '#3d94d8', 2: '#e9a43a' };
const CLASS_BY_DIGITS = { 11: 'GL', 12: 'TE', 13: 'AS', 14: 'RA', 15: 'SO', 16: 'EL', 17: 'CL', 18: 'CH', 19: 'GT' };
const CLASS_BY_NAME = {
  Gladiator: 'GL',
  검성: 'GL',
  Templar: 'TE',
  수호성: 'TE',
  Assassin: 'AS',
  살성: 'AS',
  Ranger: 'RA',
  궁성: 'RA',
  Sorcerer: 'SO',
  마도성: 'SO',
  Spiritmaster: 'EL',
  Elementalist: 'EL',
  정령성: 'EL',
  Cleric: 'CL',
  치유성: 'CL',
  Chanter: 'CH',
  호법성: 'CH',
  Brawler: 'GT',
  Fighter: 'GT',
  권성: 'GT',
  拳星: 'GT',
};
// Stand-ins for the icon set's drawings when the icon set is missing from the page.
const FALLBACK_NODES = {
  Swords: [
    ['polyline', { points: '14.5 17.5 3 6 3 3 6 3 17.5 14.5' }],
    ['polyline', { points: '14.5 6.5 18 3 21 3 21 6 17.5 9.5' }],
  ],
  Wand: [
    ['path', { d: 'm3 21 9-9' }],
    ['path', { d: 'M15 4V2' }],
  ],
};

function escapeAttr(value) {
  return String(value).replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;');
}

// The icon set's drawing as an SVG data address in the given stroke colour.
function drawing(name, stroke) {
  const children = iconNodes(name) || FALLBACK_NODES[name];
  const inner = children.map(([tag, attrs]) => '<' + tag + Object.entries(attrs).map(([k, v]) => ' ' + k + '="' + escapeAttr(v) + '"').join('') + '/>').join('');
  const svg =
    '<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="none" stroke="' +
    stroke +
    '" stroke-width="2" stroke-linecap="round" stroke-linejoin="round">' +
    inner +
    '</svg>';
  return 'data:image/svg+xml;charset=utf-8,' + encodeURIComponent(svg);
}

let swordsUrl = null;
let wandUrl = null;
const swords = () => swordsUrl || (swordsUrl = drawing('Swords', '#c0c8d8'));
export const wand = () => wandUrl || (wandUrl = drawing('Wand', '#8890a4'));

// The asset host's origin from the build settings, or '' when unset or not a web origin.
function assetOrigin() {
  const text = buildText('skillIconOrigin');
  if (!text) return '';
  try {
    const url = new URL(text);
    return url.protocol === 'http:' || url.protocol === 'https:' ? url.origin : '';
  } catch (_) {
    return '';
  }
}

function iconBase() {
  const origin = assetOrigin();
  return origin ? origin + RESOURCE_PATH : '';
}

export function isServerAddress(address) {
  const base = iconBase();
  return !!base && typeof address === 'string' && address.startsWith(base + '/');
}

function normalizeCode(code) {
  const digits = toText(code).replace(/\D/g, '');
  if (!digits) return '';
  return digits.length >= 8 ? digits.slice(0, 8) : digits.padEnd(8, '0');
}

// {quality, icon} of a gem skill with an icon number above 0, else null.
function gemOf(digits) {
  if (!digits.startsWith('30')) return null;
  const quality = Number(digits[4]);
  const icon = Number(digits.slice(5, 7));
  return icon > 0 ? { quality, icon } : null;
}

let iconTable = null;
function lookupTable() {
  if (iconTable) return iconTable;
  const text = callBridge('readResource', '/data/skill_icons.json');
  if (typeof text !== 'string') return {};
  try {
    const parsed = JSON.parse(text);
    if (parsed && typeof parsed === 'object' && !Array.isArray(parsed)) iconTable = parsed;
  } catch (_) {
    /* tried again on the next call */
  }
  return iconTable || {};
}

function rawCandidates(skill, base) {
  const digits = normalizeCode(skill && skill.code);
  const gem = digits ? gemOf(digits) : null;
  if (gem) return [base + '/Icon_Item_Usable_Godstone_WP_r_' + gem.icon.toString(16).padStart(3, '0') + '.png'];
  if (!digits) return [swords()];
  const first = Number(digits.slice(0, 2));
  const basic = (first >= 11 && first <= 18 && digits.slice(2, 6) === '0000' && digits.slice(6, 8) !== '00') || digits.startsWith('1000') || digits.startsWith('1699');
  if (basic) return [swords()];
  const file = lookupTable()[digits.slice(0, 4)];
  if (typeof file === 'string' && file) return [base + '/' + file + '.png', wand()];
  const cls = CLASS_BY_DIGITS[digits.slice(0, 2)] || CLASS_BY_NAME[toText(skill && skill.job).trim()];
  if (!cls) return [wand()];
  return [base + '/ICON_' + cls + '_SKILL_' + String(Number(digits.slice(2, 4))).padStart(3, '0') + '.png', wand()];
}

export function getIconCandidates(skill) {
  const base = iconBase();
  const list = rawCandidates(skill, base);
  if (base) return list;
  // No asset host: only the drawings.
  const drawings = list.filter((address) => address.startsWith('data:'));
  return drawings.length ? drawings : [wand()];
}

export function getTheostoneNameColor(skill) {
  const digits = normalizeCode(skill && skill.code);
  const gem = digits ? gemOf(digits) : null;
  return gem && GEM_COLORS[gem.quality] ? GEM_COLORS[gem.quality] : '';
}
