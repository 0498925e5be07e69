// Loading one translation or game-data table. A table that no road delivers is an empty table.
import { callBridge } from '../lib/bridge.js';

export function isFilledObject(value) {
  return !!value && typeof value === 'object' && !Array.isArray(value) && Object.keys(value).length > 0;
}

function parseTable(text) {
  try {
    const value = JSON.parse(text);
    return isFilledObject(value) ? value : null;
  } catch (_) {
    return null;
  }
}

function decodeUtf8(buffer) {
  return new TextDecoder('utf-8').decode(buffer);
}

async function fetchTable(path) {
  try {
    const response = await fetch(path, { cache: 'no-store' });
    if (!response.ok && response.status !== 0) return null;
    return parseTable(decodeUtf8(await response.arrayBuffer()));
  } catch (_) {
    return null;
  }
}

// The older request interface, reading raw bytes.
function requestTable(path) {
  return new Promise((resolve) => {
    try {
      const request = new XMLHttpRequest();
      request.open('GET', path, true);
      request.responseType = 'arraybuffer';
      request.onload = () => {
        const ok = (request.status >= 200 && request.status < 300) || request.status === 0;
        resolve(ok && request.response ? parseTable(decodeUtf8(request.response)) : null);
      };
      request.onerror = () => resolve(null);
      request.send();
    } catch (_) {
      resolve(null);
    }
  });
}

// The bridge's resource reader takes paths from the bundle's root.
function readBridgeTable(path) {
  const text = callBridge('readResource', path.replace(/^\./, ''));
  return typeof text === 'string' ? parseTable(text) : null;
}

export async function loadTable(path) {
  return (await fetchTable(path)) || (await requestTable(path)) || readBridgeTable(path) || {};
}
