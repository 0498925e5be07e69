// Which view this window shows, and the start of a tool window that must never stay blank.
import { toText } from '../lib/text.js';
import { onDomReady } from '../lib/dom.js';

const TOOL_VIEWS = ['details', 'settings', 'history'];
const ROOT_CLASS = { details: 'detailsWindow', settings: 'settingsWindow', history: 'historyWindow' };
const PANEL_OPEN = {
  details: ['.detailsPanel', 'open'],
  settings: ['.settingsPanel', 'isOpen'],
  history: ['.historyPanel', 'open'],
};

// The injected view, then the address's "view" query, then the window label; "main" for
// anything that is not a tool view.
export function selectView(label) {
  let injected = '';
  try {
    injected = typeof window.__KV_VIEW__ === 'string' ? window.__KV_VIEW__ : '';
  } catch (_) {
    injected = '';
  }
  let query = '';
  try {
    query = new URLSearchParams(window.location.search).get('view') || '';
  } catch (_) {
    query = '';
  }
  const chosen = injected || query || label;
  return TOOL_VIEWS.includes(chosen) ? chosen : 'main';
}

function errorBar() {
  let bar = document.querySelector('.toolWindowError');
  if (bar) return bar;
  bar = document.createElement('div');
  bar.className = 'toolWindowError';
  Object.assign(bar.style, {
    position: 'fixed',
    left: '0',
    right: '0',
    bottom: '0',
    zIndex: '99999',
    padding: '8px 12px',
    background: '#4a1220',
    color: '#ffd9df',
    font: '12px/1.4 monospace',
    whiteSpace: 'pre-wrap',
    maxHeight: '40vh',
    overflow: 'auto',
    borderTop: '1px solid #ff5f7a',
  });
  (document.body || document.documentElement).appendChild(bar);
  return bar;
}

// The view's panel opens as soon as the page is there, and uncaught errors show in a bar.
function bootstrapToolWindow(view) {
  onDomReady(() => {
    const [selector, cls] = PANEL_OPEN[view];
    const panel = document.querySelector(selector);
    if (panel) panel.classList.add(cls);
  });
  window.addEventListener('error', (event) => {
    const text = toText(event.message) + '\n    at ' + toText(event.filename) + ':' + toText(event.lineno) + ':' + toText(event.colno) + '\n';
    const append = () => errorBar().appendChild(document.createTextNode(text));
    if (document.body) append();
    else onDomReady(append);
  });
}

// Publishes the view as `KV_VIEW`, marks the root element and starts a tool window.
export function applyView(view) {
  window.KV_VIEW = view;
  if (ROOT_CLASS[view]) document.documentElement.classList.add(ROOT_CLASS[view]);
  if (view !== 'main') bootstrapToolWindow(view);
}
