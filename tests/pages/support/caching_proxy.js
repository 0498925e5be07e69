// Stands between the browser and the page server, in the test process: asks the server once
// per address and lets the browser keep the bundle's scripts, style sheets and pictures.
//
// The page server answers everything with "Cache-Control: no-store", as the program wants.
// Then every page loads and compiles its page scripts from scratch; kept, they come from
// chromium's cache with their compiled code, and a page loads for far less. Only those files
// are made cacheable (see keeps()): documents and data (HTML, JSON) still reach this proxy on
// every request, so nothing a test counts changes. The bundle does not change while the tests
// run, so each answer of the server (status, headers, bytes) is asked for once and then
// repeated from memory.
//
// The bundle's game tables (skill, NPC and dungeon names) are empty objects, which the page
// takes for missing tables: it asks for each again by the older request and then by the
// resource reader, two more requests a table at every start. Such an answer is replaced by a
// table of one blank entry under a key that is no skill code, NPC or dungeon id (a blank entry
// is a missing one to every look-up), which the page takes at the first road; so it starts
// with the same names, in three requests instead of nine. Tests of those roads and of the
// tables answer the paths themselves.
//
// A site of its own (another port, so another origin with its own cache and storage) answers
// some paths with texts of a test's, e.g. the page scripts as a build with other settings
// bundles them, and everything else as the main one; its answers are kept alike.
'use strict';

const http = require('node:http');

const KEPT_TYPES = /^(text\/javascript|text\/css|image\/)/;
const KEPT_EXTENSIONS = /\.(js|css|png)$/i;
const KEPT = 'max-age=86400';
const GAME_TABLE = /^\/i18n\/(skills|npcs|dungeons)\/[^/]+\.json$/;
const BLANK_TABLE = Buffer.from('{"-":""}');

// Whether chromium may keep the answer for this path (then a page gets it from its cache
// without asking for it). A page that answers such a path itself needs chromium's cache off.
function keeps(pathname) {
  return KEPT_EXTENSIONS.test(pathname);
}

// GET from the server: { status, headers, body }, made cacheable where keeps() says so.
function fetchUpstream(target, requestPath, pathname) {
  return new Promise((resolve, reject) => {
    const request = http.get({ host: target.hostname, port: target.port, path: requestPath, headers: { host: target.host } }, (answer) => {
      const chunks = [];
      answer.on('data', (chunk) => chunks.push(chunk));
      answer.on('error', reject);
      answer.on('end', () => {
        const headers = { ...answer.headers };
        // The browser may keep its connection to this proxy.
        delete headers.connection;
        if (keeps(pathname) && KEPT_TYPES.test(headers['content-type'] || '')) headers['cache-control'] = KEPT;
        let body = Buffer.concat(chunks);
        if (answer.statusCode === 200 && GAME_TABLE.test(pathname) && isEmptyObject(body)) {
          body = BLANK_TABLE;
          headers['content-length'] = String(body.length);
        }
        resolve({ status: answer.statusCode, headers, body });
      });
    });
    request.on('error', reject);
  });
}

function isEmptyObject(body) {
  try {
    const value = JSON.parse(body.toString('utf8'));
    return Boolean(value) && typeof value === 'object' && !Array.isArray(value) && Object.keys(value).length === 0;
  } catch (_) {
    return false;
  }
}

// An answer of a test's: a script text when the path ends in .js, else JSON.
function ownAnswer(pathname, text) {
  const type = pathname.endsWith('.js') ? 'text/javascript' : 'application/json';
  const body = Buffer.from(text);
  return Promise.resolve({ status: 200, headers: { 'content-type': type, 'content-length': String(body.length), 'cache-control': keeps(pathname) ? KEPT : 'no-store' }, body });
}

function listen(server) {
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => resolve(`http://127.0.0.1:${server.address().port}/`));
  });
}

// Answers { baseUrl, site(key, texts), stop } for a proxy of `upstream` (a base address such
// as http://127.0.0.1:41234/) on a port of its own on 127.0.0.1. site() answers the base
// address of a site whose paths in `texts` ({ '/src/js/core.js': text }) answer those texts,
// one site per key.
async function startCachingProxy(upstream) {
  const target = new URL(upstream);
  const prefix = target.pathname.replace(/\/$/, '');
  const answers = new Map();
  const servers = [];

  function serve(own) {
    const server = http.createServer((request, response) => {
      if (request.method !== 'GET' && request.method !== 'HEAD') {
        response.writeHead(405, { 'content-type': 'text/plain' });
        response.end('405 Method Not Allowed\n');
        return;
      }
      const pathname = new URL(request.url, target).pathname;
      const requestPath = prefix + request.url;
      let answer = own.get(pathname);
      if (!answer) {
        if (!answers.has(requestPath)) answers.set(requestPath, fetchUpstream(target, requestPath, pathname));
        answer = answers.get(requestPath);
      }
      answer.then(
        ({ status, headers, body }) => {
          response.writeHead(status, headers);
          response.end(request.method === 'HEAD' ? undefined : body);
        },
        (err) => {
          answers.delete(requestPath);
          response.writeHead(502, { 'content-type': 'text/plain' });
          response.end(`page server unreachable: ${err.message}\n`);
        },
      );
    });
    servers.push(server);
    return listen(server);
  }

  const sites = new Map();
  const site = (key, texts) => {
    if (!sites.has(key)) sites.set(key, serve(new Map(Object.entries(texts).map(([pathname, text]) => [pathname, ownAnswer(pathname, text)]))));
    return sites.get(key);
  };
  const stop = () =>
    Promise.all(
      servers.map(
        (server) =>
          new Promise((done) => {
            server.close(() => done());
            server.closeAllConnections();
          }),
      ),
    );
  return { baseUrl: await serve(new Map()), site, stop };
}

module.exports = { startCachingProxy, keeps };
