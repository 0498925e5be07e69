/*
 * Reads each hotkey's text from the settings and runs it through the given parser, using that
 * key's own fallback when no usable spec comes out.
 */
#include "app/hotkey_settings.h"

namespace korvane::app {
namespace {

HotkeySpec read_one(const config::SettingsStore& settings, std::string_view key,
                    const HotkeyParser& parse, HotkeySpec fallback) {
  const std::string text = config::settings_get(settings, key).value_or("");
  // Calling an empty std::function throws, so a missing parser yields the fallback instead.
  if (!parse) return fallback;
  return parse(text).value_or(fallback);
}

}  // namespace

HotkeyChoice read_hotkey_settings(const config::SettingsStore& settings,
                                  const HotkeyParser& parse) {
  return {read_one(settings, "dpsMeter.hotkey", parse, kReloadHotkeyFallback),
          read_one(settings, "dpsMeter.toggleWindowHotkey", parse, kToggleHotkeyFallback),
          read_one(settings, "dpsMeter.lockHotkey", parse, kLockHotkeyFallback)};
}

}  // namespace korvane::app
