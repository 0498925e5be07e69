// Helpers for page tests of the meter overlay: snapshots pushed as "dps-update", one meter
// pass run at once, and the rows read back as the user sees them.
'use strict';

// Answers "get_dps_snapshot" with the snapshot the page holds, as the back end would after
// binding the user's actor id (an unscripted reply would replace it with null).
const SNAPSHOT_HANDLERS = {
  get_dps_snapshot: () => {
    const text = window.dpsData && window.dpsData.getDpsData();
    return text ? JSON.parse(text) : null;
  },
};

// Page settings before the page's scripts run: { key: value } into local storage.
function storageScript(values) {
  return `(() => { const v = ${JSON.stringify(values)}; for (const k of Object.keys(v)) localStorage.setItem(k, v[k]); })();`;
}

// Runs one meter pass, which draws the rows, and waits two animation frames, so that what it
// drew is on screen.
function pass(page) {
  return page.evaluate(
    () =>
      new Promise((resolve) => {
        window.dpsApp.fetchDps();
        requestAnimationFrame(() => requestAnimationFrame(resolve));
      }),
  );
}

async function push(page, shell, snapshot) {
  await shell.emit('dps-update', snapshot);
  await pass(page);
}

// The shown rows in display order.
function rows(page) {
  return page.evaluate(() =>
    [...document.querySelectorAll('.list .item')]
      .filter((el) => !el.hidden)
      .map((el) => ({
        id: el.dataset.rowId,
        rank: el.querySelector('.rank').textContent,
        name: el.querySelector('.name').textContent,
        value: el.querySelector('.dpsValue').textContent,
        share: el.querySelector('.dpsContribution').textContent,
        width: el.querySelector('.fill').style.width,
        classes: [...el.classList].filter((c) => c !== 'item').sort(),
      })),
  );
}

// A snapshot with one entry per [id, nickname, dps, amount, job].
function snapshot(entries, fields = {}) {
  const map = {};
  for (const [id, nickname, dps, amount, job] of entries) map[id] = { job: job || '', dps, amount, nickname, combatPower: 0 };
  return { targetName: '', targetMode: 'bossTargets', targetId: 1, battleTime: 10000, localPlayerId: null, map, ...fields };
}

// The brightest pixel of a region of the page as chromium paints it, [red, green, blue]: the
// one with the largest mean.
async function brightest(page, clip) {
  const png = (await page.screenshot({ clip })).toString('base64');
  return page.evaluate(async (data) => {
    const image = new Image();
    image.src = 'data:image/png;base64,' + data;
    await image.decode();
    const canvas = document.createElement('canvas');
    canvas.width = image.width;
    canvas.height = image.height;
    const context = canvas.getContext('2d');
    context.drawImage(image, 0, 0);
    const pixels = context.getImageData(0, 0, image.width, image.height).data;
    let most = [0, 0, 0];
    for (let i = 0; i < pixels.length; i += 4) {
      if (pixels[i] + pixels[i + 1] + pixels[i + 2] > most[0] + most[1] + most[2]) most = [pixels[i], pixels[i + 1], pixels[i + 2]];
    }
    return most;
  }, png);
}

// WCAG's contrast ratio of two colours, each [red, green, blue] or "rgb(r, g, b)".
function contrast(a, b) {
  const luminance = (colour) => {
    const channels = Array.isArray(colour) ? colour : colour.match(/[\d.]+/g).slice(0, 3).map(Number);
    const [r, g, bl] = channels.map((c) => {
      const v = c / 255;
      return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * bl;
  };
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}

const settle = (page) => page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 0)));

module.exports = { SNAPSHOT_HANDLERS, storageScript, pass, push, rows, snapshot, settle, brightest, contrast };
