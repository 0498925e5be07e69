// The meter footer's status line: why the battle clock shows nothing, or stands still.
import { t } from '../lib/translate.js';
import { addClasses, setClass, writeHidden, writeText } from './writes.js';

const CLOCK_LINE_STATES = ['state-grace', 'state-ended', 'state-idle'];

// The battle clock's status text for its state.
export function analysisText(meter, state) {
  if (meter.captureOff) return t('battleTime.captureOff', 'Capture off');
  if (meter.suspended) return t('battleTime.suspended', 'App suspended');
  if (!meter.gameRunning) return t('battleTime.notRunning', 'AION2 not running');
  if (meter.detecting) return t('connection.detecting', 'Detecting AION2 connection...');
  if (state === 'state-idle') return t('battleTime.idle', 'Idle');
  return t('battleTime.analysing', 'Monitoring data...');
}

// A state that overrides the clock (capture off, capture suspended, no game, no connection
// yet, no boss), or null. A capture that cannot run comes first; a suspended one next: it is
// the user's own choice, and the connection read while suspended says nothing of what the
// meter will do.
function overrideText(meter) {
  if (meter.captureOff) return t('battleTime.captureOff', 'Capture off');
  if (meter.suspended) return t('battleTime.suspended', 'App suspended');
  if (!meter.gameRunning) return t('battleTime.notRunning', 'AION2 not running');
  if (meter.detecting) return t('connection.detecting', 'Detecting AION2 connection...');
  if (meter.waitingForBoss && meter.targetSelection === 'bossTargets') return t('battleTime.waitingBoss', 'Waiting for a boss');
  return null;
}

export function drawStatusLine(meter) {
  const root = meter.elements.battleTime;
  const line = meter.elements.analysisStatus;
  if (!root || !line) return;
  const write = (value) => {
    writeText(line, value);
    writeHidden(line, false);
  };
  const text = overrideText(meter);
  // A clock that is not running has no time to show beside the message.
  if (meter.elements.tick) writeHidden(meter.elements.tick, text !== null && !meter.clockShown);
  if (text !== null) {
    addClasses(root, 'isVisible', 'state-idle');
    write(text);
    meter.overrideShowing = true;
    return;
  }
  const clockState = meter.battleTime ? meter.battleTime.getState() : '';
  if (meter.overrideShowing) {
    meter.overrideShowing = false;
    if (clockState !== 'state-idle') setClass(root, 'state-idle', false);
    if (!meter.clockShown) setClass(root, 'isVisible', false);
    write(t('battleTime.analysing', 'Monitoring data...'));
    writeHidden(line, !CLOCK_LINE_STATES.includes(clockState));
  }
}

// The command to copy: a line may end at a blank or after a slash of its path, never inside a
// name; a name too long for the meter scrolls. <wbr> adds nothing to the copied text.
function commandElement(text) {
  const command = document.createElement('code');
  command.className = 'captureNoticeCommand';
  const parts = text.split('/');
  parts.forEach((part, index) => {
    if (index > 0) command.append('/', document.createElement('wbr'));
    command.append(part);
  });
  return command;
}

// Why capture is off, as a line inside the meter above its footer; the status line keeps
// saying it.
export function showCaptureNotice(meter, notice) {
  if (!notice || typeof notice.message !== 'string') return;
  meter.captureOff = notice;
  const root = document.querySelector('.meter');
  if (root) {
    let line = root.querySelector('.captureNotice');
    if (!line) {
      line = document.createElement('div');
      line.className = 'captureNotice';
      line.setAttribute('data-no-drag', '');
      line.setAttribute('role', 'status');
      root.insertBefore(line, root.querySelector('.meterFooter') || null);
    }
    // The same notice again (the capture status and the event both bring it) leaves the line
    // as it is, and with it what the user has selected of the command.
    const command = typeof notice.command === 'string' && notice.command ? notice.command : '';
    if (line.dataset.message !== notice.message || line.dataset.command !== command) {
      line.dataset.message = notice.message;
      line.dataset.command = command;
      line.textContent = notice.message;
      if (command) line.appendChild(commandElement(command));
    }
  }
  drawStatusLine(meter);
}
