// Clicks an element as a user would: await click(page, '.settingsBtn').
// As playwright's page.click does, it first waits until the first element the selector finds
// is attached, visible, enabled, keeps its place and is the one the pointer would hit at its
// centre (scrolled into view when it is not), then presses and releases the mouse button
// there through the browser's input. The checks are looked at in the page itself on the
// browser's task scheduler (as in page_wait.js), so a click brings none of playwright's own
// page scripts into the page and waits for no animation frames.
'use strict';

const LOOK_MS = 10;
const LOOKS = 3000;
// Looks in a row that must find the element at the same place: they span more than a frame.
const STEADY_LOOKS = 3;

// Run in the page: [selector, lookMs, looks, steadyLooks] -> Promise of the point [x, y].
function pointInPage([selector, lookMs, looks, steadyLooks]) {
  return new Promise((resolve, reject) => {
    let last = null;
    let steady = 0;
    let why = 'not found';
    const notReady = (reason) => {
      why = reason;
      last = null;
      steady = 0;
    };
    const look = () => {
      const el = document.querySelector(selector);
      if (!el || !el.isConnected) notReady('not found');
      else {
        const box = el.getBoundingClientRect();
        if (box.width <= 0 || box.height <= 0 || getComputedStyle(el).visibility !== 'visible') notReady('not visible');
        else if (el.matches(':disabled') || el.closest('[aria-disabled="true"]')) notReady('not enabled');
        else if (box.left < 0 || box.top < 0 || box.right > innerWidth || box.bottom > innerHeight) {
          notReady('outside the window');
          el.scrollIntoView({ block: 'center', inline: 'center', behavior: 'instant' });
        } else {
          const here = [box.left, box.top, box.width, box.height].join();
          if (here !== last) {
            last = here;
            steady = 1;
            why = 'moving';
          } else steady += 1;
          if (steady >= steadyLooks) {
            const x = box.left + box.width / 2;
            const y = box.top + box.height / 2;
            const hit = document.elementFromPoint(x, y);
            if (hit && (hit === el || el.contains(hit))) {
              resolve([x, y]);
              return;
            }
            notReady('covered by another element');
          }
        }
      }
      looks -= 1;
      if (looks <= 0) {
        reject(new Error(`cannot click ${selector}: ${why}`));
        return;
      }
      scheduler.postTask(look, { delay: lookMs });
    };
    look();
  });
}

async function click(page, selector) {
  const [x, y] = await page.evaluate(pointInPage, [selector, LOOK_MS, LOOKS, STEADY_LOOKS]);
  await page.mouse.click(x, y);
}

module.exports = { click };
