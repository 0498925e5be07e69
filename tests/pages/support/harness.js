// Page-test harness: serves the page bundle, drives Debian's chromium headless through
// playwright-core, and opens the page over the fake shell (fake_shell.js).
//
// A process starts one server and one browser for all its tests. Each page is a new tab in a
// browser context that serves no other page meanwhile and whose storage was wiped (a page
// that wants playwright's clock gets a fresh context), so pages share no storage, script or
// route. run.js loads every test file into one process and runs several tests at a time.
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
// Every request to a host other than 127.0.0.1 is aborted and recorded (`blocked`).

'use strict';

const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const readline = require('node:readline');
const { chromium } = require('playwright-core');
const { FakeShell } = require('./fake_shell');
const { pageScripts } = require('./modules');

const ROOT = path.resolve(__dirname, '..', '..', '..');
const SERVER_START_LIMIT_MS = 20000;
const FAKE_CLOCK_START_MS = Date.UTC(2026, 0, 1);
// playwright itself adds --no-sandbox (its chromiumSandbox option stays off).
const CHROMIUM_FLAGS = [
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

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
  const executablePath = process.env.KV_CHROMIUM || '/usr/bin/chromium';
  if (!fs.existsSync(executablePath)) {
    throw new Error(`chromium not found at ${executablePath}: run scripts/install-deps (Debian package chromium)`);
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

// One fresh browser context (its own storage) with every outside request aborted and
// recorded: into `blocked`, or into the list that `sink()` answers when one is given.
async function newContext(browser, sink) {
  const context = await browser.newContext({ viewport: { width: 420, height: 320 } });
  const blocked = [];
  const into = sink || (() => blocked);
  await context.route('**/*', (route) => {
    const url = new URL(route.request().url());
    if (url.hostname === '127.0.0.1') return route.continue();
    into().push(url.href);
    return route.abort();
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
async function loadPage(page, baseUrl, options) {
  const consoleLines = [];
  const pageErrors = [];
  page.on('console', (message) => consoleLines.push({ type: message.type(), text: message.text() }));
  page.on('pageerror', (err) => pageErrors.push(String(err)));
  const fixtures = { ...(options.buildSettings ? pageScripts(options.buildSettings) : {}), ...(options.fixtures || {}) };
  for (const [pathname, body] of Object.entries(fixtures)) {
    const contentType = pathname.endsWith('.js') ? 'text/javascript' : 'application/json';
    await page.route(
      (url) => url.pathname === pathname,
      (route) => route.fulfill({ status: 200, contentType, body: typeof body === 'string' ? body : JSON.stringify(body) }),
    );
  }
  const shell = options.shell === false ? null : await FakeShell.install(page, options);
  for (const script of options.initScripts || []) await page.addInitScript(script);
  await page.goto(baseUrl + 'index.html' + (options.query || ''));
  if (options.wait !== false) await waitForStart(page);
  return { page, shell, consoleLines, pageErrors };
}

// Opens index.html (options as loadPage) in a page of its own fresh context.
async function openPage(browser, baseUrl, options = {}) {
  const { context, blocked } = await newContext(browser);
  try {
    if (options.clock) {
      // Installed on the context before its page exists: the page's first document starts
      // with it. (Set up on an open page, a pause could come later than the time it names.)
      await context.clock.install({ time: FAKE_CLOCK_START_MS });
      // A paused clock moves only when the test runs it on.
      if (options.clock === 'paused') await context.clock.pauseAt(FAKE_CLOCK_START_MS + 1000);
    }
    const opened = await loadPage(await context.newPage(), baseUrl, options);
    return { ...opened, context, blocked, close: () => context.close() };
  } catch (err) {
    await context.close().catch(() => {});
    throw err;
  }
}

function waitForStart(page) {
  return page.waitForFunction(() => window.dpsApp && window.dpsApp.started === true);
}

// Contexts kept from one page to the next, for pages without playwright's clock (which stays
// in its context for good). Chromium starts its own interface pages in every new window,
// which costs more than loading the test page; a context that always holds a tab (a blank one
// between pages) keeps its window, so the next page opens as a plain tab. A page has its
// context to itself, and the origin's storage is wiped before the next one, so every page
// starts as in a fresh context: no storage, no init scripts, no routes but the guard.
class ContextPool {
  constructor(browser, baseUrl) {
    this.browser = browser;
    this.origin = new URL(baseUrl).origin;
    this.idle = [];
  }

  async take() {
    const kept = this.idle.pop();
    if (kept) return kept;
    const holder = { context: null, blankTab: null, blocked: [] };
    holder.context = (await newContext(this.browser, () => holder.blocked)).context;
    holder.blankTab = await holder.context.newPage();
    return holder;
  }

  async open(baseUrl, options) {
    const holder = await this.take();
    const page = holder.blankTab;
    const blocked = [];
    holder.blankTab = null;
    holder.blocked = blocked;
    try {
      const opened = await loadPage(page, baseUrl, options);
      return { ...opened, context: holder.context, blocked, close: () => this.giveBack(holder, page) };
    } catch (err) {
      await this.giveBack(holder, page).catch(() => {});
      throw err;
    }
  }

  // The next blank tab comes first, so the window stays; a context that fails this is dropped.
  async giveBack(holder, page) {
    try {
      holder.blankTab = await holder.context.newPage();
      await page.close();
      const session = await holder.context.newCDPSession(holder.blankTab);
      await session.send('Storage.clearDataForOrigin', { origin: this.origin, storageTypes: 'all' });
      await session.detach();
      holder.blocked = [];
      this.idle.push(holder);
    } catch (err) {
      await holder.context.close().catch(() => {});
      throw err;
    }
  }
}

// Runs fn in a page of its own and closes it, also when fn fails.
async function withPage(env, options, fn) {
  const opened = options.clock ? await openPage(env.browser, env.baseUrl, options) : await env.contexts.open(env.baseUrl, options);
  try {
    return await fn(opened);
  } finally {
    await opened.close();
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
  let launched;
  try {
    launched = await launchBrowser();
  } catch (err) {
    await server.stop();
    throw err;
  }
  return {
    baseUrl: server.baseUrl,
    browser: launched.browser,
    contexts: new ContextPool(launched.browser, server.baseUrl),
    stop: async () => {
      await launched.close();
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

module.exports = { startPagesServer, launchBrowser, newContext, openPage, waitForStart, withPage, pagesEnvironment, pageJobs, ROOT };
