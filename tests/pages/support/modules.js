// The pages' modules and scripts as esbuild bundles them with the build's own options
// (tools/embed/bundle_scripts.js), for tests:
//   loadModule('src/lib/formats.js'[, settings])
//                         the module's exports, evaluated in this process (for modules that
//                         need no page); settings are the build settings it is bundled with
//   moduleScript('src/details/timeline.js', '__timeline')
//                         a script that publishes the module's exports as that page global,
//                         for page.addScriptTag({ content })
//   pageScripts(settings) the page scripts bundled with these build settings, by request path
//                         ({ '/src/js/core.js': text, ... }): what a build with them serves
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');
const { bundleTexts, scriptOptions, loadEsbuild } = require('../../../tools/embed/bundle_scripts');

const WEB = path.resolve(__dirname, '..', '..', '..', 'web');
const ENTRIES = fs
  .readdirSync(path.join(WEB, 'src', 'js'))
  .filter((name) => name.endsWith('.js'))
  .map((name) => 'src/js/' + name);

// One module and what it imports as an expression whose value is the module's exports.
function moduleExpression(relative, settings) {
  const [output] = loadEsbuild().buildSync({
    ...scriptOptions(WEB, settings),
    entryPoints: [relative],
    format: 'cjs',
    write: false,
  }).outputFiles;
  return `((module) => {\n${output.text}\nreturn module.exports;\n})({ exports: {} })`;
}

const loaded = new Map();

function loadModule(relative, settings = {}) {
  const key = relative + '\n' + JSON.stringify(settings);
  if (!loaded.has(key)) loaded.set(key, vm.runInThisContext(moduleExpression(relative, settings), { filename: relative }));
  return loaded.get(key);
}

function moduleScript(relative, globalName) {
  return `window[${JSON.stringify(globalName)}] = ${moduleExpression(relative, {})};`;
}

const bundled = new Map();

function pageScripts(settings) {
  const key = JSON.stringify(settings);
  if (!bundled.has(key)) {
    const texts = bundleTexts(WEB, ENTRIES, settings);
    bundled.set(key, Object.fromEntries(ENTRIES.map((entry) => ['/' + entry, texts[entry]])));
  }
  return bundled.get(key);
}

module.exports = { loadModule, moduleScript, pageScripts, ENTRIES, WEB };
