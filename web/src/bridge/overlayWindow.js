// The meter window has no size of its own: it is sized to what the page shows, grown for the
// hover tooltip and for a resize drag, and moved by the system's own window move. Tool
// windows keep and remember their own geometry and move by their headers.
import { onDomReady } from '../lib/dom.js';

const PANEL_WIDTH = 1540;
const PANEL_MIN_HEIGHT = 820;
const TOOLTIP_MAX_WIDTH = 800;
const GROW_MAX_WIDTH = 2000;
const GROW_MAX_HEIGHT = 1200;
const SIZE_POLL_MS = 500;
const NO_METER = [396, 300];
const FULL_PANELS = '.settingsPanel.isOpen, .detailsPanel.open, .historyPanel.isOpen, .historyPanel.open';
const NO_DRAG = [
  'button, input, select, textarea, a, [data-no-drag]',
  '.headerBtn, .footerBtn, .bossIcon, .resizeHandle',
  '.settingsPanel, .historyPanel, .detailsBody, .detailsHeader, .detailsSettingsMenu',
  '.item',
].join(', ');

const dpr = () => Number(window.devicePixelRatio) || 1;
const num = (value, fallback) => (typeof value === 'number' && Number.isFinite(value) ? value : fallback);

// The window grows from its top-left corner and never past the screen's edge: a window
// manager that keeps windows on screen would move it from under the pointer.
function spaceRight() {
  const s = window.screen || {};
  const right = num(s.availLeft, 0) + (num(s.availWidth, 0) || 1920);
  return Math.max(0, right - num(window.screenX, 0));
}

function spaceBelow() {
  const s = window.screen || {};
  const bottom = num(s.availTop, 0) + (num(s.availHeight, 0) || 1080);
  return Math.max(0, bottom - num(window.screenY, 0));
}

function contentSize() {
  const meter = document.querySelector('.meter');
  if (!meter) return NO_METER;
  const rect = meter.getBoundingClientRect();
  let ping = 0;
  if (document.body && document.body.classList.contains('legacyUi')) {
    // The older skin hangs the ping below the meter.
    const display = document.querySelector('.pingDisplay');
    ping = (display ? display.getBoundingClientRect().height : 0) + 8;
  }
  return [Math.ceil(rect.width) + 16, Math.ceil(Math.max(rect.height, meter.scrollHeight) + ping) + 10];
}

function pressedElement(event) {
  const target = event.target;
  if (!target) return null;
  return target.nodeType === 1 ? target : target.parentElement;
}

export function createOverlayWindow(view, fire) {
  let lastKey = '';
  let grown = false;

  function sizePass() {
    if (grown || view !== 'main') return;
    const fullPanel = !!document.querySelector(FULL_PANELS);
    const tip = document.querySelector('.hoverDetailsTooltip.isVisible');
    const tooltipOnly = !fullPanel && !!tip && !tip.hidden;
    const [contentWidth, contentHeight] = contentSize();
    let width = contentWidth;
    if (fullPanel) width = PANEL_WIDTH;
    else if (tooltipOnly) width = Math.max(contentWidth, Math.min(TOOLTIP_MAX_WIDTH, spaceRight()));
    const height = fullPanel ? Math.max(PANEL_MIN_HEIGHT, contentHeight) : contentHeight;
    const scale = dpr();
    const key = width + 'x' + height + '@' + scale;
    if (key === lastKey) return;
    lastKey = key;
    fire('resize_window', { width, height, scale });
  }

  // Examined before any other handler: the page never moves the window itself.
  function onPress(event) {
    if (event.button !== 0) return;
    const element = pressedElement(event);
    if (!element) return;
    if (element.closest('.resizeHandle')) {
      // Room for the meter to grow into while the handle is held.
      grown = true;
      fire('resize_window', { width: Math.min(spaceRight(), GROW_MAX_WIDTH), height: Math.min(spaceBelow(), GROW_MAX_HEIGHT), scale: dpr() });
      return;
    }
    if (element.closest(NO_DRAG) || !element.closest('.meter')) return;
    event.stopImmediatePropagation();
    fire('start_drag');
  }

  function endGrowth(event) {
    if (!grown) return;
    if (event.type === 'mousemove' && (event.buttons & 1) !== 0) return;
    grown = false;
    lastKey = '';
    // After the page's own release handler has settled the meter's size.
    setTimeout(sizePass, 0);
  }

  return {
    install() {
      if (view !== 'main') return;
      document.addEventListener('mousedown', onPress, true);
      window.addEventListener('mouseup', endGrowth, true);
      window.addEventListener('mousemove', endGrowth, true);
      setInterval(sizePass, SIZE_POLL_MS);
      onDomReady(() => {
        const container = document.querySelector('.container');
        if (container && typeof MutationObserver === 'function') {
          new MutationObserver(() => sizePass()).observe(container, { subtree: true, attributes: true, attributeFilter: ['class'] });
        }
      });
    },
    forceResize() {
      lastKey = '';
      sizePass();
    },
  };
}
