// A fake of the shell's page-side interface, for page tests.
//
// The real shell publishes one global, `window.korvaneShell`, before any page script runs:
//   invoke(name, args) -> Promise of the reply value; rejects with the error text (a string)
//   listen(name, handler) -> Promise of unlisten(); handler(payload) gets each event's payload
//   openUrl(url)           asks the opener to open an address with the system's handler
//   label                  the label of the page's own window
// The fake has exactly that shape, and a control object `window.__fakeShell` beside it.
//
// Node side (what tests use):
//   const shell = await FakeShell.install(page, {
//     label: 'main',              // window label the page reads
//     view: 'history',            // optional: injected as `window.__KV_VIEW__`, as the back end does
//     replies: { name: value },   // scripted reply values, per command
//     rejections: { name: 'text' },  // scripted rejections, per command
//     handlers: { name: fn },     // replies computed in the page: fn(args, name) -> value or Promise;
//                                 // fn is sent as source text, so it cannot use test variables
//     hold: ['name'],             // calls of these commands stay pending until released
//   });
//   Before page.goto; shell.initScripts holds what it added to the page. After it:
//   await shell.calls()           -> [{ name, args }] in call order (args as JSON values)
//   await shell.calls('name')     -> the calls of one command
//   await shell.names()           -> the command names in call order
//   await shell.reply(name, value) / shell.reject(name, text) / shell.handle(name, fn) / shell.hold(name)
//   await shell.release(name, value)       resolves the oldest held call of name
//   await shell.releaseWithError(name, text)  rejects it
//   await shell.emit(name, payload) -> the number of handlers it reached
//   await shell.listenerCount(name)
//   await shell.waitForCalls(name, count)  waits until name was invoked count times
//   await shell.opened()          -> the addresses handed to openUrl
//   await shell.clearCalls()
// Commands that nothing scripts reply null.

'use strict';

const { waitFor } = require('./page_wait');

function pageSide(config) {
  const rules = new Map();
  const calls = [];
  const held = [];
  const listeners = new Map();
  const opened = [];

  const clone = (value) => (value === undefined ? null : JSON.parse(JSON.stringify(value)));
  const makeFn = (source) => (0, eval)('(' + source + ')');

  function setRule(name, rule) {
    rules.set(name, rule);
  }

  for (const [name, value] of Object.entries(config.replies || {})) setRule(name, { type: 'value', value });
  for (const [name, text] of Object.entries(config.rejections || {})) setRule(name, { type: 'reject', text });
  for (const [name, source] of Object.entries(config.handlers || {})) setRule(name, { type: 'fn', fn: makeFn(source) });
  for (const name of config.hold || []) setRule(name, { type: 'hold' });

  function invoke(name, args) {
    const recorded = { name: String(name), args: clone(args === undefined ? null : args) };
    calls.push(recorded);
    const rule = rules.get(recorded.name);
    if (!rule) return Promise.resolve(null);
    if (rule.type === 'value') return Promise.resolve(clone(rule.value));
    if (rule.type === 'reject') return Promise.reject(String(rule.text));
    if (rule.type === 'hold') {
      return new Promise((resolve, reject) => held.push({ name: recorded.name, resolve, reject }));
    }
    return new Promise((resolve, reject) => {
      try {
        Promise.resolve(rule.fn(clone(recorded.args), recorded.name)).then(
          (value) => resolve(clone(value)),
          (err) => reject(String(err)),
        );
      } catch (err) {
        reject(String(err));
      }
    });
  }

  function listen(name, handler) {
    const key = String(name);
    if (!listeners.has(key)) listeners.set(key, []);
    listeners.get(key).push(handler);
    return Promise.resolve(() => {
      const list = listeners.get(key) || [];
      const at = list.indexOf(handler);
      if (at >= 0) list.splice(at, 1);
    });
  }

  function takeHeld(name) {
    const at = held.findIndex((entry) => entry.name === name);
    if (at < 0) throw new Error('no held call of ' + name);
    return held.splice(at, 1)[0];
  }

  window.korvaneShell = {
    invoke,
    listen,
    openUrl(url) {
      opened.push(String(url));
      return Promise.resolve();
    },
    label: config.label,
  };

  window.__fakeShell = {
    calls: () => calls.map((c) => ({ name: c.name, args: c.args })),
    clearCalls: () => {
      calls.length = 0;
    },
    reply: (name, value) => setRule(name, { type: 'value', value }),
    reject: (name, text) => setRule(name, { type: 'reject', text }),
    handle: (name, source) => setRule(name, { type: 'fn', fn: makeFn(source) }),
    hold: (name) => setRule(name, { type: 'hold' }),
    release: (name, value) => takeHeld(name).resolve(clone(value)),
    releaseWithError: (name, text) => takeHeld(name).reject(String(text)),
    heldCount: (name) => held.filter((entry) => entry.name === name).length,
    emit(name, payload) {
      const list = (listeners.get(String(name)) || []).slice();
      for (const handler of list) handler(clone(payload));
      return list.length;
    },
    listenerCount: (name) => (listeners.get(String(name)) || []).length,
    opened: () => opened.slice(),
  };
}

class FakeShell {
  constructor(page) {
    this.page = page;
    // The page's init scripts of this shell (disposables), for a harness that reuses the page.
    this.initScripts = [];
  }

  static async install(page, options = {}) {
    const config = {
      label: options.label === undefined ? 'main' : options.label,
      replies: options.replies || {},
      rejections: options.rejections || {},
      handlers: Object.fromEntries(Object.entries(options.handlers || {}).map(([name, fn]) => [name, fn.toString()])),
      hold: options.hold || [],
    };
    const shell = new FakeShell(page);
    shell.initScripts.push(await page.addInitScript(`(${pageSide.toString()})(${JSON.stringify(config)});`));
    if (options.view !== undefined) {
      shell.initScripts.push(await page.addInitScript(`window.__KV_VIEW__ = ${JSON.stringify(String(options.view))};`));
    }
    return shell;
  }

  calls(name) {
    return this.page.evaluate((n) => window.__fakeShell.calls().filter((c) => n === undefined || c.name === n), name);
  }

  async names() {
    return (await this.calls()).map((c) => c.name);
  }

  clearCalls() {
    return this.page.evaluate(() => window.__fakeShell.clearCalls());
  }

  reply(name, value) {
    return this.page.evaluate(([n, v]) => window.__fakeShell.reply(n, v), [name, value]);
  }

  reject(name, text) {
    return this.page.evaluate(([n, t]) => window.__fakeShell.reject(n, t), [name, text]);
  }

  handle(name, fn) {
    return this.page.evaluate(([n, s]) => window.__fakeShell.handle(n, s), [name, fn.toString()]);
  }

  hold(name) {
    return this.page.evaluate((n) => window.__fakeShell.hold(n), name);
  }

  release(name, value) {
    return this.page.evaluate(([n, v]) => window.__fakeShell.release(n, v), [name, value]);
  }

  releaseWithError(name, text) {
    return this.page.evaluate(([n, t]) => window.__fakeShell.releaseWithError(n, t), [name, text]);
  }

  emit(name, payload) {
    return this.page.evaluate(([n, p]) => window.__fakeShell.emit(n, p), [name, payload === undefined ? null : payload]);
  }

  listenerCount(name) {
    return this.page.evaluate((n) => window.__fakeShell.listenerCount(n), name);
  }

  waitForCalls(name, count = 1) {
    return waitFor(this.page, ([n, c]) => window.__fakeShell.calls().filter((call) => call.name === n).length >= c, [name, count]);
  }

  waitForHeld(name, count = 1) {
    return waitFor(this.page, ([n, c]) => window.__fakeShell.heldCount(n) >= c, [name, count]);
  }

  opened() {
    return this.page.evaluate(() => window.__fakeShell.opened());
  }
}

module.exports = { FakeShell };
