// The shell's command, event and opener functions, taken once when the bridge script loads.
import { LOG } from '../lib/text.js';

// Answers null when the page has no usable shell interface.
export function takeShell(shell) {
  if (!shell || typeof shell.invoke !== 'function' || typeof shell.listen !== 'function') return null;
  const invokeFn = shell.invoke.bind(shell);
  const listenFn = shell.listen.bind(shell);
  const openUrlFn = typeof shell.openUrl === 'function' ? shell.openUrl.bind(shell) : null;

  function invoke(name, args) {
    try {
      return Promise.resolve(invokeFn(name, args || {}));
    } catch (err) {
      return Promise.reject(err);
    }
  }

  return {
    invoke,
    // A command whose reply nobody reads: its rejection is dropped.
    fire(name, args) {
      invoke(name, args).catch(() => {});
    },
    listen(name, handler) {
      try {
        Promise.resolve(listenFn(name, handler)).catch((err) => console.error(LOG + ' listen ' + name, err));
      } catch (err) {
        console.error(LOG + ' listen ' + name, err);
      }
    },
    openUrl(url) {
      if (!openUrlFn) return;
      Promise.resolve()
        .then(() => openUrlFn(url))
        .catch((err) => console.error(LOG + ' openUrl', err));
    },
    label() {
      try {
        const label = shell.label;
        return typeof label === 'string' ? label : '';
      } catch (_) {
        return '';
      }
    },
  };
}

// The page application once it runs; the bridge's events call into it.
export function callApp(method, ...args) {
  const app = window._dpsApp || null;
  if (!app || typeof app[method] !== 'function') return undefined;
  try {
    return app[method](...args);
  } catch (err) {
    console.error(LOG, method, err);
    return undefined;
  }
}
