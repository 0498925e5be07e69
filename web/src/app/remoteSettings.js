// A setting changed in another window, applied here through the control a user would use, so
// that the control's own handler does the work.
import { toText } from '../lib/text.js';

const REMOTE_SETTING_CONTROLS = {
  'dpsMeter.roundDps': '.roundDpsCheckbox',
  'dpsMeter.showTotalDps': '.showTotalDpsCheckbox',
  'dpsMeter.pinMeToTop': '.pinMeToTopCheckbox',
  'dpsMeter.mainPlayerNamesBold': '.playerNamesBoldCheckbox',
  'dpsMeter.mainPlayerDpsBold': '.playerDpsBoldCheckbox',
  'dpsMeter.showPing': '.showPingCheckbox',
  'dpsMeter.bossNameSize': '.bossNameSizeInput',
  'dpsMeter.meterFillOpacity': '.meterOpacityInput',
  'dpsMeter.windowOpacity': '.windowOpacityInput',
  'dpsMeter.showSupporterColors': '.showSupporterColorsCheckbox',
  'dpsMeter.showSuspendBtn': '.showSuspendBtnCheckbox',
  'dpsMeter.showLockBtn': '.showLockBtnCheckbox',
};

// The user name is taken as it is: the window where it was typed has told the back end.
function applyUserName(app, text) {
  const identity = app.identity;
  const name = text.trim();
  if (name === identity.userName) return;
  identity.userName = name;
  const field = document.querySelector('.characterNameInput');
  if (field && document.activeElement !== field) field.value = name;
  app.meter.renderCurrentRows();
}

export function applyRemoteSettingChange(app, key, value) {
  const text = toText(value);
  if (key === 'dpsMeter.userName') {
    applyUserName(app, text);
    return;
  }
  const selector = REMOTE_SETTING_CONTROLS[key];
  const control = selector ? document.querySelector(selector) : null;
  if (!control) return;
  if (control.type === 'checkbox') {
    const on = text !== 'false';
    // Matching already ends the echo between windows.
    if (control.checked === on) return;
    control.checked = on;
  } else {
    if (control.value === text) return;
    control.value = text;
  }
  control.dispatchEvent(new Event('change', { bubbles: true }));
  if (control.type === 'range') control.dispatchEvent(new Event('input', { bubbles: true }));
}
