// The overlay's own controls in the page: the click-through lock button, the capture-suspend
// button, the resize handle, the screenshots of the meter and the details, and the flash
// that confirms a screenshot. Sizing and moving the window live in the bridge script.
// Methods of `DpsApp` (see meterView.js).
(function () {
  'use strict';

  const MIN_WIDTH = 300;
  const MIN_HEIGHT = 30;
  const FLASH_MS = 1000;
  const NOTE_MS = 2000;

  function t(key, fallback) {
    const i18n = window.i18n;
    return i18n && typeof i18n.t === 'function' ? i18n.t(key, fallback) : fallback;
  }

  function callBridge(method, ...args) {
    const b = window.javaBridge;
    if (!b || typeof b[method] !== 'function') return undefined;
    try {
      return b[method](...args);
    } catch (err) {
      console.error('[Korvane] ' + method, err);
      return undefined;
    }
  }

  function icon(button, name) {
    if (!button) return;
    const placeholder = document.createElement('i');
    placeholder.setAttribute('data-lucide', name);
    button.replaceChildren(placeholder);
  }

  function two(n) {
    return String(n).padStart(2, '0');
  }

  // "KORVANE_DPS_20260101_093005.png", in local time.
  function screenshotFileName(date) {
    const d = date || new Date();
    const day = d.getFullYear() + two(d.getMonth() + 1) + two(d.getDate());
    const time = two(d.getHours()) + two(d.getMinutes()) + two(d.getSeconds());
    return 'KORVANE_DPS_' + day + '_' + time + '.png';
  }

  const part = {
    bindOverlayControls() {
      const e = this.elements;
      this.overlayLocked = false;
      this.lockButtonShown = false;
      this.flashTimers = new Map();
      this.screenshotNoteTimer = 0;
      if (e.bossIcon) e.bossIcon.addEventListener('click', () => this.captureMainMeterScreenshot());
      if (e.lockBtn) e.lockBtn.addEventListener('click', () => this._setOverlayLocked(!this.overlayLocked));
      if (e.suspendBtn) e.suspendBtn.addEventListener('click', () => this._setCaptureSuspended(!this.suspended));
      // The details view draws its own camera button; a click anywhere on one counts.
      document.addEventListener('click', (event) => {
        const target = event.target instanceof Element ? event.target : event.target && event.target.parentElement;
        if (target && target.closest('.detailsScreenshotBtn')) this.captureDetailsScreenshot();
      });
      this.bindResizeHandle();
    },

    // ---- click-through lock -------------------------------------------------------------

    async initOverlayLock() {
      this.overlayLocked = false;
      let supported = false;
      try {
        supported = (await callBridge('overlayLockSupported')) === true;
      } catch (_) {
        supported = false;
      }
      if (!supported) return;
      for (const row of document.querySelectorAll('.lockSetting')) row.hidden = false;
      const show = this.safeGetSetting('dpsMeter.showLockBtn') === 'true';
      const box = document.querySelector('.showLockBtnCheckbox');
      if (box) {
        box.checked = show;
        box.addEventListener('change', () => {
          this.safeSetSetting('dpsMeter.showLockBtn', box.checked ? 'true' : 'false');
          if (this.view !== 'main') return;
          this._applyLockBtnVisibility(box.checked);
          // A hidden button must not leave a locked overlay behind.
          if (!box.checked && this.overlayLocked) this._setOverlayLocked(false);
        });
      }
      if (this.view !== 'main') return;
      this._applyLockBtnVisibility(show);
      window.addEventListener('resize', () => this._sendLockBtnRect());
      if (show && this.safeGetSetting('dpsMeter.overlayLocked') === 'true') requestAnimationFrame(() => this._setOverlayLocked(true));
    },

    _applyLockBtnVisibility(show) {
      const { lockBtn, headerBtns } = this.elements;
      this.lockButtonShown = !!show;
      if (lockBtn) lockBtn.hidden = !show;
      if (headerBtns) headerBtns.classList.toggle('hasLockBtn', !!show);
      requestAnimationFrame(() => this._sendLockBtnRect());
    },

    _sendLockBtnRect() {
      const button = this.elements.lockBtn;
      if (!button || !this.lockButtonShown || button.hidden) return;
      const rect = button.getBoundingClientRect();
      if (!rect.width || !rect.height) return;
      callBridge('setLockButtonRect', rect.left, rect.top, rect.width, rect.height, window.devicePixelRatio || 1);
    },

    _setOverlayLocked(locked) {
      this._sendLockBtnRect();
      callBridge('setOverlayLocked', !!locked);
      this._onOverlayLockChanged(!!locked);
    },

    // Also the lock hotkey's event: the back end has switched already.
    _onOverlayLockChanged(locked) {
      const on = locked === true;
      this.overlayLocked = on;
      this.safeSetSetting('dpsMeter.overlayLocked', on ? 'true' : 'false');
      document.body.classList.toggle('overlayLocked', on);
      const button = this.elements.lockBtn;
      if (button) {
        button.classList.toggle('isLocked', on);
        icon(button, on ? 'lock' : 'lock-open');
        this.createIcons();
      }
    },

    // ---- capture suspend ----------------------------------------------------------------

    initSuspendControls() {
      this.suspended = callBridge('isCaptureSuspended') === true;
      const show = this.safeGetSetting('dpsMeter.showSuspendBtn') === 'true';
      this._applySuspendBtnVisibility(show);
      const box = document.querySelector('.showSuspendBtnCheckbox');
      if (box) {
        box.checked = show;
        box.addEventListener('change', () => this.setShowSuspendBtn(box.checked, { persist: true }));
      }
      this._updateSuspendBtnIcon();
      this._updateSuspendStatusMessage();
    },

    // The settings choice: hiding the button also resumes a suspended capture.
    setShowSuspendBtn(show, opts) {
      if (opts && opts.persist) this.safeSetSetting('dpsMeter.showSuspendBtn', show ? 'true' : 'false');
      this._applySuspendBtnVisibility(!!show);
      if (!show && this.suspended) this._setCaptureSuspended(false);
    },

    _applySuspendBtnVisibility(show) {
      const { suspendBtn, headerBtns } = this.elements;
      if (suspendBtn) suspendBtn.hidden = !show;
      if (headerBtns) headerBtns.classList.toggle('hasSuspendBtn', !!show);
    },

    _setCaptureSuspended(suspended) {
      this.suspended = !!suspended;
      callBridge('suspendCapture', this.suspended);
      this._updateSuspendBtnIcon();
      this._updateSuspendStatusMessage();
    },

    _updateSuspendBtnIcon() {
      const button = this.elements.suspendBtn;
      if (!button) return;
      button.classList.toggle('isSuspended', this.suspended);
      icon(button, this.suspended ? 'power-off' : 'power');
      this.createIcons();
    },

    _updateSuspendStatusMessage() {
      const { analysisStatus: line, battleTime: root } = this.elements;
      if (!line || !root) return;
      if (this.suspended) {
        line.textContent = t('battleTime.suspended', 'App suspended');
        line.hidden = false;
        root.classList.add('isVisible');
        return;
      }
      line.textContent = t('battleTime.analysing', 'Monitoring data...');
      if (!this.clockShown) {
        root.classList.remove('isVisible');
        line.hidden = true;
      }
      this.updateConnectionStatusUi();
    },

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
    },

    // ---- screenshots ----------------------------------------------------------------------

    async captureMainMeterScreenshot() {
      const meter = this.elements.meter;
      if (!meter) return false;
      const rect = meter.getBoundingClientRect();
      let ok = false;
      try {
        ok = (await callBridge('captureScreenshotToClipboard', rect.left, rect.top, rect.width, rect.height, window.devicePixelRatio || 1)) === true;
      } catch (_) {
        ok = false;
      }
      // After the capture, so that the flash is not in the picture.
      if (ok) this.triggerMeterFlash();
      return ok;
    },

    // The details settings menu's screenshot choices.
    getDetailsScreenshotOptions() {
      const folder = this.safeGetSetting('dpsMeter.detailsScreenshotFolder');
      return {
        includeMeter: this.safeGetSetting('dpsMeter.detailsIncludeMeterScreenshot') === 'true',
        saveToFolder: this.safeGetSetting('dpsMeter.detailsSaveScreenshotToFolder') === 'true',
        folder: folder || callBridge('getDefaultScreenshotFolder') || '',
        filename: screenshotFileName(new Date()),
      };
    },

    async captureDetailsScreenshot() {
      const panel = document.querySelector('.detailsPanel');
      const ownWindow = document.documentElement.classList.contains('detailsWindow');
      const choices = this.getDetailsScreenshotOptions();
      const details = panel && panel.classList.contains('open') ? panel.getBoundingClientRect() : null;
      // In its own window the meter is another window, which the back end adds itself.
      const meterEl = ownWindow ? null : this.elements.meter;
      const meter = meterEl ? meterEl.getBoundingClientRect() : null;
      const rects = [details, choices.includeMeter ? meter : null].filter(Boolean);
      if (rects.length === 0) return null;
      const left = Math.min(...rects.map((r) => r.left));
      const top = Math.min(...rects.map((r) => r.top));
      const right = Math.max(...rects.map((r) => r.right));
      const bottom = Math.max(...rects.map((r) => r.bottom));
      let reply;
      try {
        reply = await callBridge('captureScreenshot', {
          x: left,
          y: top,
          width: Math.max(1, right - left),
          height: Math.max(1, bottom - top),
          scale: window.devicePixelRatio || 1,
          includeMeter: choices.includeMeter && ownWindow,
          saveFile: choices.saveToFolder,
          folder: choices.saveToFolder ? choices.folder : null,
          filename: choices.saveToFolder ? choices.filename : null,
        });
      } catch (_) {
        reply = null;
      }
      const clipboard = !!(reply && reply.clipboard);
      const file = reply && typeof reply.file === 'string' && reply.file ? reply.file : null;
      this.showDetailsScreenshotNote(clipboard, file, choices.saveToFolder);
      if (clipboard || file) {
        this.triggerDetailsFlash();
        if (choices.includeMeter && meter) this.triggerMeterFlash();
      }
      return { clipboard, file };
    },

    showDetailsScreenshotNote(clipboard, file, askedForFile) {
      let text;
      if (!clipboard && !file) text = t('details.screenshot.failed', 'Screenshot failed');
      else if (clipboard && file) text = 'Saved to clipboard + file';
      else if (file) text = 'Saved to file';
      else if (askedForFile) text = 'Saved to clipboard (file failed)';
      else text = t('details.screenshot.savedToClipboard', 'Saved to clipboard');
      const button = document.querySelector('.detailsScreenshotBtn');
      if (button) button.title = t('details.screenshot.captured', 'Captured Screenshot') + (file ? ': ' + file : '');
      const note = document.querySelector('.detailsScreenshotNote');
      if (!note) return;
      note.textContent = text;
      note.classList.add('isVisible');
      clearTimeout(this.screenshotNoteTimer);
      this.screenshotNoteTimer = setTimeout(() => {
        note.classList.remove('isVisible');
        note.textContent = '';
      }, NOTE_MS);
    },

    // ---- flashes ----------------------------------------------------------------------------

    flash(element) {
      if (!element) return;
      element.classList.remove('flash');
      void element.offsetWidth;
      element.classList.add('flash');
      clearTimeout(this.flashTimers.get(element));
      this.flashTimers.set(
        element,
        setTimeout(() => element.classList.remove('flash'), FLASH_MS),
      );
    },

    triggerMeterFlash() {
      this.flash(this.elements.meter);
    },

    triggerDetailsFlash() {
      this.flash(document.querySelector('.detailsPanel'));
    },
  };

  (window.kvDpsAppParts = window.kvDpsAppParts || []).push(part);
  window.kvScreenshotFileName = screenshotFileName;
})();
