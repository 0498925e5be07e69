// A setting changed in another window, applied here through the control a user would use, so
// that the control's own handler does the work; the theme, chosen from a dropdown that has no
// such control, is applied by its applier.
import { toText } from '../lib/text.js';
import { THEMES } from '../meter/look.js';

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

// Stored nowhere again: the window where it was chosen has stored it.
function applyTheme(app, text) {
  const theme = THEMES.includes(text) ? text : 'aion2';
  if (document.documentElement.dataset.theme === theme) return;
  app.look.applyTheme(theme);
  app.settings.initializeSettingsDropdowns();
}

export function applyRemoteSettingChange(app, key, value) {
  const text = toText(value);
  if (key === 'dpsMeter.userName') {
    applyUserName(app, text);
    return;
  }
  if (key === 'dpsMeter.theme') {
    applyTheme(app, text);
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
