// Number and time formats of the pages. Figures use the "en-US" number format and the
// abbreviations k, m, b and t.

const EN_US = new Intl.NumberFormat('en-US');
const UNITS = [
  [1e12, 't'],
  [1e9, 'b'],
  [1e6, 'm'],
  [1e3, 'k'],
];
const DAY_PERIODS = { ko: ['오전', '오후'], 'zh-Hans': ['上午', '下午'], 'zh-Hant': ['上午', '下午'] };

function isNumber(value) {
  return typeof value === 'number' && !Number.isNaN(value);
}

const two = (n) => String(n).padStart(2, '0');

export function formatPlain(n) {
  return EN_US.format(n);
}

// The meter's figures: 1500 -> "1.5k", 12 345 678 -> "12.35m", 950 -> "950".
export function formatAbbreviatedNumber(n) {
  if (!isNumber(n)) return '-';
  const size = Math.abs(n);
  for (const [unit, suffix] of UNITS) {
    if (size >= unit) return (n / unit).toFixed(2).replace(/0+$/, '').replace(/\.$/, '') + suffix;
  }
  return formatPlain(n);
}

// Rounded to thousands: 1 012 326 -> "1,012k", 500 -> "1k", 499 -> "499".
export function formatDpsThousands(n, round) {
  if (!isNumber(n)) return '-';
  if (!round) return formatPlain(Math.round(n));
  const k = Math.round(n / 1000);
  return k > 0 ? formatPlain(k) + 'k' : formatPlain(Math.round(n));
}

// In the user's own number format: 889 100 -> "889k".
export function formatCombatPower(cp) {
  const n = Number(cp);
  if (!Number.isFinite(n) || n <= 0) return '';
  const k = Math.round(n / 1000);
  return k > 0 ? k.toLocaleString() + 'k' : n.toLocaleString();
}

// The details view's damage: always two decimals above a thousand. 17 900 -> "17.90k",
// 5 000 -> "5.00k", 1 234 567 -> "1.23m", 950 -> "950".
export function formatCompactDamage(n) {
  if (!isNumber(n)) return '-';
  const size = Math.abs(n);
  if (size >= 1e6) return (n / 1e6).toFixed(2) + 'm';
  if (size >= 1e3) return (n / 1e3).toFixed(2) + 'k';
  return String(Math.round(n));
}

// The details view's counts: the rounded number below a thousand, else grouped (12,345).
export function formatCount(n, grouping = EN_US) {
  if (!isNumber(n)) return '-';
  return Math.abs(n) < 1000 ? String(Math.round(n)) : grouping.format(n);
}

// One decimal and "%".
export function formatPercent(n) {
  return isNumber(n) ? n.toFixed(1) + '%' : '-';
}

// The history list's damage: 1 234 567 -> "1.23m", 17 940 -> "17.9k", 950 -> "950".
export function formatHistoryDamage(value) {
  const n = Number(value) || 0;
  if (n >= 1000000) return (n / 1000000).toFixed(2) + 'm';
  if (n >= 1000) return (n / 1000).toFixed(1) + 'k';
  return String(Math.round(n));
}

// A fight's length as two-digit minutes and seconds; "00:00" for 0, negative or no value.
export function formatBattleTime(ms) {
  const seconds = Math.floor(Number(ms) / 1000);
  if (!Number.isFinite(seconds) || seconds <= 0) return '00:00';
  return two(Math.floor(seconds / 60)) + ':' + two(seconds % 60);
}

// "2026-01-02 15:07" in local time; "-" for an invalid time.
export function formatDateTime(ms) {
  const time = Number(ms);
  const date = new Date(time);
  if (!Number.isFinite(time) || Number.isNaN(date.getTime())) return '-';
  return date.getFullYear() + '-' + two(date.getMonth() + 1) + '-' + two(date.getDate()) + ' ' + two(date.getHours()) + ':' + two(date.getMinutes());
}

// "2025-01-02 @ 3:07 PM"; Korean and Chinese put the day period before the time.
export function formatFightDate(ms, lang) {
  const d = new Date(ms);
  const date = d.getFullYear() + '-' + two(d.getMonth() + 1) + '-' + two(d.getDate());
  const hours = d.getHours();
  const afternoon = hours >= 12;
  const time = (hours % 12 === 0 ? 12 : hours % 12) + ':' + two(d.getMinutes());
  const periods = DAY_PERIODS[lang];
  if (periods) return date + ' @ ' + periods[afternoon ? 1 : 0] + ' ' + time;
  return date + ' @ ' + time + ' ' + (afternoon ? 'PM' : 'AM');
}

// "KORVANE_DPS_20260101_093005.png", in local time.
export function screenshotFileName(date) {
  const d = date || new Date();
  const day = d.getFullYear() + two(d.getMonth() + 1) + two(d.getDate());
  const time = two(d.getHours()) + two(d.getMinutes()) + two(d.getSeconds());
  return 'KORVANE_DPS_' + day + '_' + time + '.png';
}
