// Page-test harness: serves the page bundle, drives Debian's chromium headless through
// playwright-core, and opens the page over the fake shell (fake_shell.js).
//
// A process starts one server and one browser for all its tests. A test's page is a kept tab
// of a browser context that serves no other page meanwhile. After a page, whatever it added
// (init scripts, routes, fixtures, listeners, playwright's clock, viewport and media
// emulation) is taken off and the origin's storage is wiped; the next page's first document
// starts with its local and session storage cleared. So every page starts as in a fresh
// context, and a kept tab loads a page for a fraction of what a new tab or context costs (no
// new renderer, window or target). A context whose test failed is closed, not kept. The
// bundle's scripts come from chromium's cache (caching_proxy.js). Tests wait and click
// through page_wait.js and page_click.js, which look at the page in the page itself:
// playwright's own page scripts, which its waits and clicks bring into each page, cost about
// a quarter of a page's start apiece. run.js loads every test file into one process and runs
// several tests at a time.
//
// Environment:
//   KV_KVTOOL     the kvtool program whose `pages serve` answers the bundle
//                 (default build/release/tools/kvtool/kvtool)
//   KV_PAGES_URL  use this base address instead of starting kvtool, e.g. while working on
//                 the pages: `cd web && python3 -m http.server 8123` and
//                 KV_PAGES_URL=http://127.0.0.1:8123/ node tests/pages/run.js
//   KV_CHROMIUM   the browser (default /usr/bin/chromium)
//   KV_PAGE_JOBS  tests run.js runs at once (default: one more than the cores this process
//                 may use)
//
// No request leaves the machine: chromium uses no proxy and resolves no host name but
// 127.0.0.1. Every request to another host is recorded (`blocked`).

'use strict';

const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const readline = require('node:readline');
const { chromium } = require('playwright-core');
const { FakeShell } = require('./fake_shell');
const { waitFor } = require('./page_wait');
const { startCachingProxy, keeps } = require('./caching_proxy');
const { pageScripts } = require('./modules');

const ROOT = path.resolve(__dirname, '..', '..', '..');
const SERVER_START_LIMIT_MS = 20000;
const FAKE_CLOCK_START_MS = Date.UTC(2026, 0, 1);
const PAUSE_HEADROOM_MS = 10 * 60 * 1000;
// playwright itself adds --no-sandbox (its chromiumSandbox option stays off).
const CHROMIUM_FLAGS = [
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  // The guard against outside hosts. (A route on every request would do it too, at the cost
  // of a round trip through this process for each request and of chromium's cache.)
  '--no-proxy-server',
  '--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1',
  // Every page is on 127.0.0.1. With sites in processes of their own, chromium itself (not
  // the headless shell) starts a new renderer for each page of a kept tab once several
  // contexts are open.
  '--disable-site-isolation-trials',
];
// Debian's headless shell of chromium when it is installed (package chromium-headless-shell):
// the same engine without the browser's own windows, tab strip and interface pages, whose
// work in every context and navigation costs more than the test page; else chromium itself.
const CHROMIUM_PROGRAMS = ['/usr/bin/chromium-headless-shell', '/usr/bin/chromium'];
const VIEWPORT = { width: 420, height: 320 };
// What a page's emulateMedia may have changed, as a new page has it.
const DEFAULT_MEDIA = { media: null, colorScheme: 'light', reducedMotion: 'no-preference', forcedColors: 'none', contrast: 'no-preference' };

// Starts `kvtool pages serve --port 0` (or takes KV_PAGES_URL) and answers {baseUrl, stop}.
async function startPagesServer() {
  const override = process.env.KV_PAGES_URL;
  if (override) {
    return { baseUrl: override.endsWith('/') ? override : override + '/', stop: async () => {} };
  }
  const kvtool = path.resolve(ROOT, process.env.KV_KVTOOL || 'build/release/tools/kvtool/kvtool');
  if (!fs.existsSync(kvtool)) {
    throw new Error(`kvtool not found at ${kvtool}: build it (cmake --build --preset release --target kvtool), ` + 'set KV_KVTOOL, or point KV_PAGES_URL at a server of the web/ folder');
  }
  const child = spawn(kvtool, ['pages', 'serve', '--port', '0'], { stdio: ['pipe', 'pipe', 'inherit'] });
  const exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));
  const firstLine = new Promise((resolve, reject) => {
    const lines = readline.createInterface({ input: child.stdout });
    const timer = setTimeout(() => reject(new Error('kvtool pages serve printed no address')), SERVER_START_LIMIT_MS);
    lines.once('line', (line) => {
      clearTimeout(timer);
      resolve(line.trim());
    });
    child.once('error', (err) => {
      clearTimeout(timer);
      reject(err);
    });
    exited.then(({ code, signal }) => {
      clearTimeout(timer);
      reject(new Error(`kvtool pages serve ended early (code ${code}, signal ${signal})`));
    });
  });
  let baseUrl;
  try {
    baseUrl = await firstLine;
  } catch (err) {
    child.kill('SIGTERM');
    throw err;
  }
  if (!/^http:\/\/127\.0\.0\.1:\d+\/?$/.test(baseUrl)) {
    child.kill('SIGTERM');
    throw new Error(`kvtool pages serve printed an unexpected address: ${baseUrl}`);
  }
  // The server runs until its standard input closes.
  const stop = async () => {
    child.stdin.end();
    await exited;
  };
  return { baseUrl: baseUrl.endsWith('/') ? baseUrl : baseUrl + '/', stop };
}

// Launches chromium with its profile, caches and home in a fresh temporary folder.
async function launchBrowser() {
  const executablePath = process.env.KV_CHROMIUM || CHROMIUM_PROGRAMS.find((program) => fs.existsSync(program)) || CHROMIUM_PROGRAMS[0];
  if (!fs.existsSync(executablePath)) {
    throw new Error(`chromium not found at ${executablePath}: run scripts/install-deps (Debian packages chromium-headless-shell, chromium)`);
  }
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'kv-pages-'));
  for (const sub of ['config', 'cache', 'data', 'tmp']) fs.mkdirSync(path.join(home, sub));
  // playwright makes the browser's --user-data-dir under the temporary folder of this process.
  process.env.TMPDIR = path.join(home, 'tmp');
  const browser = await chromium.launch({
    executablePath,
    headless: true,
    args: CHROMIUM_FLAGS,
    env: {
      ...process.env,
      HOME: home,
      XDG_CONFIG_HOME: path.join(home, 'config'),
      XDG_CACHE_HOME: path.join(home, 'cache'),
      XDG_DATA_HOME: path.join(home, 'data'),
      TMPDIR: path.join(home, 'tmp'),
    },
  });
  const close = async () => {
    await browser.close();
    fs.rmSync(home, { recursive: true, force: true });
  };
  return { browser, close };
}

// One fresh browser context (its own storage) that records every request to a host other
// than 127.0.0.1 (chromium fails them): into `blocked`, or into the list that `sink()`
// answers when one is given.
async function newContext(browser, sink) {
  const context = await browser.newContext({ viewport: VIEWPORT });
  const blocked = [];
  const into = sink || (() => blocked);
  context.on('request', (request) => {
    const url = new URL(request.url());
    if (/^https?:$/.test(url.protocol) && url.hostname !== '127.0.0.1') into().push(url.href);
  });
  return { context, blocked };
}

// Loads index.html over the fake shell into a blank page. Options: everything
// FakeShell.install takes, plus
//   query       e.g. '?view=details'
//   shell       false: no shell interface at all
//   fixtures    { '/i18n/skills/en.json': value }: answers for those paths (a string as it is,
//               anything else as JSON)
//   buildSettings  { releaseServerOrigin: ... }: the page scripts as a build with these
//               settings bundles them (support/modules.js), in place of the served ones
//   clock       true: install playwright's clock before the page loads (time still flows);
//               'paused': the clock stands still until the test runs it on
//   initScripts scripts run before the page's own, after the fake shell
//   wait        false: do not wait for the page application to finish its start-up
// The init scripts it adds go into `initScripts` (disposables), so a kept tab can drop them;
// `steps.committed()` runs once the page's document has replaced the one before, and
// `steps.loaded()` once it has loaded.
async function loadPage(page, baseUrl, options, initScripts = [], steps = {}) {
  const consoleLines = [];
  const pageErrors = [];
  page.on('console', (message) => consoleLines.push({ type: message.type(), text: message.text() }));
  page.on('pageerror', (err) => pageErrors.push(String(err)));
  const fixtures = { ...(options.buildSettings ? pageScripts(options.buildSettings) : {}), ...(options.fixtures || {}) };
  for (const [pathname, body] of Object.entries(fixtures)) {
    const answer = fixtureAnswer(pathname, body);
    await page.route(
      (url) => url.pathname === pathname,
      (route) => route.fulfill({ status: 200, contentType: answer.contentType, body: answer.text }),
    );
  }
  const shell = options.shell === false ? null : await FakeShell.install(page, options);
  if (shell) initScripts.push(...shell.initScripts);
  for (const script of options.initScripts || []) initScripts.push(await page.addInitScript(script));
  await page.goto(baseUrl + 'index.html' + (options.query || ''), { waitUntil: 'commit' });
  if (steps.committed) steps.committed();
  await page.waitForLoadState('load');
  if (steps.loaded) await steps.loaded();
  if (options.wait !== false) await waitForStart(page);
  return { page, shell, consoleLines, pageErrors };
}

// The answer for one entry of loadPage's `fixtures`.
function fixtureAnswer(pathname, body) {
  return { contentType: pathname.endsWith('.js') ? 'text/javascript' : 'application/json', text: typeof body === 'string' ? body : JSON.stringify(body) };
}

// Answers fixtures (as loadPage) at chromium's own interception, for those paths alone, over
// the CDP session of the page; playwright's routes take every request of the page through
// this process and turn the page's cache off. Answers {stop}.
async function interceptFixtures(session, origin, fixtures) {
  const answers = new Map(Object.entries(fixtures).map(([pathname, body]) => [pathname, fixtureAnswer(pathname, body)]));
  const onPaused = ({ requestId, request }) => {
    const url = new URL(request.url);
    const answer = url.origin === origin ? answers.get(url.pathname) : undefined;
    const reply = answer
      ? session.send('Fetch.fulfillRequest', { requestId, responseCode: 200, responseHeaders: [{ name: 'Content-Type', value: answer.contentType }], body: Buffer.from(answer.text).toString('base64') })
      : session.send('Fetch.continueRequest', { requestId });
    // The page may be gone meanwhile.
    reply.catch(() => {});
  };
  session.on('Fetch.requestPaused', onPaused);
  const patterns = [...answers.keys()].map((pathname) => ({ urlPattern: (origin + pathname).replace(/[*?\\]/g, '\\$&') + '*', requestStage: 'Request' }));
  await session.send('Fetch.enable', { patterns });
  return {
    stop: async () => {
      session.off('Fetch.requestPaused', onPaused);
      await session.send('Fetch.disable');
    },
  };
}

// Installs playwright's clock on a context before its next document (options.clock as loadPage).
async function installClock(context, clock) {
  if (clock !== 'paused') {
    await context.clock.install({ time: FAKE_CLOCK_START_MS });
    return;
  }
  // A paused clock moves only when the test runs it on. It runs in real time from its install
  // to the pause, and a pause can only move it forward: in a context whose page is already open,
  // that gap is as long as the machine is slow, so it starts well before the time it stops at.
  const pausedAt = FAKE_CLOCK_START_MS + 1000;
  await context.clock.install({ time: pausedAt - PAUSE_HEADROOM_MS });
  await context.clock.pauseAt(pausedAt);
}

// Opens index.html (options as loadPage) in a page of its own fresh context.
async function openPage(browser, baseUrl, options = {}) {
  const { context, blocked } = await newContext(browser);
  try {
    // Installed on the context before its page exists: the page's first document starts
    // with it. (Set up on an open page, a pause could come later than the time it names.)
    if (options.clock) await installClock(context, options.clock);
    const opened = await loadPage(await context.newPage(), baseUrl, options);
    return { ...opened, context, blocked, close: () => context.close() };
  } catch (err) {
    await context.close().catch(() => {});
    throw err;
  }
}

// Waits for the page application to finish its start-up; a failed start fails the wait.
function waitForStart(page) {
  return waitFor(page, () => {
    const app = window.dpsApp;
    if (app && app.startupError) throw new Error('the page application failed to start: ' + String(app.startupError));
    return app && app.started === true;
  });
}

// Local and session storage as a new context has them, run first in a test page's first
// document: it also drops what the document before wrote while it was unloaded (that
// happens before the next document of the same origin starts).
const WIPE_STORAGE_SCRIPT = 'localStorage.clear(); sessionStorage.clear();';

// playwright's clock stays in its context: the client has no call that takes it off. The
// server of playwright-core runs in this process, and its side of the context can; this
// answers that step, or null where it is not at hand (then a context that had a clock is
// closed after its page instead of kept).
function clockRemover(context) {
  const connection = context._connection;
  const server = connection && typeof connection.toImpl === 'function' ? connection.toImpl(context) : null;
  const clock = server && server.clock;
  if (!clock || typeof clock.uninstall !== 'function') return null;
  return () => clock.uninstall({ race: (promise) => promise });
}

const CLOCK_STAYED = new Error('playwright\'s clock stayed in its context');

// Contexts with a kept tab, each serving one page at a time (see the top of this file).
// A page with `buildSettings` is opened on the site that `siteFor(buildSettings)` answers
// (the base address of one that serves the page scripts bundled with those settings, kept in
// chromium's cache like the others), or without one with those scripts as fixtures.
class ContextPool {
  constructor(browser, baseUrl, siteFor = null) {
    this.browser = browser;
    this.siteFor = siteFor;
    this.idle = [];
    // False once a removed clock was found in a later page: contexts with a clock are then
    // closed after their page.
    this.clocksRemovable = true;
  }

  async take() {
    const kept = this.idle.pop();
    if (kept) return kept;
    const holder = { context: null, tab: null, session: null, removeClock: null, clockRemoved: false, blocked: [], listened: null };
    holder.context = (await newContext(this.browser, () => holder.blocked)).context;
    try {
      holder.tab = await holder.context.newPage();
      holder.session = await holder.context.newCDPSession(holder.tab);
      holder.removeClock = clockRemover(holder.context);
      // What playwright itself listens to on a page; everything else is the last test's.
      holder.listened = new Set(holder.tab.eventNames());
    } catch (err) {
      await holder.context.close().catch(() => {});
      throw err;
    }
    return holder;
  }

  async open(baseUrl, options) {
    const holder = await this.take();
    const page = holder.tab;
    const use = { holder, page, initScripts: [], clock: Boolean(options.clock), fixtures: null, origin: null };
    // Until the test page's document is in, requests are the last page's.
    const blocked = [];
    holder.blocked = [];
    try {
      let pageBase = baseUrl;
      if (options.buildSettings && this.siteFor) {
        pageBase = await this.siteFor(options.buildSettings);
        options = { ...options, buildSettings: undefined };
      }
      use.origin = new URL(pageBase).origin;
      // The clock also goes into the document the tab shows; that one is left first.
      if (options.clock && page.url() !== 'about:blank') await page.goto('about:blank');
      if (options.clock) await this.checkClockGone(use);
      if (options.clock) await installClock(holder.context, options.clock);
      const wipe = await page.addInitScript(WIPE_STORAGE_SCRIPT);
      const steps = {
        committed: () => {
          holder.blocked = blocked;
        },
        loaded: async () => {
          // A reload of the page keeps its storage.
          await wipe.dispose();
          if (!options.clock) await this.checkClockGone(use);
        },
      };
      // Fixtures for paths chromium does not keep are answered at its interception; for the
      // others playwright's routes turn the page's cache off.
      const fixtures = Object.entries(options.fixtures || {});
      const intercepted = fixtures.filter(([pathname]) => !keeps(pathname));
      if (intercepted.length) use.fixtures = await interceptFixtures(holder.session, use.origin, Object.fromEntries(intercepted));
      const routed = Object.fromEntries(fixtures.filter(([pathname]) => keeps(pathname)));
      const opened = await loadPage(page, pageBase, { ...options, fixtures: routed }, use.initScripts, steps);
      return { ...opened, context: holder.context, blocked, close: (failed) => this.giveBack(use, failed) };
    } catch (err) {
      await this.giveBack(use, true).catch(() => {});
      if (err === CLOCK_STAYED) return this.open(baseUrl, options);
      throw err;
    }
  }

  // A clock taken off the context is in no document that starts after that. Where the
  // document now shown has it still, no context with a clock is kept any more, and open()
  // starts over in a new context.
  async checkClockGone(use) {
    if (!use.holder.clockRemoved) return;
    use.holder.clockRemoved = false;
    if (!(await use.page.evaluate(() => '__pwClock' in globalThis))) return;
    this.clocksRemovable = false;
    throw CLOCK_STAYED;
  }

  // Closes the kept contexts (a pool of the process goes with its browser).
  async close() {
    const idle = this.idle.splice(0);
    await Promise.all(idle.map((holder) => holder.context.close()));
  }

  // Takes off whatever the page added and keeps the context with its tab; the page's
  // document stays until the next page replaces it. A context whose page failed, or that
  // fails any of this, is closed instead.
  async giveBack(use, failed) {
    const { holder, page } = use;
    holder.blocked = [];
    try {
      const clockStays = use.clock && !(holder.removeClock && this.clocksRemovable);
      if (failed || page.isClosed() || clockStays) throw new Error('not kept');
      for (const name of page.eventNames()) if (!holder.listened.has(name)) page.removeAllListeners(name);
      await Promise.all(use.initScripts.map((script) => script.dispose()));
      await page.unrouteAll({ behavior: 'ignoreErrors' });
      if (use.fixtures) await use.fixtures.stop();
      if (use.clock) {
        await holder.removeClock();
        holder.clockRemoved = true;
      }
      const size = page.viewportSize();
      if (!size || size.width !== VIEWPORT.width || size.height !== VIEWPORT.height) await page.setViewportSize(VIEWPORT);
      await page.emulateMedia(DEFAULT_MEDIA);
      await holder.session.send('Storage.clearDataForOrigin', { origin: use.origin, storageTypes: 'all' });
      this.idle.push(holder);
    } catch (err) {
      await holder.context.close().catch(() => {});
      if (err.message !== 'not kept') throw err;
    }
  }
}

// Runs fn in a page of its own and closes it, also when fn fails.
async function withPage(env, options, fn) {
  const opened = await env.contexts.open(env.baseUrl, options);
  let failed = true;
  try {
    const result = await fn(opened);
    failed = false;
    return result;
  } finally {
    await opened.close(failed);
  }
}

// Tests run at once under run.js. A test waits on its page for part of its time (replies,
// frames, the round trip of each step), so one more than the cores keeps them busy.
function pageJobs() {
  const wanted = Number(process.env.KV_PAGE_JOBS);
  return Number.isInteger(wanted) && wanted > 0 ? wanted : os.availableParallelism() + 1;
}

// The server and the browser of this process: the first user starts them, the last one to
// leave stops them, so every test file loaded into one process shares them.
let shared = null;
let users = 0;

async function startShared() {
  const server = await startPagesServer();
  let proxy = null;
  let launched;
  try {
    proxy = await startCachingProxy(server.baseUrl);
    launched = await launchBrowser();
  } catch (err) {
    if (proxy) await proxy.stop();
    await server.stop();
    throw err;
  }
  return {
    baseUrl: proxy.baseUrl,
    browser: launched.browser,
    contexts: new ContextPool(launched.browser, proxy.baseUrl, (settings) => proxy.site(JSON.stringify(settings), pageScripts(settings))),
    stop: async () => {
      await launched.close();
      await proxy.stop();
      await server.stop();
    },
  };
}

function acquireShared() {
  users += 1;
  if (!shared) shared = startShared();
  return shared;
}

async function releaseShared() {
  users -= 1;
  if (users > 0 || !shared) return;
  const running = shared;
  shared = null;
  await (await running).stop();
}

// Server and browser for one test file: `const env = pagesEnvironment(before, after);`
function pagesEnvironment(before, after) {
  const env = { baseUrl: null, browser: null, contexts: null };
  before(async () => {
    const { baseUrl, browser, contexts } = await acquireShared();
    Object.assign(env, { baseUrl, browser, contexts });
  });
  after(releaseShared);
  return env;
}

module.exports = { startPagesServer, launchBrowser, newContext, openPage, waitForStart, withPage, ContextPool, pagesEnvironment, pageJobs, ROOT };
