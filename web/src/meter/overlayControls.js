// The overlay's own controls in the page: the click-through lock button, the capture-suspend
// button and the resize handle. Sizing and moving the window live in the bridge script.
import { callBridge } from '../lib/bridge.js';
import { t } from '../lib/translate.js';
import { createIcons, iconPlaceholder } from '../lib/icons.js';

const MIN_WIDTH = 300;
const MIN_HEIGHT = 30;

function drawIcon(button, name) {
  if (!button) return;
  button.replaceChildren(iconPlaceholder(name));
  createIcons();
}

export class OverlayControls {
  constructor(app) {
    this.app = app;
    this.overlayLocked = false;
    this.lockButtonShown = false;
  }

  get elements() {
    return this.app.meter.elements;
  }

  bind() {
    const e = this.elements;
    const meter = this.app.meter;
    const shots = this.app.screenshots;
    if (e.bossIcon) e.bossIcon.addEventListener('click', () => shots.captureMainMeterScreenshot());
    if (e.lockBtn) e.lockBtn.addEventListener('click', () => this._setOverlayLocked(!this.overlayLocked));
    if (e.suspendBtn) e.suspendBtn.addEventListener('click', () => this._setCaptureSuspended(!meter.suspended));
    // The details view draws its own camera button; a click anywhere on one counts.
    document.addEventListener('click', (event) => {
      const target = event.target instanceof Element ? event.target : event.target && event.target.parentElement;
      if (target && target.closest('.detailsScreenshotBtn')) shots.captureDetailsScreenshot();
    });
    this.bindResizeHandle();
  }

  // ---- click-through lock -----------------------------------------------------------

  async initOverlayLock() {
    const app = this.app;
    this.overlayLocked = false;
    let supported = false;
    try {
      supported = (await callBridge('overlayLockSupported')) === true;
    } catch (_) {
      supported = false;
    }
    if (!supported) return;
    for (const row of document.querySelectorAll('.lockSetting')) row.hidden = false;
    const show = app.safeGetSetting('dpsMeter.showLockBtn') === 'true';
    const box = document.querySelector('.showLockBtnCheckbox');
    if (box) {
      box.checked = show;
      box.addEventListener('change', () => {
        app.safeSetSetting('dpsMeter.showLockBtn', box.checked ? 'true' : 'false');
        if (app.view !== 'main') return;
        this._applyLockBtnVisibility(box.checked);
        // A hidden button must not leave a locked overlay behind.
        if (!box.checked && this.overlayLocked) this._setOverlayLocked(false);
      });
    }
    if (app.view !== 'main') return;
    this._applyLockBtnVisibility(show);
    window.addEventListener('resize', () => this._sendLockBtnRect());
    if (show && app.safeGetSetting('dpsMeter.overlayLocked') === 'true') requestAnimationFrame(() => this._setOverlayLocked(true));
  }

  _applyLockBtnVisibility(show) {
    const { lockBtn, headerBtns } = this.elements;
    this.lockButtonShown = !!show;
    if (lockBtn) lockBtn.hidden = !show;
    if (headerBtns) headerBtns.classList.toggle('hasLockBtn', !!show);
    requestAnimationFrame(() => this._sendLockBtnRect());
  }

  _sendLockBtnRect() {
    const button = this.elements.lockBtn;
    if (!button || !this.lockButtonShown || button.hidden) return;
    const rect = button.getBoundingClientRect();
    if (!rect.width || !rect.height) return;
    callBridge('setLockButtonRect', rect.left, rect.top, rect.width, rect.height, window.devicePixelRatio || 1);
  }

  _setOverlayLocked(locked) {
    this._sendLockBtnRect();
    callBridge('setOverlayLocked', !!locked);
    this._onOverlayLockChanged(!!locked);
  }

  // Also the lock hotkey's event: the back end has switched already.
  _onOverlayLockChanged(locked) {
    const on = locked === true;
    this.overlayLocked = on;
    this.app.safeSetSetting('dpsMeter.overlayLocked', on ? 'true' : 'false');
    document.body.classList.toggle('overlayLocked', on);
    const button = this.elements.lockBtn;
    if (button) {
      button.classList.toggle('isLocked', on);
      drawIcon(button, on ? 'lock' : 'lock-open');
    }
  }

  // ---- capture suspend ----------------------------------------------------------------

  initSuspendControls() {
    const app = this.app;
    app.meter.suspended = callBridge('isCaptureSuspended') === true;
    const show = app.safeGetSetting('dpsMeter.showSuspendBtn') === 'true';
    this._applySuspendBtnVisibility(show);
    const box = document.querySelector('.showSuspendBtnCheckbox');
    if (box) {
      box.checked = show;
      box.addEventListener('change', () => this.setShowSuspendBtn(box.checked, { persist: true }));
    }
    this._updateSuspendBtnIcon();
    this._updateSuspendStatusMessage();
  }

  // The settings choice: hiding the button also resumes a suspended capture.
  setShowSuspendBtn(show, opts) {
    if (opts && opts.persist) this.app.safeSetSetting('dpsMeter.showSuspendBtn', show ? 'true' : 'false');
    this._applySuspendBtnVisibility(!!show);
    if (!show && this.app.meter.suspended) this._setCaptureSuspended(false);
  }

  _applySuspendBtnVisibility(show) {
    const { suspendBtn, headerBtns } = this.elements;
    if (suspendBtn) suspendBtn.hidden = !show;
    if (headerBtns) headerBtns.classList.toggle('hasSuspendBtn', !!show);
  }

  _setCaptureSuspended(suspended) {
    this.app.meter.suspended = !!suspended;
    callBridge('suspendCapture', this.app.meter.suspended);
    this._updateSuspendBtnIcon();
    this._updateSuspendStatusMessage();
  }

  _updateSuspendBtnIcon() {
    const button = this.elements.suspendBtn;
    if (!button) return;
    const suspended = this.app.meter.suspended;
    button.classList.toggle('isSuspended', suspended);
    drawIcon(button, suspended ? 'power-off' : 'power');
  }

  _updateSuspendStatusMessage() {
    const meter = this.app.meter;
    const { analysisStatus: line, battleTime: root } = this.elements;
    if (!line || !root) return;
    if (meter.suspended) {
      line.textContent = t('battleTime.suspended', 'App suspended');
      line.hidden = false;
      root.classList.add('isVisible');
      return;
    }
    line.textContent = t('battleTime.analysing', 'Monitoring data...');
    if (!meter.clockShown) {
      root.classList.remove('isVisible');
      line.hidden = true;
    }
    meter.updateConnectionStatusUi();
  }

  // ---- resize handle ----------------------------------------------------------------

  // Screen coordinates, since the window manager may move the window while it grows.
  bindResizeHandle() {
    const { resizeHandle: handle, meter } = this.elements;
    if (!handle || !meter) return;
    const drag = { x: 0, y: 0, width: 0, height: 0, active: false };
    const end = () => {
      if (!drag.active) return;
      drag.active = false;
      // Rows added later may still grow the meter past the size the user gave it.
      meter.style.minHeight = meter.style.height;
      meter.style.height = '';
    };
    handle.addEventListener('mousedown', (event) => {
      if (event.button !== 0) return;
      event.preventDefault();
      event.stopPropagation();
      const rect = meter.getBoundingClientRect();
      Object.assign(drag, { x: event.screenX, y: event.screenY, width: rect.width, height: rect.height, active: true });
    });
    window.addEventListener('mousemove', (event) => {
      if (!drag.active) return;
      // A release outside the window sends no event here: the first move shows it.
      if ((event.buttons & 1) === 0) {
        end();
        return;
      }
      meter.style.width = Math.max(MIN_WIDTH, drag.width + event.screenX - drag.x) + 'px';
      meter.style.height = Math.max(MIN_HEIGHT, drag.height + event.screenY - drag.y) + 'px';
    });
    window.addEventListener('mouseup', end);
  }
}
