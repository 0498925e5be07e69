// Skill icons of the details view, its timeline and the hover tooltip. A skill's code and its
// actor's class give an ordered list of candidate pictures: the game's own icon on the asset
// host (through the lookup table or the naming rule), or a drawing. Icons are downloaded once
// per page, kept on disk through the back end's icon cache, and loaded directly when the
// asset host refuses the download. The asset host is a build setting: without it no request
// is made and the drawings show.
(function () {
  'use strict';

  const RESOURCE_PATH = '/static-aion2-gamedata/resources';
  const PLACEHOLDER = 'data:image/gif;base64,R0lGODlhAQABAAAAACw=';
  const LOG_LIMIT = 5;
  const CHUNK = 8192;
  const GEM_COLORS = { 0: '#52b35c', 1: '#3d94d8', 2: '#e9a43a' };
  const CLASS_BY_DIGITS = { 11: 'GL', 12: 'TE', 13: 'AS', 14: 'RA', 15: 'SO', 16: 'EL', 17: 'CL', 18: 'CH', 19: 'GT' };
  const CLASS_BY_NAME = {
    Gladiator: 'GL',
    검성: 'GL',
    Templar: 'TE',
    수호성: 'TE',
    Assassin: 'AS',
    살성: 'AS',
    Ranger: 'RA',
    궁성: 'RA',
    Sorcerer: 'SO',
    마도성: 'SO',
    Spiritmaster: 'EL',
    Elementalist: 'EL',
    정령성: 'EL',
    Cleric: 'CL',
    치유성: 'CL',
    Chanter: 'CH',
    호법성: 'CH',
    Brawler: 'GT',
    Fighter: 'GT',
    권성: 'GT',
    拳星: 'GT',
  };
  // Stand-ins for the icon set's drawings when the icon set is missing from the page.
  const FALLBACK_NODES = {
    Swords: [
      ['polyline', { points: '14.5 17.5 3 6 3 3 6 3 17.5 14.5' }],
      ['polyline', { points: '14.5 6.5 18 3 21 3 21 6 17.5 9.5' }],
    ],
    Wand: [
      ['path', { d: 'm3 21 9-9' }],
      ['path', { d: 'M15 4V2' }],
    ],
  };

  function toText(value) {
    return value === null || value === undefined ? '' : String(value);
  }

  function escapeAttr(value) {
    return String(value).replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;');
  }

  // The icon set's drawing as an SVG data address in the given stroke colour.
  function drawing(name, stroke) {
    const lucide = window.lucide;
    const icon = lucide && lucide.icons ? lucide.icons[name] : null;
    const children = Array.isArray(icon) && Array.isArray(icon[2]) ? icon[2] : FALLBACK_NODES[name];
    const inner = children
      .map(([tag, attrs]) => '<' + tag + Object.entries(attrs).map(([k, v]) => ' ' + k + '="' + escapeAttr(v) + '"').join('') + '/>')
      .join('');
    const svg =
      '<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="none" stroke="' +
      stroke +
      '" stroke-width="2" stroke-linecap="round" stroke-linejoin="round">' +
      inner +
      '</svg>';
    return 'data:image/svg+xml;charset=utf-8,' + encodeURIComponent(svg);
  }

  let swordsUrl = null;
  let wandUrl = null;
  const swords = () => swordsUrl || (swordsUrl = drawing('Swords', '#c0c8d8'));
  const wand = () => wandUrl || (wandUrl = drawing('Wand', '#8890a4'));

  // The asset host's origin from the build settings, or '' when unset or not a web origin.
  function assetOrigin() {
    const config = window.KV_BUILD_CONFIG || {};
    const text = typeof config.skillIconOrigin === 'string' ? config.skillIconOrigin.trim() : '';
    if (!text) return '';
    try {
      const url = new URL(text);
      return url.protocol === 'http:' || url.protocol === 'https:' ? url.origin : '';
    } catch (_) {
      return '';
    }
  }

  function iconBase() {
    const origin = assetOrigin();
    return origin ? origin + RESOURCE_PATH : '';
  }

  function isServerAddress(address) {
    const base = iconBase();
    return !!base && typeof address === 'string' && address.startsWith(base + '/');
  }

  function normalizeCode(code) {
    const digits = toText(code).replace(/\D/g, '');
    if (!digits) return '';
    return digits.length >= 8 ? digits.slice(0, 8) : digits.padEnd(8, '0');
  }

  // {quality, icon} of a gem skill with an icon number above 0, else null.
  function gemOf(digits) {
    if (!digits.startsWith('30')) return null;
    const quality = Number(digits[4]);
    const icon = Number(digits.slice(5, 7));
    return icon > 0 ? { quality, icon } : null;
  }

  let iconTable = null;
  function lookupTable() {
    if (iconTable) return iconTable;
    const bridge = window.javaBridge;
    let text = null;
    try {
      text = bridge && typeof bridge.readResource === 'function' ? bridge.readResource('/data/skill_icons.json') : null;
    } catch (_) {
      text = null;
    }
    if (typeof text !== 'string') return {};
    try {
      const parsed = JSON.parse(text);
      if (parsed && typeof parsed === 'object' && !Array.isArray(parsed)) iconTable = parsed;
    } catch (_) {
      /* tried again on the next call */
    }
    return iconTable || {};
  }

  function rawCandidates(skill, base) {
    const digits = normalizeCode(skill && skill.code);
    const gem = digits ? gemOf(digits) : null;
    if (gem) return [base + '/Icon_Item_Usable_Godstone_WP_r_' + gem.icon.toString(16).padStart(3, '0') + '.png'];
    if (!digits) return [swords()];
    const first = Number(digits.slice(0, 2));
    const basic = (first >= 11 && first <= 18 && digits.slice(2, 6) === '0000' && digits.slice(6, 8) !== '00') || digits.startsWith('1000') || digits.startsWith('1699');
    if (basic) return [swords()];
    const file = lookupTable()[digits.slice(0, 4)];
    if (typeof file === 'string' && file) return [base + '/' + file + '.png', wand()];
    const cls = CLASS_BY_DIGITS[digits.slice(0, 2)] || CLASS_BY_NAME[toText(skill && skill.job).trim()];
    if (!cls) return [wand()];
    return [base + '/ICON_' + cls + '_SKILL_' + String(Number(digits.slice(2, 4))).padStart(3, '0') + '.png', wand()];
  }

  function getIconCandidates(skill) {
    const base = iconBase();
    const list = rawCandidates(skill, base);
    if (base) return list;
    // No asset host: only the drawings.
    const drawings = list.filter((address) => address.startsWith('data:'));
    return drawings.length ? drawings : [wand()];
  }

  function getTheostoneNameColor(skill) {
    const digits = normalizeCode(skill && skill.code);
    const gem = digits ? gemOf(digits) : null;
    return gem && GEM_COLORS[gem.quality] ? GEM_COLORS[gem.quality] : '';
  }

  // ---- downloads --------------------------------------------------------------------

  const objectUrls = new Map();
  const underWay = new Map();
  const failed = new Set();
  let logged = 0;

  function log(text) {
    if (logged >= LOG_LIMIT) return;
    logged += 1;
    const bridge = window.javaBridge;
    try {
      if (bridge && typeof bridge.logToDebug === 'function') bridge.logToDebug(text);
    } catch (_) {
      /* the log is best effort */
    }
  }

  function cacheKey(address) {
    const last = address.split('/').pop() || '';
    return /\.png$/i.test(last) ? last : '';
  }

  function bytesToBase64(bytes) {
    let text = '';
    for (let at = 0; at < bytes.length; at += CHUNK) text += String.fromCharCode.apply(null, bytes.subarray(at, at + CHUNK));
    return btoa(text);
  }

  function base64ToBytes(text) {
    const binary = atob(text);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
    return bytes;
  }

  async function readDiskCache(key) {
    const bridge = window.javaBridge;
    if (!key || !bridge || typeof bridge.readCachedIcon !== 'function') return null;
    try {
      const text = await bridge.readCachedIcon(key);
      if (typeof text !== 'string' || text === '') return null;
      return base64ToBytes(text);
    } catch (_) {
      return null;
    }
  }

  function writeDiskCache(key, bytes) {
    const bridge = window.javaBridge;
    if (!key || !bridge || typeof bridge.writeCachedIcon !== 'function') return;
    setTimeout(() => {
      try {
        bridge.writeCachedIcon(key, bytesToBase64(bytes));
      } catch (_) {
        /* disk cache failures are ignored */
      }
    }, 0);
  }

  async function download(address) {
    const key = cacheKey(address);
    let bytes = await readDiskCache(key);
    if (!bytes) {
      const response = await fetch(address, { mode: 'cors', credentials: 'omit' });
      if (!response.ok) throw new Error('HTTP ' + response.status);
      bytes = new Uint8Array(await response.arrayBuffer());
      writeDiskCache(key, bytes);
    }
    const url = URL.createObjectURL(new Blob([bytes], { type: 'image/png' }));
    objectUrls.set(address, url);
    return url;
  }

  function fetchAsBlob(address) {
    if (objectUrls.has(address)) return Promise.resolve(objectUrls.get(address));
    if (underWay.has(address)) return underWay.get(address);
    if (failed.has(address) || !isServerAddress(address)) return Promise.resolve(null);
    const job = download(address)
      .catch((err) => {
        failed.add(address);
        log('Skill icon: ' + 'download refused (' + toText(err && err.message ? err.message : err) + '); loading it directly instead: ' + address);
        return null;
      })
      .finally(() => underWay.delete(address));
    underWay.set(address, job);
    return job;
  }

  // ---- image elements -----------------------------------------------------------------

  function show(img, src) {
    img.hidden = false;
    img.style.display = '';
    img.classList.remove('isPlaceholder');
    if (img.getAttribute('src') !== src) img.src = src;
  }

  function applyIconToImage(img, skill) {
    if (!img) return;
    const candidates = getIconCandidates(skill);
    const primary = candidates[0];
    if (img.dataset.iconUrl === primary) {
      img.hidden = false;
      img.style.display = '';
      return;
    }
    img.dataset.iconUrl = primary;
    img.dataset.iconCandidates = JSON.stringify(candidates);
    img.dataset.iconIndex = '0';
    if (objectUrls.has(primary)) {
      show(img, objectUrls.get(primary));
      return;
    }
    if (!isServerAddress(primary)) {
      show(img, primary);
      return;
    }
    show(img, wand());
    fetchAsBlob(primary).then((url) => {
      if (img.dataset.iconUrl !== primary) return;
      show(img, url || primary);
    });
  }

  function readCandidates(text) {
    let value = toText(text);
    if (/^%5B/i.test(value)) {
      try {
        value = decodeURIComponent(value);
      } catch (_) {
        return [];
      }
    }
    try {
      const list = JSON.parse(value);
      return Array.isArray(list) ? list.filter((x) => typeof x === 'string') : [];
    } catch (_) {
      return [];
    }
  }

  function handleImgError(img) {
    if (!img) return;
    const src = toText(img.getAttribute('src'));
    if (src && !src.startsWith('data:') && !src.startsWith('blob:')) log('Skill icon: ' + 'could not load ' + src);
    const candidates = readCandidates(img.dataset.iconCandidates);
    const next = (Number(img.dataset.iconIndex) || 0) + 1;
    if (next >= candidates.length) {
      show(img, wand());
      return;
    }
    img.dataset.iconIndex = String(next);
    const candidate = candidates[next];
    show(img, objectUrls.get(candidate) || candidate);
  }

  window.skillIcons = {
    PLACEHOLDER,
    getIconCandidates,
    getTheostoneNameColor,
    applyIconToImage,
    handleImgError,
    _fetchAsBlob: fetchAsBlob,
  };
})();
