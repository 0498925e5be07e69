// The language of the game-data names and the reset of every setting; with them the
// capture-control and diagnostics bodies register here.
#include <string>

#include "app/app_state.h"
#include "app/commands/command_bodies.h"
#include "app/commands/command_log.h"
#include "app/commands/settings_command_parts.h"
#include "config/settings.h"
#include "i18n/lookup.h"

namespace korvane::app::commands {
CommandResult set_language(const CommandContext& context, const Arguments& args) {
  AppState& state = *context.state;
  const std::string& language = args.text("language");
  command_log().info("Language change requested: {}", language);
  if (state.resource_data_dir) {
    // The table files are looked up by one of the supported codes only, so no page text
    // reaches the path; any other code loads the English tables.
    i18n::load_name_tables(state.skill_names, state.npc_names, *state.resource_data_dir,
                           i18n::supported_language(language));
  } else {
    command_log().warn("No i18n data dir available for language reload");
  }
  config::settings_set(*state.settings, "dpsMeter.language", language);
  return CommandResult::null();
}

CommandResult clear_settings(const CommandContext& context, const Arguments&) {
  // Only the stored settings: what they set at start keeps running until the next start.
  config::clear_settings(*context.state->settings);
  return CommandResult::null();
}

}  // namespace korvane::app::commands
