// The pages' modules for tests that check a helper directly rather than through a page. They
// are linked as the build links the page scripts (tools/embed/link_scripts.js).
//   loadModule('src/lib/formats.js')   the module's exports, evaluated in this process (for
//                                      modules that need no page)
//   moduleScript('src/details/timeline.js', '__timeline')
//                                      a script that publishes the module's exports as that page
//                                      global, for page.addScriptTag({ content })
'use strict';

const path = require('node:path');
const vm = require('node:vm');
const { link } = require('../../../tools/embed/link_scripts');

const WEB = path.resolve(__dirname, '..', '..', '..', 'web');
const loaded = new Map();

function loadModule(relative) {
  if (!loaded.has(relative)) loaded.set(relative, vm.runInThisContext(link(relative, WEB, { answer: true }), { filename: relative }));
  return loaded.get(relative);
}

function moduleScript(relative, globalName) {
  return `window[${JSON.stringify(globalName)}] = ${link(relative, WEB, { answer: true })};`;
}

module.exports = { loadModule, moduleScript, WEB };
