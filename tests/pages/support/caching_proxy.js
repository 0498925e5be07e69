// Stands between the browser and the page server, in the test process: asks the server once
// per address and lets the browser keep the bundle's scripts, style sheets and pictures.
//
// The page server answers everything with "Cache-Control: no-store", as the program wants.
// Then every page loads and compiles its two dozen scripts from scratch; kept, they come from
// chromium's cache with their compiled code, and a page loads for far less. Only those files
// are made cacheable (see keeps()): documents and data (HTML, JSON) still reach this proxy on
// every request, so nothing a test counts changes. The bundle does not change while the tests
// run, so each answer of the server (status, headers, bytes) is asked for once and then
// repeated from memory.
'use strict';

const http = require('node:http');

const KEPT_TYPES = /^(text\/javascript|text\/css|image\/)/;
const KEPT_EXTENSIONS = /\.(js|css|png)$/i;
// The build's settings: each build writes its own, and page tests put their own in its place.
const NEVER_KEPT = new Set(['/src/js/buildConfig.js']);

// Whether chromium may keep the answer for this path (then a page gets it from its cache
// without asking for it). A page that answers such a path itself needs chromium's cache off.
function keeps(pathname) {
  return KEPT_EXTENSIONS.test(pathname) && !NEVER_KEPT.has(pathname);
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
        if (keeps(pathname) && KEPT_TYPES.test(headers['content-type'] || '')) headers['cache-control'] = 'max-age=86400';
        resolve({ status: answer.statusCode, headers, body: Buffer.concat(chunks) });
      });
    });
    request.on('error', reject);
  });
}

// Answers {baseUrl, stop} for a proxy of `upstream` (a base address such as
// http://127.0.0.1:41234/) on a port of its own on 127.0.0.1.
function startCachingProxy(upstream) {
  const target = new URL(upstream);
  const prefix = target.pathname.replace(/\/$/, '');
  const answers = new Map();
  const server = http.createServer((request, response) => {
    if (request.method !== 'GET' && request.method !== 'HEAD') {
      response.writeHead(405, { 'content-type': 'text/plain' });
      response.end('405 Method Not Allowed\n');
      return;
    }
    const requestPath = prefix + request.url;
    if (!answers.has(requestPath)) answers.set(requestPath, fetchUpstream(target, requestPath, new URL(request.url, target).pathname));
    answers.get(requestPath).then(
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
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const stop = () =>
        new Promise((done) => {
          server.close(() => done());
          server.closeAllConnections();
        });
      resolve({ baseUrl: `http://127.0.0.1:${server.address().port}/`, stop });
    });
  });
}

module.exports = { startCachingProxy, keeps };
