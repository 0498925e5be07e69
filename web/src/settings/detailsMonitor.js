// The settings view's choice of the monitor that shows the live Details window.
import { toText } from '../lib/text.js';
import { callBridge } from '../lib/bridge.js';
import { t } from '../lib/translate.js';

export class DetailsMonitorChoice {
  constructor(settings) {
    this.settings = settings;
    this.hintKind = '';
    this.restored = false;
  }

  get app() {
    return this.settings.app;
  }

  // kind: "single" (one display), "missing" or "refused"; "" when the hint is empty.
  setHint(text, kind) {
    const hint = document.querySelector('.detailsMonitorHint');
    this.hintKind = text ? kind || 'single' : '';
    if (hint) hint.textContent = text;
  }

  applyDetailsMonitor(value, opts) {
    const app = this.app;
    const persist = !!(opts && opts.persist);
    const choice = toText(value);
    if (choice === '' || choice === 'off') {
      if (persist) app.safeSetSetting('dpsMeter.detailsMonitor', 'off');
      callBridge('closeDetailsWindow');
      this.setHint('');
      return Promise.resolve();
    }
    if (persist) app.safeSetSetting('dpsMeter.detailsMonitor', choice);
    return this.settings.refreshMonitorList().then((monitors) => {
      const index = Number(choice);
      const known = Number.isInteger(index) && monitors.some((m) => Number(m.index) === index);
      if (!known) {
        this.setHint(t('settings.detailsMonitor.missing', 'That display is not connected.'), 'missing');
        callBridge('closeDetailsWindow');
        if (persist) app.safeSetSetting('dpsMeter.detailsMonitor', 'off');
        return undefined;
      }
      return Promise.resolve(callBridge('openDetailsWindow', index)).then(
        () => this.setHint(''),
        (err) => this.setHint(toText(err), 'refused'),
      );
    });
  }

  // The first monitor list of a page that is not a Details window brings the Details window
  // back on its stored monitor, without storing anything.
  restore() {
    const app = this.app;
    if (this.restored || app.view === 'details') return;
    this.restored = true;
    const stored = toText(app.safeGetSetting('dpsMeter.detailsMonitor'));
    if (stored !== '' && stored !== 'off') this.applyDetailsMonitor(stored, { persist: false }).then(() => this.settings.initializeSettingsDropdowns());
  }
}
