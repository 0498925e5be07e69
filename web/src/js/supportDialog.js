// The support dialog (#supportModal): the author's donation pages, wallet addresses and QR
// pictures. Every target is a setting of the build (KV_BUILD_CONFIG.support); a build that
// sets none gets a dialog saying there is nothing to show. Opened by `openSupportDialog` of
// `DpsApp` or by any `.supportBtn` of the page.
(function () {
  'use strict';

  const LOG = '[Korvane]';
  const QR_KINDS = ['afdian', 'kofi', 'wechat'];
  const NOTHING_TEXT = 'This build lists no ways to support the author.';

  function t(key, fallback) {
    const i18n = window.i18n;
    return i18n && typeof i18n.t === 'function' ? i18n.t(key, fallback) : fallback;
  }

  function language() {
    const i18n = window.i18n;
    return i18n && typeof i18n.getLanguage === 'function' ? String(i18n.getLanguage() || '') : '';
  }

  const isChinese = () => language().startsWith('zh');

  function config() {
    const build = window.KV_BUILD_CONFIG || {};
    const support = build.support && typeof build.support === 'object' ? build.support : {};
    const text = (key) => (typeof support[key] === 'string' ? support[key].trim() : '');
    const qr = Array.isArray(support.qrKinds) ? support.qrKinds.filter((k) => QR_KINDS.includes(k)) : [];
    return {
      urls: { afdian: text('afdianUrl'), kofi: text('kofiUrl'), paypal: text('paypalUrl') },
      copies: { btc: text('btcAddress'), eth: text('ethAddress'), usdc: text('usdcAddress') },
      qr: new Set(qr),
    };
  }

  function copyText(text) {
    const fallback = () => {
      const area = document.createElement('textarea');
      area.value = text;
      area.setAttribute('readonly', '');
      area.style.position = 'fixed';
      area.style.opacity = '0';
      document.body.appendChild(area);
      area.select();
      let ok = false;
      try {
        ok = document.execCommand('copy');
      } catch (_) {
        ok = false;
      }
      area.remove();
      return ok;
    };
    try {
      if (navigator.clipboard && typeof navigator.clipboard.writeText === 'function') {
        return navigator.clipboard.writeText(text).then(
          () => true,
          () => fallback(),
        );
      }
    } catch (_) {
      /* fall through */
    }
    return Promise.resolve(fallback());
  }

  function el(tag, className, text) {
    const node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = text;
    return node;
  }

  let modal = null;
  let built = false;
  let cfg = null;

  function part(selector) {
    return modal ? modal.querySelector(selector) : null;
  }

  function hasTarget(kind) {
    return !!(cfg.urls[kind] || cfg.copies[kind] || cfg.qr.has(kind));
  }

  function supportButton(kind, label, ariaKey, ariaFallback) {
    const button = el('button', 'supportIconButton', label);
    button.type = 'button';
    button.dataset.support = kind;
    button.setAttribute('aria-label', t(ariaKey, ariaFallback));
    button.dataset.ariaKey = ariaKey;
    if (cfg.urls[kind]) button.dataset.url = cfg.urls[kind];
    if (cfg.copies[kind]) button.dataset.copy = cfg.copies[kind];
    if (cfg.qr.has(kind)) button.dataset.qr = './assets/' + kind + '.png';
    button.addEventListener('click', () => onButton(button));
    return button;
  }

  function build() {
    if (built) return !!modal;
    built = true;
    modal = document.getElementById('supportModal');
    if (!modal) return false;
    cfg = config();
    modal.textContent = '';
    const card = el('div', 'supportCard');
    const header = el('div', 'supportCardHeader');
    const title = el('div', '', '');
    title.id = 'supportModalTitle';
    header.appendChild(title);
    const close = el('button', 'supportClose', '×');
    close.type = 'button';
    close.setAttribute('aria-label', t('support.aria.close', 'Close'));
    close.addEventListener('click', () => closeDialog());
    header.appendChild(close);
    card.appendChild(header);

    const image = el('img', 'supportQrImage');
    image.alt = '';
    image.hidden = true;
    card.appendChild(image);

    const buttons = el('div', 'supportButtons');
    const primary = supportButton(isChinese() ? 'afdian' : 'kofi', '', 'support.aria.kofi', 'Support on Ko-fi');
    primary.classList.add('supportPrimaryButton');
    buttons.appendChild(primary);
    const others = [
      ['wechat', t('support.label.wechat', 'WeChat'), 'support.aria.wechat', 'Support on WeChat'],
      ['paypal', 'PayPal', 'support.aria.paypal', 'Support on PayPal'],
      ['btc', 'BTC', 'support.aria.btc', 'Copy BTC address'],
      ['eth', 'ETH', 'support.aria.eth', 'Copy ETH address'],
      ['usdc', 'USDC', 'support.aria.usdc', 'Copy USDC address'],
    ];
    for (const [kind, label, key, fallback] of others) {
      if (hasTarget(kind)) buttons.appendChild(supportButton(kind, label, key, fallback));
    }
    card.appendChild(buttons);

    const nothing = el('div', 'supportNothing', NOTHING_TEXT);
    card.appendChild(nothing);
    const status = el('div', 'supportCopyStatus', '');
    card.appendChild(status);
    modal.appendChild(card);

    // A click on the backdrop, outside the card, closes the dialog.
    modal.addEventListener('click', (event) => {
      if (event.target === modal) closeDialog();
    });
    applyLanguage();
    return true;
  }

  // The primary button follows the language: Afdian for Chinese, Ko-fi otherwise.
  function applyLanguage() {
    if (!modal || !cfg) return;
    const primary = part('.supportPrimaryButton');
    if (primary) {
      const kind = isChinese() ? 'afdian' : 'kofi';
      primary.dataset.support = kind;
      primary.textContent = kind === 'afdian' ? '爱发电' : 'Ko-fi';
      const key = 'support.aria.' + kind;
      primary.setAttribute('aria-label', t(key, kind === 'afdian' ? 'Support on Afdian' : 'Support on Ko-fi'));
      delete primary.dataset.url;
      delete primary.dataset.qr;
      if (cfg.urls[kind]) primary.dataset.url = cfg.urls[kind];
      if (cfg.qr.has(kind)) primary.dataset.qr = './assets/' + kind + '.png';
      primary.hidden = !hasTarget(kind);
    }
    for (const button of modal.querySelectorAll('.supportIconButton:not(.supportPrimaryButton)')) {
      const key = button.dataset.ariaKey;
      if (key) button.setAttribute('aria-label', t(key, button.getAttribute('aria-label') || ''));
      if (button.dataset.support === 'wechat') button.textContent = t('support.label.wechat', 'WeChat');
    }
    const shown = [...modal.querySelectorAll('.supportIconButton')].some((b) => !b.hidden);
    const nothing = part('.supportNothing');
    if (nothing) nothing.hidden = shown;
    const close = part('.supportClose');
    if (close) close.setAttribute('aria-label', t('support.aria.close', 'Close'));
    showQr(isChinese() ? 'afdian' : 'kofi');
  }

  function showQr(kind) {
    const image = part('.supportQrImage');
    const title = part('#supportModalTitle');
    for (const button of modal.querySelectorAll('.supportIconButton')) {
      button.classList.toggle('active', button.dataset.support === kind && !!button.dataset.qr);
    }
    if (image) {
      if (cfg.qr.has(kind)) {
        image.src = './assets/' + kind + '.png';
        image.hidden = false;
      } else {
        image.removeAttribute('src');
        image.hidden = true;
      }
    }
    if (title) {
      if (kind === 'wechat') title.textContent = t('support.titleWechat', 'Support the author on WeChat');
      else title.textContent = t('support.title', isChinese() ? 'Support the author on Afdian' : 'Support the author on Ko-fi');
    }
  }

  function setStatus(text) {
    const status = part('.supportCopyStatus');
    if (status) status.textContent = text;
  }

  function onButton(button) {
    const kind = button.dataset.support || '';
    if (button.dataset.qr) showQr(kind);
    if (button.dataset.url) {
      const b = window.javaBridge;
      if (b && typeof b.openBrowser === 'function') b.openBrowser(button.dataset.url);
    }
    if (button.dataset.copy) {
      copyText(button.dataset.copy)
        .then((ok) => {
          if (ok) setStatus(t('support.copy.' + kind, 'Copied ' + kind.toUpperCase()));
        })
        .catch(() => {});
    }
  }

  function onKey(event) {
    if (event.key !== 'Escape' || !isDialogOpen()) return;
    // Escape closes the dialog only, not the window it sits in.
    event.stopPropagation();
    event.preventDefault();
    closeDialog();
  }

  function isDialogOpen() {
    return !!modal && modal.classList.contains('isOpen');
  }

  function openDialog() {
    if (!build() || !modal) return false;
    modal.classList.add('isOpen');
    modal.setAttribute('aria-hidden', 'false');
    setStatus('');
    return true;
  }

  function closeDialog() {
    if (!modal) return;
    modal.classList.remove('isOpen');
    modal.setAttribute('aria-hidden', 'true');
  }

  window.addEventListener('keydown', onKey, true);
  document.addEventListener('click', (event) => {
    const target = event.target && event.target.closest ? event.target.closest('.supportBtn') : null;
    if (target) openDialog();
  });
  if (window.i18n && typeof window.i18n.onChange === 'function') {
    window.i18n.onChange(() => {
      try {
        if (build()) applyLanguage();
      } catch (err) {
        console.error(LOG + ' support dialog', err);
      }
    });
  }

  window.KvSupportDialog = { open: openDialog, close: closeDialog, isOpen: isDialogOpen };
  (window.kvDpsAppParts = window.kvDpsAppParts || []).push({
    openSupportDialog: () => openDialog(),
  });
})();
