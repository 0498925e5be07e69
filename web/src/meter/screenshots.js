// The screenshots of the meter and the details, and the flash that confirms one.
import { callBridge } from '../lib/bridge.js';
import { t } from '../lib/translate.js';
import { restartClass, element } from '../lib/dom.js';
import { screenshotFileName } from '../lib/formats.js';

const FLASH_MS = 1000;
const NOTE_MS = 2000;

// The file's own name: the note is short, its tooltip and the button's give the whole path.
function fileName(path) {
  return path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1);
}

// Where the picture went: the clipboard, the file by its name, or neither.
function noteText(clipboard, file, askedForFile) {
  if (!clipboard && !file) return t('details.screenshot.failed', 'Screenshot failed');
  if (clipboard && file) return 'Saved to clipboard + file: ' + fileName(file);
  if (file) return 'Saved to file: ' + fileName(file);
  if (askedForFile) return 'Saved to clipboard (file failed)';
  return t('details.screenshot.savedToClipboard', 'Saved to clipboard');
}

// The smallest rectangle around the given ones.
function union(rects) {
  const left = Math.min(...rects.map((r) => r.left));
  const top = Math.min(...rects.map((r) => r.top));
  const right = Math.max(...rects.map((r) => r.right));
  const bottom = Math.max(...rects.map((r) => r.bottom));
  return { x: left, y: top, width: Math.max(1, right - left), height: Math.max(1, bottom - top) };
}

export class Screenshots {
  constructor(app) {
    this.app = app;
    this.flashTimers = new Map();
    this.noteTimer = 0;
    this.meterNoteTimer = 0;
  }

  meterElement() {
    return this.app.meter.elements.meter;
  }

  async captureMainMeterScreenshot() {
    const meter = this.meterElement();
    if (!meter) return false;
    const rect = meter.getBoundingClientRect();
    let ok = false;
    try {
      ok = (await callBridge('captureScreenshotToClipboard', rect.left, rect.top, rect.width, rect.height, window.devicePixelRatio || 1)) === true;
    } catch (_) {
      ok = false;
    }
    // After the capture, so that neither the flash nor the note is in the picture.
    if (ok) this.triggerMeterFlash();
    this.showMeterNote(ok ? t('details.screenshot.savedToClipboard', 'Saved to clipboard') : t('details.screenshot.failed', 'Screenshot failed'), !ok);
    return ok;
  }

  // Where the picture went, for a moment under the header: the flash alone says nothing.
  showMeterNote(text, failed) {
    const meter = this.meterElement();
    if (!meter) return;
    let note = meter.querySelector('.meterScreenshotNote');
    if (!note) {
      note = element('div', 'meterScreenshotNote');
      note.setAttribute('role', 'status');
      meter.appendChild(note);
    }
    note.classList.toggle('isError', failed);
    this.showNote(note, text, 'meterNoteTimer');
  }

  // `text` in `note` for NOTE_MS; a new one restarts the time of its timer.
  showNote(note, text, timer) {
    note.textContent = text;
    note.classList.add('isVisible');
    clearTimeout(this[timer]);
    this[timer] = setTimeout(() => {
      note.classList.remove('isVisible');
      note.textContent = '';
    }, NOTE_MS);
  }

  // The details settings menu's screenshot choices.
  getDetailsScreenshotOptions() {
    const get = (key) => this.app.safeGetSetting(key);
    const folder = get('dpsMeter.detailsScreenshotFolder');
    return {
      includeMeter: get('dpsMeter.detailsIncludeMeterScreenshot') === 'true',
      saveToFolder: get('dpsMeter.detailsSaveScreenshotToFolder') === 'true',
      folder: folder || callBridge('getDefaultScreenshotFolder') || '',
      filename: screenshotFileName(new Date()),
    };
  }

  async captureDetailsScreenshot() {
    const panel = document.querySelector('.detailsPanel');
    const ownWindow = document.documentElement.classList.contains('detailsWindow');
    const choices = this.getDetailsScreenshotOptions();
    const details = panel && panel.classList.contains('open') ? panel.getBoundingClientRect() : null;
    // In its own window the meter is another window, which the back end adds itself.
    const meterEl = ownWindow ? null : this.meterElement();
    const meter = meterEl ? meterEl.getBoundingClientRect() : null;
    const rects = [details, choices.includeMeter ? meter : null].filter(Boolean);
    if (rects.length === 0) return null;
    let reply;
    try {
      reply = await callBridge('captureScreenshot', {
        ...union(rects),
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
  }

  showDetailsScreenshotNote(clipboard, file, askedForFile) {
    const button = document.querySelector('.detailsScreenshotBtn');
    if (button) button.title = t('details.screenshot.captured', 'Captured Screenshot') + (file ? ': ' + file : '');
    const note = document.querySelector('.detailsScreenshotNote');
    if (!note) return;
    note.title = file || '';
    this.showNote(note, noteText(clipboard, file, askedForFile), 'noteTimer');
  }

  flash(target) {
    if (!target) return;
    restartClass(target, 'flash');
    clearTimeout(this.flashTimers.get(target));
    this.flashTimers.set(
      target,
      setTimeout(() => target.classList.remove('flash'), FLASH_MS),
    );
  }

  triggerMeterFlash() {
    this.flash(this.meterElement());
  }

  triggerDetailsFlash() {
    this.flash(document.querySelector('.detailsPanel'));
  }
}
