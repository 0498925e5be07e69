// The details window mode: the live window ("details") or a saved fight's ("details-<id>").
// It applies each details request once, by its seq, whether it came as an event or parked.
import { toText, LOG } from '../lib/text.js';
import { parseRecord } from '../lib/json.js';
import { callBridge } from '../lib/bridge.js';
import { shellLabel, listenShell } from '../lib/shell.js';
import { t } from '../lib/translate.js';
import { afterTwoFrames, restartClass } from '../lib/dom.js';

const IDLE_CHECK_MS = 1000;

export class DetailsWindowMode {
  constructor(app) {
    this.app = app;
    this.windowLabel = '';
    this.isFightWindow = false;
    this.lastDetailsSeq = 0;
    this.detailsInFlight = 0;
  }

  showAllTargets() {
    const details = this.app.detailsUI;
    if (details) details.open(null, { defaultTargetAll: true, pin: true, force: true });
  }

  // "Monitor 2 · 1920×1080 · primary", its fade started again on every event.
  showMonitorBadge(payload) {
    const badge = document.querySelector('.detailsMonitorBadge');
    if (!badge || !payload || typeof payload !== 'object') return;
    const num = document.querySelector('.detailsMonitorBadgeNum');
    const text = document.querySelector('.detailsMonitorBadgeText');
    let line = t('settings.detailsMonitor.badge', 'Monitor') + ' ' + toText(payload.number) + ' · ' + toText(payload.width) + '×' + toText(payload.height);
    if (payload.isPrimary === true) line += ' · ' + t('settings.detailsMonitor.primary', 'primary');
    if (num) num.textContent = toText(payload.number);
    if (text) text.textContent = line;
    restartClass(badge, 'isVisible');
  }

  async showRequest(request) {
    const details = this.app.detailsUI;
    if (request.kind === 'fight') {
      const record = parseRecord(await callBridge('getFightDetails', toText(request.fightId)));
      if (!record) this.showAllTargets();
      else if (details) {
        details.resetDetailsMode();
        details.openHistoryFight(record);
      }
      return;
    }
    if (!details) return;
    details.open(request.row || null, {
      force: true,
      pin: true,
      defaultTargetAll: !!request.defaultTargetAll,
      defaultTargetId: request.defaultTargetId === undefined ? null : request.defaultTargetId,
    });
  }

  async applyDetailsRequest(request) {
    if (!request || typeof request !== 'object' || Array.isArray(request)) return;
    const seq = Number(request.seq) || 0;
    // A request can arrive twice (the event and the parked copy): its seq applies it once.
    if (seq !== 0 && !(seq > this.lastDetailsSeq)) return;
    this.lastDetailsSeq = seq;
    this.detailsInFlight += 1;
    try {
      await this.showRequest(request);
    } catch (err) {
      console.error(LOG + ' details request failed', err);
    } finally {
      this.detailsInFlight = Math.max(0, this.detailsInFlight - 1);
    }
  }

  // The live window stays closed at the next start too; a fight's window just closes.
  wireCloseButton() {
    const close = document.querySelector('.detailsWindowClose');
    if (!close) return;
    close.addEventListener('click', () => {
      if (this.isFightWindow) {
        callBridge('closeToolWindow');
        return;
      }
      this.app.safeSetSetting('dpsMeter.detailsMonitor', 'off');
      callBridge('closeDetailsWindow');
    });
  }

  async enter() {
    const app = this.app;
    document.body.classList.add('isDetailsWindow');
    this.windowLabel = shellLabel() || 'details';
    this.isFightWindow = this.windowLabel.startsWith('details-');
    if (this.isFightWindow) document.body.classList.add('isFightWindow');
    this.wireCloseButton();
    listenShell('details-placed', (payload) => this.showMonitorBadge(payload));
    const listening = listenShell('details-request', (payload) => this.applyDetailsRequest(payload));
    // A fight's window waits for its fight.
    if (!this.isFightWindow) this.showAllTargets();
    // A window opened for a request was not listening yet when the request was sent.
    await listening;
    const pending = await Promise.resolve(callBridge('takePendingDetailsRequest')).catch(() => null);
    if (pending) await this.applyDetailsRequest(pending);
    afterTwoFrames(() => callBridge('detailsWindowReady'));
    if (this.isFightWindow) return;
    app.every(IDLE_CHECK_MS, () => {
      if (this.detailsInFlight === 0 && app.detailsUI && !app.detailsUI.isOpen()) this.showAllTargets();
    });
  }
}
