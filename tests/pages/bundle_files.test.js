// The translation and game-data files of the page bundle: exact formats, every interface key
// in the English table, and no game data that this project does not have.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

const WEB = path.resolve(__dirname, '..', '..', 'web');
const LANGUAGES = ['en', 'de', 'es', 'fr', 'ja', 'ko', 'pt', 'ru', 'zh-Hant', 'zh-Hans'];
const DUNGEON_LANGUAGES = ['en', 'ko', 'zh-Hans', 'zh-Hant'];

function readJson(relative) {
  return JSON.parse(fs.readFileSync(path.join(WEB, relative), 'utf8'));
}

// "a.{b, c.{d}}" -> ["a.b", "a.c.d"]
function expandKeys(text) {
  const keys = [];
  let i = 0;
  function parseList(prefix, closing) {
    for (;;) {
      let word = '';
      while (i < text.length && !',{}'.includes(text[i])) word += text[i++];
      word = word.trim();
      if (text[i] === '{') {
        i += 1;
        parseList(prefix + word, '}');
        i += 1; // '}'
        while (text[i] === ' ') i += 1;
      } else if (word) {
        keys.push(prefix + word);
      }
      if (text[i] === ',') {
        i += 1;
        continue;
      }
      if (i >= text.length || text[i] === closing) return;
    }
  }
  parseList('', '}');
  return keys;
}

function requiredKeys() {
  const lines = fs.readFileSync(path.join(__dirname, 'data', 'ui_keys.txt'), 'utf8').split('\n');
  const groups = {};
  for (const line of lines) {
    if (!line.trim() || line.startsWith('#')) continue;
    const at = line.indexOf(':');
    const group = line.slice(0, at).trim();
    groups[group] = expandKeys(line.slice(at + 1)).map((key) => group + '.' + key);
  }
  return groups;
}

function leaves(node, prefix, out) {
  for (const [key, value] of Object.entries(node)) {
    const dotted = prefix ? prefix + '.' + key : key;
    if (value && typeof value === 'object' && !Array.isArray(value)) leaves(value, dotted, out);
    else out.set(dotted, value);
  }
  return out;
}

test('the English interface table holds exactly the listed keys, each a non-empty text', () => {
  const groups = requiredKeys();
  const english = leaves(readJson('i18n/ui/en.json'), '', new Map());
  const expected = Object.values(groups).flat();
  assert.equal(expected.length, 290);
  assert.deepEqual([...english.keys()].sort(), [...expected].sort());
  for (const [key, value] of english) {
    assert.equal(typeof value, 'string', key);
    assert.notEqual(value.trim(), '', key);
  }
});

test('English texts carry their placeholders', () => {
  const english = leaves(readJson('i18n/ui/en.json'), '', new Map());
  const cases = [
    ['details.title', ['name']],
    ['dungeon.difficulty.level', ['n']],
    ['history.fightCount', ['n']],
    ['history.previewDone', ['slice', 'sent', 'kept', 'seen', 'blinded', 'dir']],
    ['history.uploadDonePrivate', ['url']],
    ['history.uploadDonePublic', ['url']],
    ['meter.identifyingPlayer', ['id']],
    ['presence.fighting', ['boss']],
    ['presence.level', ['level']],
    ['settings.account.failed', ['error']],
    ['settings.account.signedIn', ['name']],
    ['settings.language.notInstalled', ['language']],
    ['settings.sendLogs.failed', ['error']],
    ['settings.sendLogs.sent', ['code']],
    ['skills.dot', ['name']],
    ['skills.fallback', ['code']],
    ['update.text', ['current', 'latest']],
  ];
  for (const [key, words] of cases) {
    const found = (english.get(key).match(/\{(\w+)\}/g) || []).map((w) => w.slice(1, -1)).sort();
    assert.deepEqual(found, [...words].sort(), key);
  }
});

test('English texts that the pages and the back end show verbatim', () => {
  const english = leaves(readJson('i18n/ui/en.json'), '', new Map());
  const cases = [
    ['skills.dot', '{name} - DOT'],
    ['skills.fallback', 'Skill {code}'],
    ['dungeon.difficulty.hard', 'Hard'],
    ['dungeon.difficulty.level', 'Level {n}'],
    ['settings.detailsMonitor.badge', 'Monitor'],
    ['settings.detailsMonitor.primary', 'primary'],
    ['meter.identifyingPlayer', '#{id}'],
    ['meter.dpsSuffix', '/s'],
    ['classes.ELEMENTALIST', 'Spiritmaster'],
    ['classes.FIGHTER', 'Brawler'],
    ['presence.level', 'Lv {level}'],
    ['presence.tierConquestHard', 'Conquest (Hard)'],
    ['connection.detecting', 'Detecting AION2 connection...'],
    ['history.empty', 'No boss fights recorded yet.'],
  ];
  for (const [key, text] of cases) assert.equal(english.get(key), text, key);
});

test('every table file exists in its format; game data ships empty', () => {
  const cases = [];
  for (const lang of LANGUAGES) {
    cases.push([`i18n/ui/${lang}.json`, 'object']);
    cases.push([`i18n/skills/${lang}.json`, 'empty object']);
    cases.push([`i18n/npcs/${lang}.json`, 'empty object']);
  }
  for (const lang of DUNGEON_LANGUAGES) cases.push([`i18n/dungeons/${lang}.json`, 'empty object']);
  cases.push(['data/skill_icons.json', 'empty object']);
  cases.push(['data/dot_skill_ids.json', 'empty array']);
  for (const [file, shape] of cases) {
    const value = readJson(file);
    if (shape === 'empty array') {
      assert.deepEqual(value, [], file);
      continue;
    }
    assert.ok(value && typeof value === 'object' && !Array.isArray(value), file);
    if (shape === 'empty object') assert.deepEqual(value, {}, file);
  }
  // No dungeon table for the languages the game has none for.
  for (const lang of LANGUAGES.filter((l) => !DUNGEON_LANGUAGES.includes(l))) {
    assert.equal(fs.existsSync(path.join(WEB, `i18n/dungeons/${lang}.json`)), false, lang);
  }
});

test('other languages hold no key the English table lacks', () => {
  const english = leaves(readJson('i18n/ui/en.json'), '', new Map());
  for (const lang of LANGUAGES.filter((l) => l !== 'en')) {
    for (const key of leaves(readJson(`i18n/ui/${lang}.json`), '', new Map()).keys()) {
      assert.ok(english.has(key), `${lang}: ${key}`);
    }
  }
});

test('the key-list reader expands nested braces', () => {
  assert.deepEqual(expandKeys('a, b.{c, d.{e, f}}, g'), ['a', 'b.c', 'b.d.e', 'b.d.f', 'g']);
});
