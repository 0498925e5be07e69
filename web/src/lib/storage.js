// The page's local storage, which may refuse access: reads then give null, writes are dropped.

export function storageGet(key) {
  try {
    return window.localStorage.getItem(key);
  } catch (_) {
    return null;
  }
}

export function storageSet(key, value) {
  try {
    window.localStorage.setItem(key, value);
  } catch (_) {
    /* dropped */
  }
}

export function storageClear() {
  try {
    window.localStorage.clear();
  } catch (_) {
    /* dropped */
  }
}
