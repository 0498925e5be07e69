// Runs the page tests in this one process, so the whole run starts kvtool and chromium once
// (support/harness.js shares them), with several tests at a time (KV_PAGE_JOBS, by default
// one more than the cores this process may use).
//   node tests/pages/run.js [word ...]   only the files whose names contain one of the words
// Each file also runs on its own, one test after another: node --test tests/pages/overlay.test.js
'use strict';

const { describe } = require('node:test');
const fs = require('node:fs');
const path = require('node:path');
const { pageJobs } = require('./support/harness');

const words = process.argv.slice(2);
const files = fs
  .readdirSync(__dirname)
  .filter((name) => name.endsWith('.test.js'))
  .filter((name) => words.length === 0 || words.some((word) => name.includes(word)))
  .sort();
if (files.length === 0) throw new Error(`no page test file matches ${words.join(' ')}`);

// One suite holds the tests of every file, so its concurrency bounds them all together.
describe('page tests', { concurrency: pageJobs() }, () => {
  for (const name of files) require(path.join(__dirname, name));
});
