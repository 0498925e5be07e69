#include "app/commands/command_groups.h"

namespace korvane::app::commands {

void register_all_commands(CommandRegistry& registry) {
  register_app_info_commands(registry);
  register_meter_queries(registry);
  register_settings_queries(registry);
  register_capture_status(registry);
  register_fight_file_commands(registry);
  register_account_cache_commands(registry);
  register_identity_commands(registry);
  register_fight_commands(registry);
  register_replay_command(registry);
  register_window_commands(registry);
  register_details_request_commands(registry);
  register_screenshot_commands(registry);
  register_account_commands(registry);
}

CommandRegistry all_commands() {
  CommandRegistry registry;
  register_all_commands(registry);
  return registry;
}

}  // namespace korvane::app::commands
