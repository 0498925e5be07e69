// The settings map and its changes; a change reaches every window as "setting-changed".
#include <map>
#include <string>

#include "app/app_state.h"
#include "app/commands/command_bodies.h"
#include "app/commands/events.h"
#include "config/settings.h"
#include "json/json_record.h"

namespace korvane::app::commands {
CommandResult get_settings(const CommandContext& context, const Arguments&) {
  const config::SettingsEntries entries = config::settings_entries(*context.state->settings);
  // Sorted, so the same settings always give the same text.
  const std::map<std::string, std::string> sorted(entries.begin(), entries.end());
  return CommandResult::json(json::write_json(sorted, json::JsonLayout::Compact));
}

CommandResult update_settings(const CommandContext& context, const Arguments& args) {
  const std::string& key = args.text("key");
  const std::string& value = args.text("value");
  // A change the file did not take is not announced: the next start would not show it. One
  // the store refused is not made at all, and the caller is told why.
  const config::SettingChange change = config::settings_set(*context.state->settings, key, value);
  if (change.refused) return CommandResult::error(*change.refused);
  if (change.changed && change.saved) {
    json::JsonWriter payload(json::JsonLayout::Compact);
    payload.open_object();
    json::write_json_member(payload, "key", key);
    json::write_json_member(payload, "value", value);
    payload.close_object();
    emit_to_every_window(*context.app, "setting-changed", payload.take());
  }
  return CommandResult::null();
}

}  // namespace korvane::app::commands
