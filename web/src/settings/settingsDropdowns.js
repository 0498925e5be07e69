// Every dropdown of the settings view, built again from the current settings after each choice,
// when the monitor list arrives and after a language change.
import { toText } from '../lib/text.js';
import { t, format, currentLanguage, languageHasOwnTexts } from '../lib/translate.js';
import { storageSet } from '../lib/storage.js';
import { THEMES } from '../meter/look.js';
import { fillDropdown } from './dropdown.js';
import { LANGUAGES, THEME_NAMES, LAYOUTS, DEFAULT_MODES, ADVANCED, themeColours, monitorLabel } from './choices.js';

const q = (selector) => document.querySelector(selector);

// English, the languages whose names the resource data folder holds (all of them while the
// back end has not said which), and the current one, so that it can be seen and left. A
// language without interface texts of its own says so under the choice: its names switch,
// its texts stay English.
function languageDropdown(settings, rebuild) {
  const current = currentLanguage();
  const offered = settings.resourceLanguages;
  const options = LANGUAGES.filter(([code]) => code === 'en' || code === current || !offered || offered.includes(code));
  fillDropdown(
    q('.languageDropdown'),
    options.map(([value, label]) => ({ value, label })),
    current,
    (code) => {
      storageSet('dpsMeter.language', code);
      if (window.i18n) Promise.resolve(window.i18n.setLanguage(code)).then(rebuild);
      rebuild();
    },
  );
  const hint = q('.languageHint');
  if (!hint) return;
  const entry = LANGUAGES.find(([code]) => code === current);
  const missing = !!entry && !languageHasOwnTexts();
  hint.hidden = !missing;
  hint.textContent = missing ? format('settings.language.notInstalled', { language: entry[1] }, 'The {language} interface texts are not installed; English stands.') : '';
}

// A theme's bar as the meter paints it: its fill from 30 % to 62 % over the HUD background.
// A solid fill would put light themes' white names on a light box (Elyos).
function barBackground(fill) {
  const over = (share) => 'color-mix(in srgb, ' + fill + ' ' + share + '%, rgb(9, 13, 24))';
  return 'linear-gradient(90deg, ' + over(30) + ', ' + over(62) + ')';
}

// Each theme's item shows the theme's own colours.
function themeDropdown(app, rebuild) {
  const stored = app.safeGetSetting('dpsMeter.theme');
  const themes = THEMES.map((id) => {
    const colours = themeColours(id);
    return {
      value: id,
      label: t('settings.theme.options.' + id, THEME_NAMES[id]),
      paint: (node) => {
        node.style.background = barBackground(colours.fill);
        node.style.color = colours.text;
        node.style.textShadow = colours.shadow;
      },
    };
  }).sort((a, b) => a.label.localeCompare(b.label));
  fillDropdown(q('.themeDropdown'), themes, THEMES.includes(stored) ? stored : 'aion2', (id) => {
    app.look.applyTheme(id, { persist: true });
    rebuild();
  });
}

function layoutDropdown(app, rebuild) {
  fillDropdown(
    q('.meterLayoutDropdown'),
    LAYOUTS.map(([value, key, fallback]) => ({ value, label: t(key, fallback) })),
    app.look.getMeterLayout(),
    (name) => {
      app.look.setMeterLayout(name, { persist: true });
      rebuild();
    },
  );
}

function defaultModeDropdown(app, rebuild) {
  const stored = app.safeGetSetting('dpsMeter.defaultMeterMode');
  fillDropdown(
    q('.defaultMeterModeDropdown'),
    DEFAULT_MODES.map(([value, label]) => ({ value, label })),
    DEFAULT_MODES.some(([m]) => m === stored) ? stored : 'bossTargets',
    (mode) => {
      app.safeSetSetting('dpsMeter.defaultMeterMode', mode);
      app.meter.setTargetSelection(mode, { syncBackend: true, reason: 'default mode' });
      app.meter.fetchDps();
      rebuild();
    },
  );
}

function advancedDropdowns(app, rebuild) {
  for (const choice of ADVANCED) {
    fillDropdown(
      q(choice.dropdown),
      choice.options.map(([value, key, fallback]) => ({ value, label: t(key, fallback) })),
      toText(app.safeGetSetting(choice.key)),
      (value) => {
        app.safeSetSetting(choice.key, value);
        app.meter.fetchDps();
        rebuild();
      },
    );
  }
}

// "Off" and every monitor; a missing display or a refusal says more than the one-display
// note, so it stays.
function detailsMonitorDropdown(settings, rebuild) {
  const monitor = settings.detailsMonitor;
  const monitors = Array.isArray(settings.monitors) ? settings.monitors : [];
  const options = [{ value: 'off', label: t('settings.detailsMonitor.off', 'Off') }].concat(
    monitors.map((m, position) => ({ value: toText(m.index), label: monitorLabel(m, position) })),
  );
  const stored = toText(settings.app.safeGetSetting('dpsMeter.detailsMonitor'));
  fillDropdown(q('.detailsMonitorDropdown'), options, options.some((o) => o.value === stored) ? stored : 'off', (value) => {
    monitor.applyDetailsMonitor(value, { persist: true }).then(rebuild);
    rebuild();
  });
  const plainHint = !monitor.hintKind || monitor.hintKind === 'single';
  if (monitors.length <= 1 && plainHint) monitor.setHint(t('settings.detailsMonitor.single', 'Only one display detected — connect a second screen to use this.'));
  else if (monitors.length > 1 && monitor.hintKind === 'single') monitor.setHint('');
}

export function buildSettingsDropdowns(settings) {
  const app = settings.app;
  const rebuild = () => settings.initializeSettingsDropdowns();
  languageDropdown(settings, rebuild);
  themeDropdown(app, rebuild);
  layoutDropdown(app, rebuild);
  defaultModeDropdown(app, rebuild);
  advancedDropdowns(app, rebuild);
  detailsMonitorDropdown(settings, rebuild);
  settings.captureDevice.refill();
}
