// Renders the page bundle's images from their drawings in svg/: the class icons (named by
// the game's Korean class names) into web/assets/, the logo into web/src/assets/.
// Run after changing a drawing: node tools/art/render.js (needs chromium and `npm ci`).
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const { launchBrowser } = require('../../tests/pages/support/harness');

const ROOT = path.resolve(__dirname, '..', '..');
const SIZE = 64;

async function main() {
  const { browser, close } = await launchBrowser();
  try {
    const page = await browser.newPage({ viewport: { width: SIZE, height: SIZE } });
    for (const file of fs.readdirSync(path.join(__dirname, 'svg')).sort()) {
      if (!file.endsWith('.svg')) continue;
      const name = file.slice(0, -4);
      const svg = fs.readFileSync(path.join(__dirname, 'svg', file), 'utf8');
      await page.setContent(`<html><body style="margin:0;background:transparent">${svg}</body></html>`);
      const out = name === 'logo' ? path.join(ROOT, 'web/src/assets/logo.png') : path.join(ROOT, 'web/assets', name + '.png');
      await page.screenshot({ path: out, omitBackground: true, clip: { x: 0, y: 0, width: SIZE, height: SIZE } });
      console.log(path.relative(ROOT, out));
    }
  } finally {
    await close();
  }
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
