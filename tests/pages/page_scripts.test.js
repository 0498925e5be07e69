// The page scripts are linked from the pages' modules by tools/embed/link_scripts.js: each
// module runs once, after what it imports, and whatever the linker cannot link faithfully stops
// the build with the file and line.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const vm = require('node:vm');
const { link, LinkError } = require('../../tools/embed/link_scripts');
const { WEB } = require('./support/modules');

// A source tree of the given files in a fresh temporary folder.
function tree(files) {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'kv-link-'));
  for (const [name, text] of Object.entries(files)) {
    fs.mkdirSync(path.dirname(path.join(root, name)), { recursive: true });
    fs.writeFileSync(path.join(root, name), text);
  }
  return root;
}

test('a linked script runs every module once, after its imports, with renamed and shared imports', () => {
  const root = tree({
    'js/entry.js': "import { twice, count as seen } from '../lib/a.js';\nimport { COUNT } from '../lib/b.js';\nlog.push('entry ' + twice(COUNT) + ' ' + seen());\n",
    'lib/a.js': "import { COUNT } from './b.js';\nlet calls = 0;\nlog.push('a');\nexport function twice(n) {\n  calls += 1;\n  return 2 * n;\n}\nconst count = () => calls;\nexport { count };\nexport const ALSO = COUNT;\n",
    'lib/b.js': "log.push('b');\nexport const COUNT = 21;\n",
  });
  try {
    const log = [];
    vm.runInNewContext(link('js/entry.js', root), { log });
    assert.deepEqual(log, ['b', 'a', 'entry 42 1']);
    // As an expression the script answers the entry's exports.
    assert.deepEqual(Object.keys(vm.runInNewContext(link('lib/a.js', root, { answer: true }), { log: [] })), ['twice', 'count', 'ALSO']);
  } finally {
    fs.rmSync(root, { recursive: true, force: true });
  }
});

test('what the linker cannot link faithfully is refused with its place', () => {
  const cases = [
    [{ 'e.js': "import { x } from './a.js';\n", 'a.js': "import { y } from './e.js';\nexport const x = 1;\n" }, /import cycle: e\.js -> a\.js -> e\.js/],
    [{ 'e.js': "import { nope } from './a.js';\n", 'a.js': 'export const x = 1;\n' }, /e\.js:1: a\.js does not export "nope"/],
    [{ 'e.js': "import { x } from './missing.js';\n" }, /e\.js:1: no module missing\.js/],
    [{ 'e.js': "import x from './a.js';\n", 'a.js': 'export const x = 1;\n' }, /e\.js:1: unsupported import/],
    [{ 'e.js': "import { x } from 'a';\n" }, /imports name a relative "\.js" path/],
    [{ 'e.js': "import { x } from '../../outside.js';\n" }, /lies outside/],
    [{ 'e.js': 'export let x = 1;\n' }, /e\.js:1: unsupported export/],
    [{ 'e.js': 'export default 1;\n' }, /e\.js:1: unsupported export/],
    [{ 'e.js': 'export const { a, b } = {};\n' }, /e\.js:1: unsupported export/],
    [{ 'e.js': 'export const x = 1;\nexport { x };\n' }, /"x" is exported twice/],
    [{ 'e.js': "import { x } from './a.js'\n", 'a.js': 'export const x = 1;\n' }, /does not end with ";"/],
    [{ 'e.js': 'export function f() {\n  return (;\n}\n' }, /e\.js: the linked script does not compile/],
  ];
  for (const [files, message] of cases) {
    const root = tree(files);
    try {
      assert.throws(() => link('e.js', root), (err) => err instanceof LinkError && message.test(err.message), String(message));
    } finally {
      fs.rmSync(root, { recursive: true, force: true });
    }
  }
});

test('the nine page scripts link, each into one function scope', () => {
  const scripts = fs.readdirSync(path.join(WEB, 'src', 'js')).sort();
  assert.deepEqual(scripts, ['battleTime.js', 'checkRelease.js', 'core.js', 'details.js', 'history.js', 'i18n.js', 'meter.js', 'shellBridge.js', 'skillIcons.js']);
  for (const name of scripts) {
    const text = link('src/js/' + name, WEB);
    // Only assignments to window reach the page: the script's own names stay in its function.
    assert.match(text, /^\/\/ src\/js\/[A-Za-z0-9]+\.js and the modules it imports/, name);
    assert.match(text.split('\n')[1], /^\(\(\) => \{$/, name);
  }
});
