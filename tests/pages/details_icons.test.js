// The skill icon resolver: candidate rules, theostone colours, downloads through the icon
// cache, the direct load when the asset host refuses a cross-origin read, and the log limit.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const http = require('node:http');
const zlib = require('node:zlib');
const { pagesEnvironment, withPage } = require('./support/harness');

const env = pagesEnvironment(before, after);
const RES = '/static-aion2-gamedata/resources';

// A 2 x 2 opaque PNG of one colour.
function png(r, g, b) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (buf) => {
    let c = 0xffffffff;
    for (const byte of buf) c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const len = Buffer.alloc(4);
    len.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type), data]);
    const sum = Buffer.alloc(4);
    sum.writeUInt32BE(crc(body));
    return Buffer.concat([len, body, sum]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(2, 0);
  header.writeUInt32BE(2, 4);
  header[8] = 8;
  header[9] = 2;
  const row = Buffer.from([0, r, g, b, r, g, b]);
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', header), chunk('IDAT', zlib.deflateSync(Buffer.concat([row, row]))), chunk('IEND', Buffer.alloc(0))]);
}

// An asset host on 127.0.0.1: files by path, with or without the cross-origin grant.
async function assetHost(files, { cors }) {
  const seen = [];
  const server = http.createServer((req, res) => {
    seen.push(req.url);
    const body = files[req.url];
    const headers = cors ? { 'Access-Control-Allow-Origin': '*' } : {};
    if (!body) {
      res.writeHead(404, headers);
      res.end();
      return;
    }
    res.writeHead(200, { ...headers, 'Content-Type': 'image/png' });
    res.end(body);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const origin = 'http://127.0.0.1:' + server.address().port;
  return { origin, seen, close: () => new Promise((resolve) => server.close(resolve)) };
}

const configWith = (origin) => ({ npcapDownloadUrl: '', webFontSheets: [], skillIconOrigin: origin });

test('candidate rules and theostone colours', async () => {
  const origin = 'http://127.0.0.1:9';
  const fixtures = { '/data/skill_icons.json': { 1701: 'Icon_Cleric_Table' } };
  await withPage(env, { buildSettings: configWith(origin), fixtures }, async ({ page }) => {
    const base = origin + RES + '/';
    const cases = [
      // [skill, first candidate, rest, colour]
      [{ code: 30002171 }, base + 'Icon_Item_Usable_Godstone_WP_r_011.png', [], '#e9a43a'],
      [{ code: 30010101 }, base + 'Icon_Item_Usable_Godstone_WP_r_00a.png', [], '#52b35c'],
      [{ code: 30011101 }, base + 'Icon_Item_Usable_Godstone_WP_r_00a.png', [], '#3d94d8'],
      [{ code: 30003101 }, base + 'Icon_Item_Usable_Godstone_WP_r_00a.png', [], ''],
      [{ code: 30000001 }, 'wand', [], ''],
      [{ code: 11000001 }, 'swords', [], ''],
      [{ code: 18000099 }, 'swords', [], ''],
      [{ code: 19000001 }, base + 'ICON_GT_SKILL_000.png', ['wand'], ''],
      [{ code: 11000000 }, base + 'ICON_GL_SKILL_000.png', ['wand'], ''],
      [{ code: 10001234 }, 'swords', [], ''],
      [{ code: 16991234 }, 'swords', [], ''],
      [{ code: '' }, 'swords', [], ''],
      [{ code: 'abc' }, 'swords', [], ''],
      [{ code: 1234, job: 'Templar' }, base + 'ICON_TE_SKILL_034.png', ['wand'], ''],
      [{ code: 2012 }, 'wand', [], ''],
      [{ code: '12345678-dot', isDot: true }, base + 'ICON_TE_SKILL_034.png', ['wand'], ''],
      [{ code: 11120000, job: 'Gladiator' }, base + 'ICON_GL_SKILL_012.png', ['wand'], ''],
      [{ code: 20120000, job: '검성' }, base + 'ICON_GL_SKILL_012.png', ['wand'], ''],
      [{ code: 20120000, job: '拳星' }, base + 'ICON_GT_SKILL_012.png', ['wand'], ''],
      [{ code: 17010000 }, base + 'Icon_Cleric_Table.png', ['wand'], ''],
      [{ code: 123456789 }, base + 'ICON_TE_SKILL_034.png', ['wand'], ''],
    ];
    const got = await page.evaluate((list) => {
      const icons = window.skillIcons;
      const swords = icons.getIconCandidates({ code: '' })[0];
      const wand = icons.getIconCandidates({ code: 99990000 })[0];
      const name = (a) => (a === swords ? 'swords' : a === wand ? 'wand' : a);
      return list.map(([s]) => {
        const c = icons.getIconCandidates(s).map(name);
        return [c[0], c.slice(1), icons.getTheostoneNameColor(s)];
      });
    }, cases);
    cases.forEach(([skill, first, rest, colour], i) => assert.deepEqual(got[i], [first, rest, colour], JSON.stringify(skill)));
    const drawings = await page.evaluate(() => {
      const decode = (a) => decodeURIComponent(a.slice(a.indexOf(',') + 1));
      return [decode(window.skillIcons.getIconCandidates({ code: '' })[0]), decode(window.skillIcons.getIconCandidates({ code: 99990000 })[0])];
    });
    assert.match(drawings[0], /stroke="#c0c8d8"/);
    assert.match(drawings[1], /stroke="#8890a4"/);
    for (const svg of drawings) assert.match(svg, /viewBox="0 0 24 24".*stroke-width="2" stroke-linecap="round" stroke-linejoin="round"/);
  });
});

test('without an asset host no icon is requested and the drawings show', async () => {
  await withPage(env, {}, async ({ page, shell, blocked }) => {
    const result = await page.evaluate(async () => {
      const img = document.createElement('img');
      document.body.appendChild(img);
      window.skillIcons.applyIconToImage(img, { code: 30002171 });
      const fetched = await window.skillIcons._fetchAsBlob('https://example.invalid/x.png');
      return [window.skillIcons.getIconCandidates({ code: 11120000 }).every((a) => a.startsWith('data:')), img.src.startsWith('data:image/svg'), fetched];
    });
    assert.deepEqual(result, [true, true, null]);
    assert.deepEqual(await shell.calls('read_cached_icon'), []);
    assert.deepEqual(blocked, []);
  });
});

test('a refused download loads the icon directly; six failures log five lines', async () => {
  const host = await assetHost({ [RES + '/ICON_GL_SKILL_012.png']: png(200, 40, 40) }, { cors: false });
  try {
    await withPage(env, { buildSettings: configWith(host.origin) }, async ({ page, shell }) => {
      await page.evaluate(() => {
        const img = document.createElement('img');
        img.className = 'probeIcon';
        img.addEventListener('error', () => window.skillIcons.handleImgError(img));
        document.body.appendChild(img);
        window.skillIcons.applyIconToImage(img, { code: 11120000 });
      });
      // Loaded directly from the asset host once the download was refused.
      const probe = await page.waitForFunction(() => {
        const img = document.querySelector('.probeIcon');
        return img.complete && img.src.startsWith('http') && img.naturalWidth > 0 && img;
      });
      const shown = await probe.evaluate((img) => [img.src, img.naturalWidth, img.classList.contains('isPlaceholder')]);
      assert.deepEqual(shown, [host.origin + RES + '/ICON_GL_SKILL_012.png', 2, false]);
      await shell.waitForCalls('log_from_ui', 1);
      const first = (await shell.calls('log_from_ui')).map((c) => c.args.message);
      assert.deepEqual(first, ['Skill icon: download refused (Failed to fetch); loading it directly instead: ' + host.origin + RES + '/ICON_GL_SKILL_012.png']);
      assert.equal((await shell.calls('read_cached_icon'))[0].args.key, 'ICON_GL_SKILL_012.png');
      assert.deepEqual(await shell.calls('write_cached_icon'), []);

      // A refused address is not downloaded again; five more failures reach the limit.
      const loadsBefore = host.seen.filter((u) => u.endsWith('ICON_GL_SKILL_012.png')).length;
      assert.ok(loadsBefore >= 1);
      const again = await page.evaluate(async (origin) => {
        const icons = window.skillIcons;
        const results = [await icons._fetchAsBlob(origin + '/static-aion2-gamedata/resources/ICON_GL_SKILL_012.png')];
        for (let n = 1; n <= 6; n += 1) results.push(await icons._fetchAsBlob(origin + '/static-aion2-gamedata/resources/missing_' + n + '.png'));
        return results;
      }, host.origin);
      assert.deepEqual(again, [null, null, null, null, null, null, null]);
      // Each failure logs before its download answers; a task turn lets anything queued after.
      await page.evaluate(() => new Promise((r) => setTimeout(r, 0)));
      assert.equal((await shell.calls('log_from_ui')).filter((c) => c.args.message.startsWith('Skill icon: ')).length, 5);
      assert.equal(host.seen.filter((u) => u.endsWith('ICON_GL_SKILL_012.png')).length, loadsBefore, 'a refused address is not asked for again');
    });
  } finally {
    await host.close();
  }
});

test('a granted download goes to the disk cache; a cached icon is not downloaded', async () => {
  const icon = png(40, 200, 40);
  const host = await assetHost({ [RES + '/ICON_GL_SKILL_012.png']: icon }, { cors: true });
  try {
    const cachedKey = 'ICON_TE_SKILL_034.png';
    const options = {
      buildSettings: configWith(host.origin),
      handlers: { read_cached_icon: (args) => (args.key === 'ICON_TE_SKILL_034.png' ? window.__cachedPng : null) },
      initScripts: [`window.__cachedPng = ${JSON.stringify(png(1, 2, 3).toString('base64'))};`],
    };
    await withPage(env, options, async ({ page, shell }) => {
      const urls = await page.evaluate(async (origin) => {
        const icons = window.skillIcons;
        const a = origin + '/static-aion2-gamedata/resources/ICON_GL_SKILL_012.png';
        const [one, two] = await Promise.all([icons._fetchAsBlob(a), icons._fetchAsBlob(a)]);
        const cached = await icons._fetchAsBlob(origin + '/static-aion2-gamedata/resources/ICON_TE_SKILL_034.png');
        return [one, two, cached, await icons._fetchAsBlob(a)];
      }, host.origin);
      assert.match(urls[0], /^blob:/);
      assert.equal(urls[1], urls[0], 'a second request shares the download');
      assert.equal(urls[3], urls[0]);
      assert.match(urls[2], /^blob:/);
      await shell.waitForCalls('write_cached_icon', 1);
      const writes = await shell.calls('write_cached_icon');
      assert.deepEqual(
        writes.map((c) => [c.args.key, c.args.data]),
        [['ICON_GL_SKILL_012.png', icon.toString('base64')]],
      );
      assert.deepEqual(host.seen, [RES + '/ICON_GL_SKILL_012.png'], 'the cached icon ' + cachedKey + ' is not downloaded');
    });
  } finally {
    await host.close();
  }
});
