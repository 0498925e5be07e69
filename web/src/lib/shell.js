// The parts of the shell's page interface the views use beside the bridge.
import { LOG } from './text.js';

function shell() {
  try {
    return window.korvaneShell || null;
  } catch (_) {
    return null;
  }
}

// The label of the page's own window; "" when the shell or its label is missing.
export function shellLabel() {
  try {
    const found = shell();
    const label = found ? found.label : '';
    return typeof label === 'string' ? label : '';
  } catch (_) {
    return '';
  }
}

// Listens to a back-end event; answers a promise of the unlisten function, or of null when
// there is no shell or the listen fails (written to the console).
export function listenShell(name, handler) {
  try {
    const found = shell();
    if (!found || typeof found.listen !== 'function') return Promise.resolve(null);
    return Promise.resolve(found.listen(name, handler)).catch((err) => {
      console.error(LOG + ' listen ' + name, err);
      return null;
    });
  } catch (err) {
    console.error(LOG + ' listen ' + name, err);
    return Promise.resolve(null);
  }
}

// Invokes a command directly, for the few callers that do not go through the bridge.
export function invokeShell(name, args) {
  const found = shell();
  if (!found || typeof found.invoke !== 'function') return Promise.reject(new Error('no shell'));
  return Promise.resolve().then(() => found.invoke(name, args));
}
