// Links the pages' ES modules into classic scripts: an entry module and every module it
// imports, each evaluated once in dependency order, inside one function scope, so that the
// script defines no global of its own (a module publishes one only by assigning to window).
//
//   node tools/embed/link_scripts.js SOURCE_ROOT OUT_DIR ENTRY...
//     ENTRY is a module path relative to SOURCE_ROOT ("src/js/core.js"); its script is
//     written to OUT_DIR under the same relative path.
//
// The modules keep to the forms below, each written at the start of a line; any other line
// that starts with `import` or `export` is refused, as are import cycles and imports of names
// a module does not export, so that a linked script never means something else than the
// modules do:
//   import { a, b as c } from './relative/path.js';   (one or more lines)
//   import './relative/path.js';
//   export function f / export async function f / export class C / export const x = ... (one name)
//   export { a, b as c };                              (one or more lines)
// `export let` and `export var` are refused: an importer holds the value it was handed.
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');

class LinkError extends Error {}

const IMPORT_NAMES = /^import\s*\{([^}]*)\}\s*from\s*'([^']+)';$/;
const IMPORT_BARE = /^import\s*'([^']+)';$/;
const EXPORT_LIST = /^export\s*\{([^}]*)\};$/;
const EXPORT_DECLARATION = /^export\s+((?:async\s+)?function\*?|class|const)\s+([A-Za-z_$][\w$]*)/;
const IDENTIFIER = /^[A-Za-z_$][\w$]*$/;

// "a, b as c" -> [{ name: 'a', local: 'a' }, { name: 'b', local: 'c' }]; name is the exported one.
function nameList(text, where) {
  const out = [];
  for (const part of text.split(',')) {
    const item = part.trim();
    if (item === '') continue;
    const words = item.split(/\s+/);
    if (words.length === 1 && IDENTIFIER.test(words[0])) out.push({ outer: words[0], inner: words[0] });
    else if (words.length === 3 && words[1] === 'as' && IDENTIFIER.test(words[0]) && IDENTIFIER.test(words[2])) out.push({ outer: words[0], inner: words[2] });
    else throw new LinkError(`${where}: cannot read the name "${item}"`);
  }
  return out;
}

// The statement that starts at lines[at]: its lines joined, and the index after its last line.
function statementAt(lines, at, where) {
  let text = '';
  for (let i = at; i < lines.length; i += 1) {
    text += (text ? ' ' : '') + lines[i].trim();
    if (text.endsWith(';')) return { text: text.replace(/\s+/g, ' '), end: i + 1 };
    if (i - at > 200) break;
  }
  throw new LinkError(`${where}: the statement does not end with ";"`);
}

// Reads one module: its imports, its exports and its body with the module statements taken out
// (import lines become the bindings of the imported names, so line numbers stay as they were).
function parseModule(file, root) {
  const relative = path.relative(root, file).split(path.sep).join('/');
  const source = fs.readFileSync(file, 'utf8');
  const lines = source.split('\n');
  const imports = [];
  const exports = [];
  const body = [];
  for (let at = 0; at < lines.length; ) {
    const line = lines[at];
    const where = `${relative}:${at + 1}`;
    if (/^import\b/.test(line)) {
      const { text, end } = statementAt(lines, at, where);
      const named = IMPORT_NAMES.exec(text);
      const bare = named ? null : IMPORT_BARE.exec(text);
      if (!named && !bare) throw new LinkError(`${where}: unsupported import: ${text}`);
      const specifier = named ? named[2] : bare[1];
      if (!/^\.\.?\//.test(specifier) || !specifier.endsWith('.js')) {
        throw new LinkError(`${where}: imports name a relative ".js" path, not "${specifier}"`);
      }
      const target = path.resolve(path.dirname(file), specifier);
      if (path.relative(root, target).startsWith('..')) throw new LinkError(`${where}: "${specifier}" lies outside ${root}`);
      const names = named ? nameList(named[1], where) : [];
      imports.push({ target, names, where, line: body.length });
      body.push('');
      for (let i = at + 1; i < end; i += 1) body.push('');
      at = end;
      continue;
    }
    if (/^export\b/.test(line)) {
      const declaration = EXPORT_DECLARATION.exec(line);
      if (declaration) {
        exports.push({ outer: declaration[2], inner: declaration[2], where });
        body.push(line.replace(/^export\s+/, ''));
        at += 1;
        continue;
      }
      const { text, end } = statementAt(lines, at, where);
      const list = EXPORT_LIST.exec(text);
      if (!list) throw new LinkError(`${where}: unsupported export: ${text}`);
      for (const { outer, inner } of nameList(list[1], where)) exports.push({ outer: inner, inner: outer, where });
      for (let i = at; i < end; i += 1) body.push('');
      at = end;
      continue;
    }
    body.push(line);
    at += 1;
  }
  const seen = new Set();
  for (const entry of exports) {
    if (seen.has(entry.outer)) throw new LinkError(`${entry.where}: "${entry.outer}" is exported twice`);
    seen.add(entry.outer);
  }
  return { file, relative, imports, exports, body };
}

function moduleVariable(relative) {
  return '$module_' + relative.replace(/\.js$/, '').replace(/[^A-Za-z0-9]/g, '_');
}

// The modules an entry needs, each after every module it imports.
function collect(entry, root) {
  const modules = new Map();
  const order = [];
  const visiting = [];
  function visit(file, from) {
    if (modules.has(file)) return modules.get(file);
    if (visiting.includes(file)) {
      const cycle = visiting.slice(visiting.indexOf(file)).concat(file);
      throw new LinkError('import cycle: ' + cycle.map((f) => path.relative(root, f)).join(' -> '));
    }
    if (!fs.existsSync(file)) throw new LinkError(`${from}: no module ${path.relative(root, file)}`);
    visiting.push(file);
    const parsed = parseModule(file, root);
    for (const item of parsed.imports) {
      const target = visit(item.target, item.where);
      const offered = new Set(target.exports.map((e) => e.outer));
      for (const { outer } of item.names) {
        if (!offered.has(outer)) throw new LinkError(`${item.where}: ${target.relative} does not export "${outer}"`);
      }
    }
    visiting.pop();
    modules.set(file, parsed);
    order.push(parsed);
    return parsed;
  }
  visit(path.resolve(root, entry), 'entry');
  return order;
}

function moduleText(parsed, modules) {
  const body = parsed.body.slice();
  for (const item of parsed.imports) {
    if (item.names.length === 0) continue;
    const source = modules.get(item.target);
    const names = item.names.map(({ outer, inner }) => (outer === inner ? outer : outer + ': ' + inner));
    body[item.line] = 'const { ' + names.join(', ') + ' } = ' + moduleVariable(source.relative) + ';';
  }
  while (body.length > 0 && body[body.length - 1] === '') body.pop();
  const exported = parsed.exports.map(({ outer, inner }) => (outer === inner ? outer : outer + ': ' + inner));
  return (
    `// ---- ${parsed.relative}\n` +
    `const ${moduleVariable(parsed.relative)} = (() => {\n` +
    body.join('\n') +
    `\nreturn { ${exported.join(', ')} };\n` +
    `})();\n`
  );
}

// The linked script of one entry. With `answer` the script is an expression whose value is the
// entry's exports (the page tests load single modules this way); otherwise a statement.
function link(entry, root, options = {}) {
  const order = collect(entry, root);
  const modules = new Map(order.map((m) => [m.file, m]));
  const last = order[order.length - 1];
  const parts = order.map((m) => moduleText(m, modules));
  const text = options.answer
    ? `(() => {\n'use strict';\n${parts.join('')}return ${moduleVariable(last.relative)};\n})()`
    : `// ${last.relative} and the modules it imports, linked by tools/embed/link_scripts.js.\n(() => {\n'use strict';\n${parts.join('')}})();\n`;
  // Compiled here, not run: a syntax error stops the build instead of a page.
  try {
    new vm.Script(text, { filename: last.relative });
  } catch (err) {
    throw new LinkError(`${last.relative}: the linked script does not compile: ${err.message}`);
  }
  return text;
}

// Written every time: the build runs this only when a module changed, and what depends on the
// scripts goes by their times.
function write(file, text) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, text);
}

function main(argv) {
  const [root, outDir, ...entries] = argv;
  if (!root || !outDir || entries.length === 0) {
    process.stderr.write('usage: node link_scripts.js SOURCE_ROOT OUT_DIR ENTRY...\n');
    return 2;
  }
  try {
    for (const entry of entries) write(path.join(outDir, entry), link(entry, path.resolve(root)));
  } catch (err) {
    if (!(err instanceof LinkError)) throw err;
    process.stderr.write(`link_scripts: ${err.message}\n`);
    return 1;
  }
  return 0;
}

if (require.main === module) process.exitCode = main(process.argv.slice(2));

module.exports = { link, LinkError };
