// The settings view's buttons: detection reset, reset of every setting, the Advanced group,
// sending the packet logs, and the footer's version and links (settings of the build).
import { toText } from '../lib/text.js';
import { callBridge, callData } from '../lib/bridge.js';
import { t, format } from '../lib/translate.js';
import { buildText } from '../lib/buildConfig.js';

const VERSION_RETRY_MS = 300;
const SEND_LOGS_CONFIRM =
  'Send your 3 newest packet logs to the Korvane developer?\n\n' +
  'Packet logs are raw game traffic recorded while packet logging was on, including character names. ' +
  'Only the developer can open them, and they are deleted after 30 days.';

const q = (selector) => document.querySelector(selector);

function openBuildLink(key) {
  const url = buildText(key);
  if (url) callBridge('openBrowser', url);
}

function wireSendLogs() {
  const button = q('.sendLogsBtn');
  const status = q('.sendLogsStatus');
  if (!button || button.dataset.bound === 'true') return;
  button.dataset.bound = 'true';
  button.addEventListener('click', async () => {
    if (!window.confirm(t('settings.sendLogs.confirm', SEND_LOGS_CONFIRM))) return;
    button.disabled = true;
    // A shown result stays in the language it was written in.
    if (status) {
      status.removeAttribute('data-i18n');
      status.textContent = t('settings.sendLogs.sending', 'Sending...');
    }
    try {
      const reply = await callBridge('sendLogsToDev');
      const code = reply && typeof reply === 'object' && reply.code !== undefined && reply.code !== null ? toText(reply.code) : '?';
      if (status) status.textContent = format('settings.sendLogs.sent', { code }, 'Sent. Your report code is {code}: give it to the developer on Discord.');
    } catch (err) {
      if (status) status.textContent = format('settings.sendLogs.failed', { error: toText(err) }, 'Could not send: {error}');
    } finally {
      button.disabled = false;
    }
  });
}

export function wirePanelButtons(app) {
  const reset = q('.resetDetectionBtn');
  if (reset) {
    reset.addEventListener('click', () => {
      callBridge('resetAutoDetection');
      app.identity.refreshConnectionInfo();
    });
  }
  const resetAll = q('.resetAllSettingsBtn');
  if (resetAll) resetAll.addEventListener('click', () => app.resetAllSettings());
  const advancedToggle = q('.settingsAdvancedToggle');
  const advanced = q('.settingsAdvanced');
  if (advancedToggle && advanced) {
    advancedToggle.addEventListener('click', () => {
      advanced.hidden = !advanced.hidden;
      advancedToggle.setAttribute('aria-expanded', advanced.hidden ? 'false' : 'true');
    });
  }
  const close = q('.settingsClose');
  if (close && app.view !== 'settings') close.addEventListener('click', () => app.settings.closeSettingsPanel());
  wireSendLogs();
  const links = [
    ['.settingsVersionValue', 'releasesUrl'],
    ['.settingsDiscordBtn', 'discordInviteUrl'],
    ['.settingsWebsiteBtn', 'websiteUrl'],
  ];
  for (const [selector, key] of links) {
    const button = q(selector);
    if (button) button.addEventListener('click', () => openBuildLink(key));
  }
}

// A link the build does not set is not shown.
export function updateSettingsFooter() {
  const discord = q('.settingsDiscordBtn');
  if (discord) discord.hidden = !buildText('discordInviteUrl');
  const site = q('.settingsWebsiteBtn');
  if (site) {
    const name = buildText('websiteName');
    site.hidden = !(buildText('websiteUrl') && name);
    site.textContent = name;
  }
}

// The version shows as soon as the bridge knows it.
export function createVersionDisplay() {
  let retry = 0;
  const update = () => {
    const button = q('.settingsVersionValue');
    if (!button) return;
    const version = toText(callData('getVersion')).replace(/^[vV]/, '');
    if (version) {
      button.textContent = 'v' + version;
      return;
    }
    button.textContent = '-';
    if (retry) return;
    retry = setTimeout(() => {
      retry = 0;
      update();
    }, VERSION_RETRY_MS);
  };
  return update;
}
