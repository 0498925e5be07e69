// Waits for a condition of the page, looked at in the page itself.
//   await waitFor(page, (arg) => condition, arg)
// The condition runs in the page's own world as a function of its one argument (sent as
// source text, so it cannot use test variables), first at once and then every LOOK_MS on
// the browser's task scheduler, which playwright's clock leaves alone, until it answers a
// true value (the wait then resolves with nothing) or throws (the wait rejects with that).
// After LOOKS looks it rejects. A navigation meanwhile starts the wait over in the new
// document (up to RESTARTS times). Unlike playwright's waitForFunction this brings none of
// playwright's own page scripts into the page, which a page would otherwise receive, compile
// and run for its first wait.
'use strict';

const LOOK_MS = 10;
const LOOKS = 3000;

// Run in the page: [source, arg, lookMs, looks] -> Promise.
function lookInPage([source, arg, lookMs, looks]) {
  const condition = (0, eval)('(' + source + ')');
  return new Promise((resolve, reject) => {
    const look = () => {
      let met;
      try {
        met = condition(arg);
      } catch (err) {
        reject(err);
        return;
      }
      if (met) {
        resolve();
        return;
      }
      looks -= 1;
      if (looks <= 0) {
        reject(new Error('the page did not reach the awaited condition: ' + source));
        return;
      }
      scheduler.postTask(look, { delay: lookMs });
    };
    look();
  });
}

// Navigations a wait follows before it gives up on a page that keeps leaving.
const RESTARTS = 100;

// What playwright says when the page's document went away under an evaluation.
const NAVIGATED = /Execution context was destroyed|Cannot find context with specified id/;

async function waitFor(page, condition, arg = null) {
  const args = [condition.toString(), arg, LOOK_MS, LOOKS];
  for (let restarts = 0; ; restarts += 1) {
    try {
      await page.evaluate(lookInPage, args);
      return;
    } catch (err) {
      if (restarts >= RESTARTS || !NAVIGATED.test(String(err && err.message))) throw err;
    }
  }
}

module.exports = { waitFor };
