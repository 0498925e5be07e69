// The translation service: the factory `createI18n` and the page's service `i18n`.
import { createI18n } from '../i18n/service.js';

window.createI18n = createI18n;
window.i18n = createI18n({
  defaultLanguage: 'en',
  storageKey: 'dpsMeter.language',
  supportedLanguages: ['en', 'de', 'es', 'fr', 'ja', 'ko', 'pt', 'ru', 'zh-Hant', 'zh-Hans'],
});
