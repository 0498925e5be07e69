// Bundles the pages' ES modules into classic page scripts with esbuild: each entry module and
// everything it imports become one script whose code runs inside one function, so a script
// defines no global of its own (a module publishes one only by assigning to window).
//
//   node tools/embed/bundle_scripts.js SOURCE_ROOT OUT_DIR SETTINGS_FILE ENTRY...
//     ENTRY is a module path relative to SOURCE_ROOT ("src/js/core.js"); its script is
//     written to OUT_DIR under the same relative path. SETTINGS_FILE is a JSON object: the
//     build settings, which every script carries as the value of `__KV_BUILD_SETTINGS__`.
'use strict';

const fs = require('node:fs');
const path = require('node:path');

const PROJECT_ROOT = path.resolve(__dirname, '..', '..');

// The oldest web views the scripts run in: the WebKitGTK and the chromium of Debian 12.
const TARGETS = ['chrome110', 'safari16'];

class BundleError extends Error {}

// esbuild as `npm ci` installs it from package.json into the project's own node_modules (and
// never one found further up); the build needs nothing else from npm.
function loadEsbuild(projectRoot = PROJECT_ROOT) {
  const modules = path.join(projectRoot, 'node_modules');
  if (!fs.existsSync(path.join(modules, 'esbuild', 'package.json'))) {
    throw new BundleError(`esbuild is not installed in ${modules}: run npm ci in ${projectRoot}`);
  }
  return require(path.join(modules, 'esbuild'));
}

// The settings file's object; anything else stops the build.
function readSettings(file) {
  let value;
  try {
    value = JSON.parse(fs.readFileSync(file, 'utf8'));
  } catch (err) {
    throw new BundleError(`the build settings ${file} are not readable JSON: ${err.message}`);
  }
  if (!value || typeof value !== 'object' || Array.isArray(value)) {
    throw new BundleError(`the build settings ${file} are not a JSON object`);
  }
  return value;
}

// esbuild's options for page scripts. The settings reach the code as a JSON literal, so any
// text arrives exactly as it was written, quotes and line breaks included.
function scriptOptions(root, settings) {
  return {
    absWorkingDir: path.resolve(root),
    bundle: true,
    format: 'iife',
    target: TARGETS,
    // Readable scripts: a page error names a line one can read.
    minify: false,
    charset: 'utf8',
    // Modules are strict; the script they become stays so.
    banner: { js: '"use strict";' },
    define: { __KV_BUILD_SETTINGS__: JSON.stringify(settings) },
    logLevel: 'silent',
  };
}

function describeFailure(err) {
  const messages = (err && err.errors) || [];
  if (messages.length === 0) return String(err && err.message);
  return messages
    .map((m) => (m.location ? `${m.location.file}:${m.location.line}:${m.location.column}: ` : '') + m.text)
    .join('\n');
}

// The scripts of the entries as {entry: text}, written nowhere.
function bundleTexts(root, entries, settings, esbuild = loadEsbuild()) {
  const absolute = path.resolve(root);
  // Nothing is written there: it only gives each output its entry's relative path.
  const outdir = path.join(absolute, 'bundled');
  let result;
  try {
    result = esbuild.buildSync({
      ...scriptOptions(absolute, settings),
      entryPoints: entries,
      outbase: absolute,
      outdir,
      write: false,
    });
  } catch (err) {
    throw new BundleError(describeFailure(err));
  }
  const texts = {};
  for (const file of result.outputFiles) texts[path.relative(outdir, file.path).split(path.sep).join('/')] = file.text;
  return texts;
}

// Writes every entry's script under outDir. Each file is written every time: the build runs
// this only when a module or the settings changed, and what depends on the scripts goes by
// their times.
function bundleScripts(root, outDir, entries, settings, esbuild = loadEsbuild()) {
  const texts = bundleTexts(root, entries, settings, esbuild);
  for (const entry of entries) {
    const file = path.join(outDir, entry);
    fs.mkdirSync(path.dirname(file), { recursive: true });
    fs.writeFileSync(file, texts[entry]);
  }
}

function main(argv) {
  const [root, outDir, settingsFile, ...entries] = argv;
  if (!root || !outDir || !settingsFile || entries.length === 0) {
    process.stderr.write('usage: node bundle_scripts.js SOURCE_ROOT OUT_DIR SETTINGS_FILE ENTRY...\n');
    return 2;
  }
  try {
    bundleScripts(root, outDir, entries, readSettings(settingsFile));
  } catch (err) {
    if (!(err instanceof BundleError)) throw err;
    process.stderr.write(`bundle_scripts: ${err.message}\n`);
    return 1;
  }
  return 0;
}

if (require.main === module) process.exitCode = main(process.argv.slice(2));

module.exports = { bundleTexts, bundleScripts, scriptOptions, readSettings, loadEsbuild, BundleError };
