// The page scripts are bundled from the pages' modules by esbuild (tools/embed/bundle_scripts.js):
// each script is a classic, strict script whose modules run once, after what they import; the
// build settings reach the code exactly as written; whatever cannot be bundled stops the build
// with the file and line.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const vm = require('node:vm');
const { bundleTexts, readSettings, loadEsbuild, BundleError } = require('../../tools/embed/bundle_scripts');
const { loadModule, pageScripts, ENTRIES } = require('./support/modules');

const BUNDLER = path.resolve(__dirname, '..', '..', 'tools', 'embed', 'bundle_scripts.js');

// A source tree of the given files in a fresh temporary folder, removed after fn.
function withTree(files, fn) {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'kv-bundle-'));
  try {
    for (const [name, text] of Object.entries(files)) {
      fs.mkdirSync(path.dirname(path.join(root, name)), { recursive: true });
      fs.writeFileSync(path.join(root, name), text);
    }
    return fn(root);
  } finally {
    fs.rmSync(root, { recursive: true, force: true });
  }
}

test('a bundled script runs every module once, after its imports, with renamed and shared imports', () => {
  const files = {
    'js/entry.js': "import { twice, count as seen } from '../lib/a.js';\nimport { COUNT } from '../lib/b.js';\nlog.push('entry ' + twice(COUNT) + ' ' + seen());\n",
    'lib/a.js': "import { COUNT } from './b.js';\nlet calls = 0;\nlog.push('a');\nexport function twice(n) {\n  calls += 1;\n  return 2 * n;\n}\nconst count = () => calls;\nexport { count };\nexport const ALSO = COUNT;\n",
    'lib/b.js': "log.push('b');\nexport const COUNT = 21;\n",
  };
  withTree(files, (root) => {
    const log = [];
    const context = vm.createContext({ log });
    vm.runInContext(bundleTexts(root, ['js/entry.js'], {})['js/entry.js'], context);
    assert.deepEqual(log, ['b', 'a', 'entry 42 1']);
    // The modules' own names stay inside the script's function.
    assert.deepEqual(Object.keys(context), ['log']);
  });
});

test('the nine page scripts bundle into strict classic scripts, each in one function scope', () => {
  assert.deepEqual(
    ENTRIES.map((entry) => path.basename(entry)).sort(),
    ['battleTime.js', 'checkRelease.js', 'core.js', 'details.js', 'history.js', 'i18n.js', 'meter.js', 'shellBridge.js', 'skillIcons.js'],
  );
  for (const [pathname, text] of Object.entries(pageScripts({}))) {
    // Compiles as a classic script: no module statement is left.
    assert.doesNotThrow(() => new vm.Script(text, { filename: pathname }), pathname);
    assert.match(text, /^"use strict";\n\(\(\) => \{\n/, pathname);
    assert.match(text, /\n\}\)\(\);\n$/, pathname);
  }
});

test('build settings reach the scripts exactly as written', () => {
  const cases = [
    ['plain address', 'https://release.example.invalid'],
    ['quotes and backslashes', 'a "quoted" \\ \'name\''],
    ['line breaks and separators', 'one\ntwo\r\nthree\u2028four\u2029'],
    ['markup and template text', '</script><b>${window.x}</b>`'],
    ['Korean letters', '코르바네 미터'],
    ['surrounding blanks, which a text setting drops', '  padded  '],
  ];
  for (const [what, value] of cases) {
    const settings = { websiteName: value, webFontSheets: [value], support: { qrKinds: ['kofi'], kofiUrl: value } };
    const { buildConfig, buildText } = loadModule('src/lib/buildConfig.js', settings);
    assert.deepEqual(buildConfig(), settings, what);
    assert.equal(buildText('websiteName'), value.trim(), what);
    assert.equal(buildText('releaseServerOrigin'), '', what);
  }
  // The page scripts carry them in their own text.
  const origin = 'https://release.example.invalid';
  assert.ok(pageScripts({ releaseServerOrigin: origin })['/src/js/checkRelease.js'].includes(JSON.stringify(origin)));
});

test('what cannot be bundled is refused with its place', () => {
  const cases = [
    [{ 'e.js': "import { x } from './missing.js';\nx();\n" }, /e\.js:1:\d+: Could not resolve "\.\/missing\.js"/],
    [{ 'e.js': "import { nope } from './a.js';\nnope();\n", 'a.js': 'export const x = 1;\n' }, /e\.js:1:\d+: No matching export in "a\.js" for import "nope"/],
    [{ 'e.js': 'export function f() {\n  return (;\n}\n' }, /e\.js:2:\d+: Unexpected ";"/],
  ];
  for (const [files, message] of cases) {
    withTree(files, (root) => {
      assert.throws(() => bundleTexts(root, ['e.js'], {}), (err) => err instanceof BundleError && message.test(err.message), String(message));
    });
  }
});

test('settings that are no JSON object, and a missing esbuild, stop the build with what to do', () => {
  const cases = [
    ['settings.json', '{"releaseServerOrigin": "a\tb"}', /settings\.json are not readable JSON/],
    ['settings.json', '["an", "array"]', /settings\.json are not a JSON object/],
    ['settings.json', 'null', /settings\.json are not a JSON object/],
  ];
  for (const [name, text, message] of cases) {
    withTree({ [name]: text }, (root) => {
      assert.throws(() => readSettings(path.join(root, name)), (err) => err instanceof BundleError && message.test(err.message), text);
    });
  }
  withTree({ 'package.json': '{}' }, (root) => {
    assert.throws(() => loadEsbuild(root), (err) => err instanceof BundleError && err.message.endsWith(`run npm ci in ${root}`));
  });
});

test('the build step writes each script at its entry path, and says why it cannot', () => {
  const files = { 'src/js/one.js': "import { x } from '../lib/x.js';\nwindow.one = x;\n", 'src/lib/x.js': 'export const x = 1;\n', 'good.json': '{"a": ""}', 'bad.json': '[]' };
  withTree(files, (root) => {
    const out = path.join(root, 'out');
    const run = (...args) => spawnSync(process.execPath, [BUNDLER, ...args], { encoding: 'utf8' });
    const cases = [
      [[root, out, path.join(root, 'good.json'), 'src/js/one.js'], 0, /^$/],
      [[root, out, path.join(root, 'bad.json'), 'src/js/one.js'], 1, /^bundle_scripts: .*bad\.json are not a JSON object\n$/],
    ];
    for (const [args, status, stderr] of cases) {
      const result = run(...args);
      assert.equal(result.status, status, args.join(' '));
      assert.match(result.stderr, stderr, args.join(' '));
    }
    const window = {};
    vm.runInNewContext(fs.readFileSync(path.join(out, 'src', 'js', 'one.js'), 'utf8'), { window });
    assert.deepEqual(window, { one: 1 });
  });
});
