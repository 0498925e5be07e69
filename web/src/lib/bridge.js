// The bridge objects the bridge script publishes (shellBridge.js); every other module reaches
// the back end through these.
import { LOG } from './text.js';

export function bridge() {
  return window.javaBridge || null;
}

function dpsData() {
  return window.dpsData || null;
}

// Calls a method of one of the bridge objects when it exists: undefined otherwise, and when the
// method throws (written to the console).
function callOn(target, method, args) {
  if (!target || typeof target[method] !== 'function') return undefined;
  try {
    return target[method](...args);
  } catch (err) {
    console.error(LOG + ' ' + method, err);
    return undefined;
  }
}

export function callBridge(method, ...args) {
  return callOn(bridge(), method, args);
}

export function callData(method, ...args) {
  return callOn(dpsData(), method, args);
}
