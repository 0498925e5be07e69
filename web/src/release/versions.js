// Version texts of the update check.

export const withV = (text) => (/^[vV]/.test(text) ? text : 'v' + text);

// a.b.c as a × 1 000 000 + b × 1000 + c; a part above 999 carries into the next place.
// Anything after the first "-" marks a pre-release. A part that is not a number gives NaN.
function parseVersion(text) {
  const bare = String(text).trim().replace(/^[vV]/, '');
  const cut = bare.indexOf('-');
  const main = cut >= 0 ? bare.slice(0, cut) : bare;
  const parts = main.split('.');
  const number = (i) => {
    if (i >= parts.length) return 0;
    return /^\d+$/.test(parts[i]) ? Number(parts[i]) : NaN;
  };
  const value = number(0) * 1000000 + number(1) * 1000 + number(2);
  return { value, preRelease: cut >= 0 };
}

// Whether latest is newer than current; a release is newer than its own pre-release.
export function isUpdate(current, latest) {
  const a = parseVersion(current);
  const b = parseVersion(latest);
  if (Number.isNaN(a.value) || Number.isNaN(b.value)) return false;
  if (b.value > a.value) return true;
  return b.value === a.value && a.preRelease && !b.preRelease;
}
