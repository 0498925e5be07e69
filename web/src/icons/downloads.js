// Icons from the asset host are downloaded once per page and kept on disk through the back
// end's icon cache; a refused download is remembered and the address is then loaded directly.
import { toText } from '../lib/text.js';
import { bridge, callBridge } from '../lib/bridge.js';
import { isServerAddress } from './candidates.js';

const LOG_LIMIT = 5;
const CHUNK = 8192;

export const objectUrls = new Map();
const underWay = new Map();
const failed = new Set();
let logged = 0;

// At most five lines per page reach the debug log.
export function logIconProblem(text) {
  if (logged >= LOG_LIMIT) return;
  logged += 1;
  callBridge('logToDebug', text);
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
  const b = bridge();
  if (!key || !b || typeof b.readCachedIcon !== 'function') return null;
  try {
    const text = await b.readCachedIcon(key);
    if (typeof text !== 'string' || text === '') return null;
    return base64ToBytes(text);
  } catch (_) {
    return null;
  }
}

function writeDiskCache(key, bytes) {
  if (!key) return;
  // Off the path of the picture: disk cache failures are ignored.
  setTimeout(() => callBridge('writeCachedIcon', key, bytesToBase64(bytes)), 0);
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

// The cached download of an asset-host address: an object address, or null.
export function fetchAsBlob(address) {
  if (objectUrls.has(address)) return Promise.resolve(objectUrls.get(address));
  if (underWay.has(address)) return underWay.get(address);
  if (failed.has(address) || !isServerAddress(address)) return Promise.resolve(null);
  const job = download(address)
    .catch((err) => {
      failed.add(address);
      logIconProblem('Skill icon: ' + 'download refused (' + toText(err && err.message ? err.message : err) + '); loading it directly instead: ' + address);
      return null;
    })
    .finally(() => underWay.delete(address));
  underWay.set(address, job);
  return job;
}
