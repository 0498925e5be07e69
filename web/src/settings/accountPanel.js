// The account group of the settings view: device-code sign-in to the account service, who is
// signed in, and the switches for automatic upload, the Discord activity and supporter colours.
// It builds itself into the element `.accountPanelMount` of the settings panel; the bridge
// calls `refreshAccountPanel` on "account-changed" (with its payload) and on "settings-shown"
// (without one). When the capture status says that no account service is known, the controls
// that need one are disabled and the state line says so in a sentence, the back end's reason
// in its tooltip; the same for the Discord switch when the build names no Discord application.
import { errorText, LOG } from '../lib/text.js';
import { parseObject } from '../lib/json.js';
import { callBridge } from '../lib/bridge.js';
import { t, format, translateMarkup, onLanguageChange } from '../lib/translate.js';

const MARKUP = `
  <div class="accountGroupTitle" data-i18n="settings.account.title">Korvane Account</div>
  <div class="accountRow">
    <span class="accountState" data-i18n="settings.account.signedOut">Not signed in</span>
    <button class="accountConnectBtn" type="button" data-i18n="settings.account.connect">Sign in</button>
    <button class="accountSignOutBtn" type="button" hidden data-i18n="settings.account.signOut">Sign out</button>
  </div>
  <div class="accountHint" data-i18n="settings.account.hint">Signing in syncs your characters and settings with the maker's web site.</div>
  <div class="accountCodeBox" hidden>
    <div class="accountCodePrompt" data-i18n="settings.account.codePrompt">Approve this code in your browser:</div>
    <div class="accountCode"></div>
    <div class="accountCodeHint" data-i18n="settings.account.codeHint">The page should have opened already. The code expires in 10 minutes.</div>
  </div>
  <label class="accountSwitch" data-i18n-title="settings.account.autoUploadHint">
    <input type="checkbox" class="autoUploadCheckbox">
    <span data-i18n="settings.account.autoUpload">Upload boss fights automatically</span>
  </label>
  <div class="discordActivityGroup" hidden>
    <label class="accountSwitch discordActivitySwitch" data-i18n-title="settings.discord.activityHint">
      <input type="checkbox" class="discordActivityCheckbox">
      <span data-i18n="settings.discord.activity">Show what I'm playing in Discord</span>
    </label>
    <div class="accountHint discordActivityNote" hidden></div>
  </div>
  <label class="accountSwitch" data-i18n-title="settings.showSupporterColorsHint">
    <input type="checkbox" class="showSupporterColorsCheckbox">
    <span data-i18n="settings.showSupporterColors">Show supporter colours</span>
  </label>`;

function elements() {
  const group = document.querySelector('.accountGroup');
  const q = (selector) => (group ? group.querySelector(selector) : null);
  return {
    group,
    state: q('.accountState'),
    connect: q('.accountConnectBtn'),
    signOut: q('.accountSignOutBtn'),
    codeBox: q('.accountCodeBox'),
    code: q('.accountCode'),
    discordGroup: q('.discordActivityGroup'),
    autoUpload: q('.autoUploadCheckbox'),
    discord: q('.discordActivityCheckbox'),
    discordSwitch: q('.discordActivitySwitch'),
    discordNote: q('.discordActivityNote'),
    supporters: q('.showSupporterColorsCheckbox'),
  };
}

// Builds the group into its mount point; answers false when the page has none.
function mount() {
  if (document.querySelector('.accountGroup')) return true;
  const host = document.querySelector('.accountPanelMount');
  if (!host) return false;
  const group = document.createElement('div');
  group.className = 'accountGroup';
  group.innerHTML = MARKUP;
  host.appendChild(group);
  translateMarkup(group);
  return true;
}

export class AccountPanel {
  constructor(app) {
    this.app = app;
    this.ready = false;
    // The state line is written from a producer, so that a language change can write it again.
    this.stateText = null;
    this.stateDetail = null;
    // The back end's reason when no account service is known, else null.
    this.serviceMissing = null;
    // The back end's reason when the build names no Discord application, else null.
    this.discordMissing = null;
    this.who = null;
  }

  // The capture status says whether an account service is known: without one, signing in and
  // uploading cannot work, so their controls are disabled. Supporter colours and the Discord
  // activity need no account service; the activity needs the build's Discord application.
  applyAccountService() {
    if (!this.ready) return;
    const status = parseObject(callBridge('getConnectionInfo'));
    const reasonOf = (value) => (typeof value === 'string' && value ? value : null);
    this.applyDiscordApplication(reasonOf(status.discordActivityMissing));
    const reason = reasonOf(status.accountServiceMissing);
    if (reason === this.serviceMissing) return;
    this.serviceMissing = reason;
    const ui = elements();
    if (ui.autoUpload) ui.autoUpload.disabled = reason !== null;
    if (ui.group) this.paintAccount(this.who);
  }

  // Without an application the switch could be ticked and would show nothing: it is off and
  // disabled, and the line under it says why.
  applyDiscordApplication(reason) {
    if (reason === this.discordMissing) return;
    this.discordMissing = reason;
    const ui = elements();
    if (ui.discord) {
      ui.discord.disabled = reason !== null;
      ui.discord.checked = reason === null && this.app.safeGetSetting('dpsMeter.discordActivity') === 'true';
    }
    this.paintDiscordNote();
  }

  // The switch's tooltip promises a status: without an application it gives the reason.
  paintDiscordNote() {
    const reason = this.discordMissing;
    const ui = elements();
    if (ui.discordSwitch && reason !== null) ui.discordSwitch.title = reason;
    if (!ui.discordNote) return;
    ui.discordNote.hidden = reason === null;
    ui.discordNote.textContent = reason === null ? '' : t('settings.discord.unavailable', 'Not available: this build has no Discord application id.');
    ui.discordNote.title = reason || '';
  }

  // The sign-in button answers again, unless there is no service to sign in to.
  giveConnectBack(ui) {
    if (ui.connect) ui.connect.disabled = this.serviceMissing !== null;
  }

  // `detail`, when given, is the line's tooltip in place of the line itself.
  setState(producer, detail) {
    const { state } = elements();
    if (!state) return;
    this.stateText = producer;
    this.stateDetail = detail || null;
    // The panel writes the state from here on, no longer the markup's key.
    state.removeAttribute('data-i18n');
    state.textContent = producer();
    // A failure stays one line long, the whole text in reach as its tooltip; a sentence that
    // comes with a reason of its own is shown whole, on two lines if need be.
    state.classList.toggle('isSentence', !!detail);
    state.title = detail || state.textContent;
  }

  bindSwitch(box, key, defaultOn, apply) {
    const app = this.app;
    if (!box) return;
    const stored = app.safeGetSetting(key);
    box.checked = defaultOn ? stored !== 'false' : stored === 'true';
    box.addEventListener('change', () => {
      app.safeSetSetting(key, box.checked ? 'true' : 'false');
      if (apply) apply(box.checked);
    });
  }

  setupAccountPanel() {
    if (this.ready || !mount()) return;
    this.ready = true;
    const ui = elements();
    const meter = this.app.meter;
    this.bindSwitch(ui.autoUpload, 'dpsMeter.autoUpload', false);
    this.bindSwitch(ui.discord, 'dpsMeter.discordActivity', false);
    this.bindSwitch(ui.supporters, 'dpsMeter.showSupporterColors', true, (on) => {
      meter.showSupporterColors = on;
      meter.renderCurrentRows();
    });
    if (ui.connect) ui.connect.addEventListener('click', () => this.beginAccountLink());
    if (ui.signOut) {
      ui.signOut.addEventListener('click', () => {
        try {
          callBridge('accountSignOut');
        } catch (err) {
          console.error(LOG + ' accountSignOut', err);
        }
        this.refreshAccountPanel();
      });
    }
    Promise.resolve(callBridge('discordActivityAvailable'))
      .then((available) => {
        if (available === true && ui.discordGroup) ui.discordGroup.hidden = false;
      })
      .catch(() => {});
    onLanguageChange(() => {
      if (this.stateText) this.setState(this.stateText, this.stateDetail);
      this.paintDiscordNote();
    });
    this.applyAccountService();
    this.refreshAccountPanel();
  }

  async refreshAccountPanel(result) {
    const ui = elements();
    if (!ui.group) return;
    if (result && typeof result === 'object' && result.connected === false) {
      this.setState(() => format('settings.account.failed', { error: result.error }, 'Sign-in failed: {error}'));
      if (ui.codeBox) ui.codeBox.hidden = true;
      this.giveConnectBack(ui);
      return;
    }
    if (!result) {
      const cached = await Promise.resolve(callBridge('accountStatusCached')).catch(() => null);
      if (cached && typeof cached === 'object' && 'who' in cached) this.paintAccount(cached.who);
    }
    let who = null;
    try {
      who = await callBridge('accountStatus');
    } catch (_) {
      who = null;
    }
    this.paintAccount(who === undefined ? null : who);
  }

  paintAccount(who) {
    const ui = elements();
    if (!ui.group) return;
    const signedIn = who !== null && who !== undefined;
    this.who = signedIn ? who : null;
    // A sign-in waiting for approval keeps its code until the outcome arrives.
    if (!signedIn && ui.codeBox && !ui.codeBox.hidden) return;
    if (signedIn && ui.codeBox) ui.codeBox.hidden = true;
    const missing = this.serviceMissing;
    if (ui.connect) ui.connect.hidden = signedIn;
    this.giveConnectBack(ui);
    if (ui.signOut) ui.signOut.hidden = !signedIn;
    if (!signedIn) {
      // A player needs the plain sentence; the back end's reason (also in its log) stays in
      // the tooltip.
      if (missing !== null) this.setState(() => t('settings.account.noService', 'Sign-in is off: no account service is set up for this meter.'), missing);
      else this.setState(() => t('settings.account.signedOut', 'Not signed in'));
      return;
    }
    const name = typeof who.displayName === 'string' ? who.displayName : typeof who.display_name === 'string' ? who.display_name : '';
    const supporter = who.supporter === true;
    this.setState(() => {
      const text = format('settings.account.signedIn', { name }, 'Signed in as {name}');
      return supporter ? text + ' · ' + t('settings.account.supporter', 'Supporter') : text;
    });
  }

  async beginAccountLink() {
    const ui = elements();
    if (!ui.connect) return;
    ui.connect.disabled = true;
    let grant;
    try {
      grant = await callBridge('accountBeginLink');
    } catch (err) {
      const error = errorText(err);
      this.setState(() => format('settings.account.failed', { error }, 'Sign-in failed: {error}'));
      this.giveConnectBack(ui);
      return;
    }
    const code = grant && typeof grant === 'object' && typeof grant.userCode === 'string' ? grant.userCode : '';
    if (!code) {
      this.giveConnectBack(ui);
      return;
    }
    if (ui.code) ui.code.textContent = code;
    if (ui.codeBox) ui.codeBox.hidden = false;
    this.setState(() => t('settings.account.working', 'Waiting for approval…'));
    // The button stays disabled until "account-changed" tells the outcome.
  }
}
