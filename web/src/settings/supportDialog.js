// The support dialog (#supportModal): the author's donation pages, wallet addresses and QR
// pictures. Every target is a setting of the build (its "support" group); a build that sets
// none gets a dialog saying there is nothing to show. Opened by `openSupportDialog` or by any
// `.supportBtn` of the page.
import { LOG } from '../lib/text.js';
import { callBridge } from '../lib/bridge.js';
import { t, currentLanguage, onLanguageChange } from '../lib/translate.js';
import { element } from '../lib/dom.js';
import { copyText } from '../lib/clipboard.js';
import { buildConfig } from '../lib/buildConfig.js';

const QR_KINDS = ['afdian', 'kofi', 'wechat'];
const NOTHING_TEXT = 'This build lists no ways to support the author.';
const OTHER_BUTTONS = [
  ['wechat', () => t('support.label.wechat', 'WeChat'), 'support.aria.wechat', 'Support on WeChat'],
  ['paypal', () => 'PayPal', 'support.aria.paypal', 'Support on PayPal'],
  ['btc', () => 'BTC', 'support.aria.btc', 'Copy BTC address'],
  ['eth', () => 'ETH', 'support.aria.eth', 'Copy ETH address'],
  ['usdc', () => 'USDC', 'support.aria.usdc', 'Copy USDC address'],
];

const isChinese = () => currentLanguage().startsWith('zh');
// Afdian for Chinese, Ko-fi otherwise.
const primaryKind = () => (isChinese() ? 'afdian' : 'kofi');
const qrAddress = (kind) => './assets/' + kind + '.png';

function readTargets() {
  const support = buildConfig().support;
  const group = support && typeof support === 'object' ? support : {};
  const text = (key) => (typeof group[key] === 'string' ? group[key].trim() : '');
  const qr = Array.isArray(group.qrKinds) ? group.qrKinds.filter((k) => QR_KINDS.includes(k)) : [];
  return {
    urls: { afdian: text('afdianUrl'), kofi: text('kofiUrl'), paypal: text('paypalUrl') },
    copies: { btc: text('btcAddress'), eth: text('ethAddress'), usdc: text('usdcAddress') },
    qr: new Set(qr),
  };
}

export class SupportDialog {
  constructor() {
    this.modal = null;
    this.built = false;
    this.targets = null;
    window.addEventListener('keydown', (event) => this.onKey(event), true);
    document.addEventListener('click', (event) => {
      const target = event.target && event.target.closest ? event.target.closest('.supportBtn') : null;
      if (target) this.open();
    });
    onLanguageChange(() => {
      try {
        if (this.build()) this.applyLanguage();
      } catch (err) {
        console.error(LOG + ' support dialog', err);
      }
    });
  }

  part(selector) {
    return this.modal ? this.modal.querySelector(selector) : null;
  }

  hasTarget(kind) {
    const c = this.targets;
    return !!(c.urls[kind] || c.copies[kind] || c.qr.has(kind));
  }

  supportButton(kind, label, ariaKey, ariaFallback) {
    const c = this.targets;
    const button = element('button', 'supportIconButton', label);
    button.type = 'button';
    button.dataset.support = kind;
    button.setAttribute('aria-label', t(ariaKey, ariaFallback));
    button.dataset.ariaKey = ariaKey;
    if (c.urls[kind]) button.dataset.url = c.urls[kind];
    if (c.copies[kind]) button.dataset.copy = c.copies[kind];
    if (c.qr.has(kind)) button.dataset.qr = qrAddress(kind);
    button.addEventListener('click', () => this.onButton(button));
    return button;
  }

  header() {
    const header = element('div', 'supportCardHeader');
    const title = element('div', '', '');
    title.id = 'supportModalTitle';
    header.appendChild(title);
    const close = element('button', 'supportClose', '×');
    close.type = 'button';
    close.setAttribute('aria-label', t('support.aria.close', 'Close'));
    close.addEventListener('click', () => this.close());
    header.appendChild(close);
    return header;
  }

  buttons() {
    const buttons = element('div', 'supportButtons');
    const primary = this.supportButton(primaryKind(), '', 'support.aria.kofi', 'Support on Ko-fi');
    primary.classList.add('supportPrimaryButton');
    buttons.appendChild(primary);
    for (const [kind, label, key, fallback] of OTHER_BUTTONS) {
      if (this.hasTarget(kind)) buttons.appendChild(this.supportButton(kind, label(), key, fallback));
    }
    return buttons;
  }

  // Built at its first use; answers whether the page has the dialog.
  build() {
    if (this.built) return !!this.modal;
    this.built = true;
    this.modal = document.getElementById('supportModal');
    if (!this.modal) return false;
    this.targets = readTargets();
    const modal = this.modal;
    modal.textContent = '';
    const card = element('div', 'supportCard');
    card.appendChild(this.header());
    const image = element('img', 'supportQrImage');
    image.alt = '';
    image.hidden = true;
    card.append(image, this.buttons(), element('div', 'supportNothing', NOTHING_TEXT), element('div', 'supportCopyStatus', ''));
    modal.appendChild(card);
    // A click on the backdrop, outside the card, closes the dialog.
    modal.addEventListener('click', (event) => {
      if (event.target === modal) this.close();
    });
    this.applyLanguage();
    return true;
  }

  paintPrimary(primary) {
    const kind = primaryKind();
    primary.dataset.support = kind;
    primary.textContent = kind === 'afdian' ? '爱发电' : 'Ko-fi';
    primary.setAttribute('aria-label', t('support.aria.' + kind, kind === 'afdian' ? 'Support on Afdian' : 'Support on Ko-fi'));
    delete primary.dataset.url;
    delete primary.dataset.qr;
    if (this.targets.urls[kind]) primary.dataset.url = this.targets.urls[kind];
    if (this.targets.qr.has(kind)) primary.dataset.qr = qrAddress(kind);
    primary.hidden = !this.hasTarget(kind);
  }

  applyLanguage() {
    const modal = this.modal;
    if (!modal || !this.targets) return;
    const primary = this.part('.supportPrimaryButton');
    if (primary) this.paintPrimary(primary);
    for (const button of modal.querySelectorAll('.supportIconButton:not(.supportPrimaryButton)')) {
      const key = button.dataset.ariaKey;
      if (key) button.setAttribute('aria-label', t(key, button.getAttribute('aria-label') || ''));
      if (button.dataset.support === 'wechat') button.textContent = t('support.label.wechat', 'WeChat');
    }
    const shown = [...modal.querySelectorAll('.supportIconButton')].some((b) => !b.hidden);
    const nothing = this.part('.supportNothing');
    if (nothing) nothing.hidden = shown;
    const close = this.part('.supportClose');
    if (close) close.setAttribute('aria-label', t('support.aria.close', 'Close'));
    this.showQr(primaryKind());
  }

  showQr(kind) {
    const image = this.part('.supportQrImage');
    const title = this.part('#supportModalTitle');
    for (const button of this.modal.querySelectorAll('.supportIconButton')) {
      button.classList.toggle('active', button.dataset.support === kind && !!button.dataset.qr);
    }
    if (image) {
      if (this.targets.qr.has(kind)) {
        image.src = qrAddress(kind);
        image.hidden = false;
      } else {
        image.removeAttribute('src');
        image.hidden = true;
      }
    }
    if (!title) return;
    if (kind === 'wechat') title.textContent = t('support.titleWechat', 'Support the author on WeChat');
    else title.textContent = t('support.title', isChinese() ? 'Support the author on Afdian' : 'Support the author on Ko-fi');
  }

  setStatus(text) {
    const status = this.part('.supportCopyStatus');
    if (status) status.textContent = text;
  }

  onButton(button) {
    const kind = button.dataset.support || '';
    if (button.dataset.qr) this.showQr(kind);
    if (button.dataset.url) callBridge('openBrowser', button.dataset.url);
    if (button.dataset.copy) {
      copyText(button.dataset.copy)
        .then((ok) => {
          if (ok) this.setStatus(t('support.copy.' + kind, 'Copied ' + kind.toUpperCase()));
        })
        .catch(() => {});
    }
  }

  // Escape closes the dialog only, not the window it sits in.
  onKey(event) {
    if (event.key !== 'Escape' || !this.isOpen()) return;
    event.stopPropagation();
    event.preventDefault();
    this.close();
  }

  isOpen() {
    return !!this.modal && this.modal.classList.contains('isOpen');
  }

  open() {
    if (!this.build() || !this.modal) return false;
    this.modal.classList.add('isOpen');
    this.modal.setAttribute('aria-hidden', 'false');
    this.setStatus('');
    return true;
  }

  close() {
    if (!this.modal) return;
    this.modal.classList.remove('isOpen');
    this.modal.setAttribute('aria-hidden', 'true');
  }
}
