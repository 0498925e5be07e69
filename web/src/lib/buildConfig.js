// Settings of the build that the pages read. The bundler writes them into the page scripts as
// the value of `__KV_BUILD_SETTINGS__` (tools/embed/bundle_scripts.js); a build leaves every
// address unset unless told otherwise, and an address that is not set is a feature that makes
// no request.
/* global __KV_BUILD_SETTINGS__ */
const config = Object.freeze(__KV_BUILD_SETTINGS__);

export function buildConfig() {
  return config;
}

// A text setting, trimmed; "" when unset or not text.
export function buildText(key) {
  const value = config[key];
  return typeof value === 'string' ? value.trim() : '';
}
