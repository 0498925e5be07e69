// The bridge objects the bridge script publishes (shellBridge.js); every other module reaches
// the back end through these.
import { LOG } from './text.js';

export function bridge() {
  return window.javaBridge || null;
}

export function dpsData() {
  return window.dpsData || null;
}

// Calls a bridge method when the bridge and the method exist: undefined otherwise, and when
// the method throws (written to the console).
export function callBridge(method, ...args) {
  const b = bridge();
  if (!b || typeof b[method] !== 'function') return undefined;
  try {
    return b[method](...args);
  } catch (err) {
    console.error(LOG + ' ' + method, err);
    return undefined;
  }
}

// The same for the data object.
export function callData(method, ...args) {
  const d = dpsData();
  if (!d || typeof d[method] !== 'function') return undefined;
  try {
    return d[method](...args);
  } catch (err) {
    console.error(LOG + ' ' + method, err);
    return undefined;
  }
}
