// Settings of the build that the pages read, from the bundle's /data/build_config.json. The
// build writes that file from its settings; web/'s own copy leaves every value empty, and an
// address that is not set is a feature that makes no request. Read once per script, at its
// first use, with a blocking request: the answer is a small local file.
const CONFIG_PATH = '/data/build_config.json';

let config = null;

function read() {
  try {
    const request = new XMLHttpRequest();
    request.open('GET', CONFIG_PATH, false);
    request.send();
    if (request.status !== 200) return {};
    const value = JSON.parse(request.responseText);
    return value && typeof value === 'object' && !Array.isArray(value) ? value : {};
  } catch (_) {
    // Among others, the page bundle answers a missing file with the page itself.
    return {};
  }
}

export function buildConfig() {
  if (!config) config = Object.freeze(read());
  return config;
}

// A text setting, trimmed; "" when unset or not text.
export function buildText(key) {
  const value = buildConfig()[key];
  return typeof value === 'string' ? value.trim() : '';
}
