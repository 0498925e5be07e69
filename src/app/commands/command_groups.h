#pragma once
// Each group of command bodies adds its own to the registry; register_all_commands calls
// every group. A new group is one file with its register function and one line there.

#include "app/commands/command_registry.h"

namespace korvane::app::commands {

// The bodies of every command that has one so far.
void register_all_commands(CommandRegistry& registry);

// A registry holding every body so far.
CommandRegistry all_commands();

void register_app_info_commands(CommandRegistry& registry);
void register_meter_queries(CommandRegistry& registry);
void register_settings_queries(CommandRegistry& registry);
void register_capture_status(CommandRegistry& registry);
void register_fight_file_commands(CommandRegistry& registry);
void register_account_cache_commands(CommandRegistry& registry);
void register_identity_commands(CommandRegistry& registry);
void register_fight_commands(CommandRegistry& registry);
void register_replay_command(CommandRegistry& registry);
void register_window_commands(CommandRegistry& registry);
void register_details_request_commands(CommandRegistry& registry);
void register_screenshot_commands(CommandRegistry& registry);
void register_account_commands(CommandRegistry& registry);

}  // namespace korvane::app::commands
