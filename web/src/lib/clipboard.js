// Copies a text: through the clipboard interface where the page may use it, else through a
// selected hidden text area. Answers a promise of whether it worked.
export function copyText(text) {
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
    /* the text area instead */
  }
  return Promise.resolve(fallback());
}
