#pragma once
// The body of every command, by the file it lives in; the command table
// (app/commands/command_table.cpp) names each one in its command's row. A body that answers
// when it returns takes the context and the arguments; a task body answers later through its
// responder.

#include "app/commands/arguments.h"
#include "app/commands/command_context.h"
#include "app/commands/command_result.h"
#include "app/commands/responder.h"

namespace korvane::app::commands {

// account_cache_commands.cpp: The cached account status and signing out.
CommandResult account_status_cached(const CommandContext& context, const Arguments& args);
CommandResult account_sign_out(const CommandContext& context, const Arguments& args);

// account_commands.cpp: Account, sharing, the web, updates and logs for the developer.
void account_status(CommandContext context, Arguments args, Responder responder);
void account_begin_link(CommandContext context, Arguments args, Responder responder);
void fetch_url(CommandContext context, Arguments args, Responder responder);
void upload_fight(CommandContext context, Arguments args, Responder responder);
void share_status(CommandContext context, Arguments args, Responder responder);
void preview_share(CommandContext context, Arguments args, Responder responder);
CommandResult open_url(const CommandContext& context, const Arguments& args);
void send_logs_to_dev(CommandContext context, Arguments args, Responder responder);
CommandResult show_update_window(const CommandContext& context, const Arguments& args);

// app_info_commands.cpp: What the program is.
CommandResult discord_activity_available(const CommandContext& context, const Arguments& args);
CommandResult get_app_version(const CommandContext& context, const Arguments& args);

// capture_control_commands.cpp: Capture devices and the capture switch.
CommandResult get_available_devices(const CommandContext& context, const Arguments& args);
CommandResult set_manual_device(const CommandContext& context, const Arguments& args);
CommandResult reset_auto_detection(const CommandContext& context, const Arguments& args);
CommandResult suspend_capture(const CommandContext& context, const Arguments& args);
CommandResult is_capture_suspended(const CommandContext& context, const Arguments& args);

// capture_status.cpp: The capture's state.
CommandResult get_capture_status(const CommandContext& context, const Arguments& args);

// details_request_commands.cpp: Details requests between windows, and the monitors.
CommandResult request_details_view(const CommandContext& context, const Arguments& args);
CommandResult take_pending_details_request(const CommandContext& context, const Arguments& args);
CommandResult list_monitors(const CommandContext& context, const Arguments& args);

// diagnostics_commands.cpp: Logging switches and diagnostics.
CommandResult set_debug_logging(const CommandContext& context, const Arguments& args);
CommandResult set_packet_logging(const CommandContext& context, const Arguments& args);
CommandResult log_from_ui(const CommandContext& context, const Arguments& args);
CommandResult debug_status(const CommandContext& context, const Arguments& args);
CommandResult is_admin(const CommandContext& context, const Arguments& args);
CommandResult get_aion2_window_title(const CommandContext& context, const Arguments& args);
CommandResult test_auto_hide(const CommandContext& context, const Arguments& args);

// fight_commands.cpp: Saved fights read.
CommandResult load_fight(const CommandContext& context, const Arguments& args);
CommandResult export_fight_json(const CommandContext& context, const Arguments& args);
CommandResult get_fight_history(const CommandContext& context, const Arguments& args);

// fight_file_commands.cpp: Saved fights written and deleted.
CommandResult delete_fight(const CommandContext& context, const Arguments& args);
CommandResult save_fight(const CommandContext& context, const Arguments& args);

// identity_commands.cpp: The combat reset and the user's own character.
CommandResult reset_combat(const CommandContext& context, const Arguments& args);
CommandResult bind_local_actor_id(const CommandContext& context, const Arguments& args);
CommandResult bind_local_nickname(const CommandContext& context, const Arguments& args);
CommandResult set_character_name(const CommandContext& context, const Arguments& args);

// meter_queries.cpp: The meter, the details and the target mode.
CommandResult get_ping(const CommandContext& context, const Arguments& args);
CommandResult get_details_context(const CommandContext& context, const Arguments& args);
CommandResult get_dps_snapshot(const CommandContext& context, const Arguments& args);
CommandResult get_skill_details(const CommandContext& context, const Arguments& args);
CommandResult set_target_mode(const CommandContext& context, const Arguments& args);

// replay_command.cpp: Replaying a packet log.
void replay_file(CommandContext context, Arguments args, Responder responder);

// screenshot_commands.cpp: Screenshots and the skill-icon cache.
void capture_screenshot(CommandContext context, Arguments args, Responder responder);
CommandResult default_screenshot_folder(const CommandContext& context, const Arguments& args);
void choose_screenshot_folder(CommandContext context, Arguments args, Responder responder);
CommandResult read_cached_icon(const CommandContext& context, const Arguments& args);
CommandResult write_cached_icon(const CommandContext& context, const Arguments& args);

// settings_commands.cpp: The language and clearing the settings.
CommandResult set_language(const CommandContext& context, const Arguments& args);
CommandResult clear_settings(const CommandContext& context, const Arguments& args);

// settings_queries.cpp: Reading and changing settings.
CommandResult get_settings(const CommandContext& context, const Arguments& args);
CommandResult update_settings(const CommandContext& context, const Arguments& args);

// window_commands.cpp: Windows and the overlay lock.
CommandResult overlay_lock_supported_command(const CommandContext& context, const Arguments& args);
CommandResult is_overlay_locked(const CommandContext& context, const Arguments& args);
CommandResult set_overlay_locked(const CommandContext& context, const Arguments& args);
CommandResult set_lock_button_rect(const CommandContext& context, const Arguments& args);
CommandResult start_drag(const CommandContext& context, const Arguments& args);
CommandResult resize_window(const CommandContext& context, const Arguments& args);
CommandResult open_settings_window(const CommandContext& context, const Arguments& args);
CommandResult close_settings_window(const CommandContext& context, const Arguments& args);
CommandResult tool_window_ready(const CommandContext& context, const Arguments& args);
CommandResult close_tool_window(const CommandContext& context, const Arguments& args);
CommandResult open_details_window(const CommandContext& context, const Arguments& args);
CommandResult details_window_ready(const CommandContext& context, const Arguments& args);
CommandResult close_details_window(const CommandContext& context, const Arguments& args);
CommandResult quit_app(const CommandContext& context, const Arguments& args);

}  // namespace korvane::app::commands
