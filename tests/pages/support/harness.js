// Page-test harness: serves the page bundle, drives Debian's chromium headless through
// playwright-core, and opens the page over the fake shell (fake_shell.js).
//
// Environment:
//   KV_KVTOOL     the kvtool program whose `pages serve` answers the bundle
//                 (default build/release/tools/kvtool/kvtool)
//   KV_PAGES_URL  use this base address instead of starting kvtool, e.g. while working on
//                 the pages: `cd web && python3 -m http.server 8123` and
//                 KV_PAGES_URL=http://127.0.0.1:8123/ node --test tests/pages/
//   KV_CHROMIUM   the browser (default /usr/bin/chromium)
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

const ROOT = path.resolve(__dirname, '..', '..', '..');
const SERVER_START_LIMIT_MS = 20000;
const FAKE_CLOCK_START_MS = Date.UTC(2026, 0, 1);
const CHROMIUM_FLAGS = [
  '--no-sandbox',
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

// One fresh browser context (its own storage) with every outside request aborted.
async function newContext(browser) {
  const context = await browser.newContext({ viewport: { width: 420, height: 320 } });
  const blocked = [];
  await context.route('**/*', (route) => {
    const url = new URL(route.request().url());
    if (url.hostname === '127.0.0.1') return route.continue();
    blocked.push(url.href);
    return route.abort();
  });
  return { context, blocked };
}

// Opens index.html over the fake shell. Options: everything FakeShell.install takes, plus
//   query       e.g. '?view=details'
//   shell       false: no shell interface at all
//   fixtures    { '/i18n/skills/en.json': value }: answers for those paths (a string as it is,
//               anything else as JSON)
//   clock       true: install playwright's clock before the page loads (time still flows);
//               'paused': the clock stands still until the test runs it on
//   initScripts scripts run before the page's own, after the fake shell
//   wait        false: do not wait for the page application to finish its start-up
async function openPage(browser, baseUrl, options = {}) {
  const { context, blocked } = await newContext(browser);
  const page = await context.newPage();
  const consoleLines = [];
  const pageErrors = [];
  page.on('console', (message) => consoleLines.push({ type: message.type(), text: message.text() }));
  page.on('pageerror', (err) => pageErrors.push(String(err)));
  for (const [pathname, body] of Object.entries(options.fixtures || {})) {
    const contentType = pathname.endsWith('.js') ? 'text/javascript' : 'application/json';
    await page.route(
      (url) => url.pathname === pathname,
      (route) => route.fulfill({ status: 200, contentType, body: typeof body === 'string' ? body : JSON.stringify(body) }),
    );
  }
  if (options.clock) {
    await page.clock.install({ time: FAKE_CLOCK_START_MS });
    // A paused clock moves only when the test runs it on.
    if (options.clock === 'paused') await page.clock.pauseAt(FAKE_CLOCK_START_MS + 1000);
  }
  const shell = options.shell === false ? null : await FakeShell.install(page, options);
  for (const script of options.initScripts || []) await page.addInitScript(script);
  await page.goto(baseUrl + 'index.html' + (options.query || ''));
  if (options.wait !== false) await waitForStart(page);
  const close = () => context.close();
  return { page, shell, context, blocked, consoleLines, pageErrors, close };
}

function waitForStart(page) {
  return page.waitForFunction(() => window.dpsApp && window.dpsApp.started === true);
}

// Runs fn in a fresh page and closes it, also when fn fails.
async function withPage(env, options, fn) {
  const opened = await openPage(env.browser, env.baseUrl, options);
  try {
    return await fn(opened);
  } finally {
    await opened.close();
  }
}

// Server and browser for one test file: `const env = pagesEnvironment(before, after);`
function pagesEnvironment(before, after) {
  const env = { baseUrl: null, browser: null };
  let server = null;
  let launched = null;
  before(async () => {
    server = await startPagesServer();
    launched = await launchBrowser();
    env.baseUrl = server.baseUrl;
    env.browser = launched.browser;
  });
  after(async () => {
    if (launched) await launched.close();
    if (server) await server.stop();
  });
  return env;
}

module.exports = { startPagesServer, launchBrowser, newContext, openPage, waitForStart, withPage, pagesEnvironment, ROOT };
