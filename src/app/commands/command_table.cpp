/*
 * Lays the commands out as one compile-time array whose rows refer to argument lists and body
 * functions. Lookup scans the array by name and returns a pointer into it, and the offset of that
 * pointer is the index under which a registry files the command's body. Rows therefore have to be
 * passed by reference or pointer, because a copied row has no valid index. The argument lists are
 * named constants since a row holds only a span over its list, not the list itself.
 */
#include "app/commands/command_table.h"

#include "app/commands/command_bodies.h"

namespace korvane::app::commands {
namespace {

using K = ArgKind;
// Names the third ArgSpec field in the lists below; an entry without it is a required argument.
constexpr bool kOptional = true;

// The order of the entries matters, as arguments are read in it: here targetId comes before
// actorIds.
constexpr ArgSpec kSkillDetailsArgs[] = {{"targetId", K::Int32},
                                         {"actorIds", K::Int32List, kOptional}};
constexpr ArgSpec kModeArgs[] = {{"mode", K::Text}};
constexpr ArgSpec kSettingArgs[] = {{"key", K::Text}, {"value", K::Text}};
// Not interchangeable with kFightIdArgs, although both hold one text: keys are matched exactly, so
// a page sending "fightId" would not satisfy "id".
constexpr ArgSpec kIdArgs[] = {{"id", K::Text}};
constexpr ArgSpec kRecordArgs[] = {{"record", K::FightRecord}};
// Only scale may be left out here, while kRectArgs requires its scale as well.
constexpr ArgSpec kResizeArgs[] = {
    {"width", K::Number}, {"height", K::Number}, {"scale", K::Number, kOptional}};
constexpr ArgSpec kRectArgs[] = {{"x", K::Number},
                                 {"y", K::Number},
                                 {"width", K::Number},
                                 {"height", K::Number},
                                 {"scale", K::Number}};
constexpr ArgSpec kLabelArgs[] = {{"label", K::Text}};
constexpr ArgSpec kLockedArgs[] = {{"locked", K::Boolean}};
// Unsigned, so a negative index does not fit the argument's kind.
constexpr ArgSpec kMonitorArgs[] = {{"monitorIndex", K::UInt64}};
// Accepts any JSON value, null included, so the body has to cope with a payload that is not an
// object; stamped_request does this for request_details_view.
constexpr ArgSpec kPayloadArgs[] = {{"payload", K::Json}};
constexpr ArgSpec kLanguageArgs[] = {{"language", K::Text}};
constexpr ArgSpec kEnabledArgs[] = {{"enabled", K::Boolean}};
constexpr ArgSpec kSuspendedArgs[] = {{"suspended", K::Boolean}};
constexpr ArgSpec kDeviceArgs[] = {{"device", K::Text}};
constexpr ArgSpec kMessageArgs[] = {{"message", K::Text}};
// The rectangle is required; the five entries after it may each be absent or null, which both
// count as not given.
constexpr ArgSpec kScreenshotArgs[] = {{"x", K::Number},
                                       {"y", K::Number},
                                       {"width", K::Number},
                                       {"height", K::Number},
                                       {"scale", K::Number, kOptional},
                                       {"includeMeter", K::Boolean, kOptional},
                                       {"saveFile", K::Boolean, kOptional},
                                       {"folder", K::Text, kOptional},
                                       {"filename", K::Text, kOptional}};
constexpr ArgSpec kCurrentFolderArgs[] = {{"current", K::Text, kOptional}};
constexpr ArgSpec kIconWriteArgs[] = {{"key", K::Text}, {"data", K::Text}};
constexpr ArgSpec kIconReadArgs[] = {{"key", K::Text}};
// A single actor id is read with the 64-bit range, unlike the 32-bit ids in kSkillDetailsArgs.
constexpr ArgSpec kActorIdArgs[] = {{"actorId", K::Int64}};
constexpr ArgSpec kCharacterNameArgs[] = {{"name", K::Text}, {"manual", K::Boolean, kOptional}};
constexpr ArgSpec kNicknameArgs[] = {{"actorId", K::Int64}, {"nickname", K::Text}};
constexpr ArgSpec kFilePathArgs[] = {{"filePath", K::Text}};
constexpr ArgSpec kUrlArgs[] = {{"url", K::Text}};
constexpr ArgSpec kFightIdArgs[] = {{"fightId", K::Text}};
// Both versions and msiUrl are required; the other three package links are optional.
constexpr ArgSpec kUpdateArgs[] = {{"current", K::Text},
                                   {"latest", K::Text},
                                   {"msiUrl", K::Text},
                                   {"archUrl", K::Text, kOptional},
                                   {"debUrl", K::Text, kOptional},
                                   {"rpmUrl", K::Text, kOptional}};

constexpr Runs kNow = Runs::AtOnce;
constexpr Runs kTask = Runs::Task;
// The injected parameters are bit flags, so sets are joined with |: kApp (2) and kState (1) give
// 3, and kApp (2) and kWindow (4) give 6.
constexpr std::uint8_t kAppState = kApp | kState;
constexpr std::uint8_t kAppWindow = kApp | kWindow;
// An empty span, so a command without arguments has a list of size zero and needs no special case.
constexpr std::span<const ArgSpec> kNoArgs;

// The signature of the function picks the CommandBodyRef constructor, so a row carries no mark for
// how its body answers. kTask tells only how the body is run: get_fight_history is a task that
// answers by returning, replay_file one that uses a responder. A responder body needs kTask,
// because CommandRegistry::add_task throws for a row that runs at once. A row without kState is
// not rejected for a missing state, which is why request_details_view, listed with kApp alone,
// checks for it in its body.
constexpr CommandSpec kCommands[] = {
    // Queries and state.
    {"get_ping", kNow, kState, kNoArgs, get_ping},
    {"discord_activity_available", kNow, kNothing, kNoArgs, discord_activity_available},
    {"get_details_context", kNow, kState, kNoArgs, get_details_context},
    {"get_dps_snapshot", kNow, kState, kNoArgs, get_dps_snapshot},
    {"get_skill_details", kNow, kState, kSkillDetailsArgs, get_skill_details},
    {"set_target_mode", kNow, kState, kModeArgs, set_target_mode},
    {"get_settings", kNow, kState, kNoArgs, get_settings},
    {"update_settings", kNow, kAppState, kSettingArgs, update_settings},
    {"get_capture_status", kNow, kState, kNoArgs, get_capture_status},
    {"delete_fight", kNow, kState, kIdArgs, delete_fight},
    {"save_fight", kNow, kState, kRecordArgs, save_fight},
    {"account_status_cached", kNow, kState, kNoArgs, account_status_cached},
    {"account_sign_out", kNow, kState, kNoArgs, account_sign_out},
    {"get_app_version", kNow, kNothing, kNoArgs, get_app_version},
    // Windows and the overlay.
    {"overlay_lock_supported", kNow, kNothing, kNoArgs, overlay_lock_supported_command},
    {"start_drag", kNow, kAppState, kNoArgs, start_drag},
    {"close_settings_window", kNow, kApp, kNoArgs, close_settings_window},
    {"details_window_ready", kNow, kAppWindow, kNoArgs, details_window_ready},
    {"resize_window", kNow, kApp, kResizeArgs, resize_window},
    {"close_tool_window", kNow, kWindow, kNoArgs, close_tool_window},
    {"set_lock_button_rect", kNow, kState, kRectArgs, set_lock_button_rect},
    {"is_overlay_locked", kNow, kState, kNoArgs, is_overlay_locked},
    {"tool_window_ready", kNow, kApp, kLabelArgs, tool_window_ready},
    {"close_details_window", kNow, kApp, kNoArgs, close_details_window},
    {"set_overlay_locked", kNow, kApp, kLockedArgs, set_overlay_locked},
    {"quit_app", kNow, kApp, kNoArgs, quit_app},
    {"open_details_window", kTask, kApp, kMonitorArgs, open_details_window},
    {"open_settings_window", kTask, kApp, kNoArgs, open_settings_window},
    // Details requests and monitors.
    {"request_details_view", kTask, kApp, kPayloadArgs, request_details_view},
    {"take_pending_details_request", kNow, kWindow, kNoArgs, take_pending_details_request},
    {"list_monitors", kNow, kApp, kNoArgs, list_monitors},
    // Settings, diagnostics and capture control.
    {"get_available_devices", kNow, kNothing, kNoArgs, get_available_devices},
    {"reset_auto_detection", kNow, kState, kNoArgs, reset_auto_detection},
    {"set_language", kNow, kState, kLanguageArgs, set_language},
    {"is_capture_suspended", kNow, kState, kNoArgs, is_capture_suspended},
    {"set_packet_logging", kNow, kState, kEnabledArgs, set_packet_logging},
    {"get_aion2_window_title", kNow, kNothing, kNoArgs, get_aion2_window_title},
    {"test_auto_hide", kNow, kNothing, kNoArgs, test_auto_hide},
    {"set_debug_logging", kNow, kState, kEnabledArgs, set_debug_logging},
    {"suspend_capture", kNow, kState, kSuspendedArgs, suspend_capture},
    {"set_manual_device", kNow, kState, kDeviceArgs, set_manual_device},
    {"clear_settings", kNow, kState, kNoArgs, clear_settings},
    {"debug_status", kNow, kState, kNoArgs, debug_status},
    {"is_admin", kNow, kNothing, kNoArgs, is_admin},
    {"log_from_ui", kNow, kNothing, kMessageArgs, log_from_ui},
    // Screenshots and the icon cache.
    {"capture_screenshot", kTask, kAppWindow, kScreenshotArgs, capture_screenshot},
    {"choose_screenshot_folder", kTask, kWindow, kCurrentFolderArgs, choose_screenshot_folder},
    {"default_screenshot_folder", kNow, kNothing, kNoArgs, default_screenshot_folder},
    {"write_cached_icon", kNow, kState, kIconWriteArgs, write_cached_icon},
    {"read_cached_icon", kNow, kState, kIconReadArgs, read_cached_icon},
    // Combat and fights.
    {"load_fight", kNow, kState, kIdArgs, load_fight},
    {"export_fight_json", kNow, kState, kRecordArgs, export_fight_json},
    {"bind_local_actor_id", kNow, kState, kActorIdArgs, bind_local_actor_id},
    {"set_character_name", kNow, kState, kCharacterNameArgs, set_character_name},
    {"reset_combat", kNow, kState, kNoArgs, reset_combat},
    {"bind_local_nickname", kNow, kState, kNicknameArgs, bind_local_nickname},
    {"get_fight_history", kTask, kState, kNoArgs, get_fight_history},
    {"replay_file", kTask, kState, kFilePathArgs, replay_file},
    // Account, sharing and the web.
    {"account_status", kTask, kState, kNoArgs, account_status},
    {"fetch_url", kTask, kNothing, kUrlArgs, fetch_url},
    {"upload_fight", kTask, kState, kFightIdArgs, upload_fight},
    {"share_status", kTask, kState, kNoArgs, share_status},
    {"preview_share", kTask, kState, kFightIdArgs, preview_share},
    {"open_url", kNow, kState, kUrlArgs, open_url},
    // Updates.
    {"show_update_window", kTask, kApp, kUpdateArgs, show_update_window},
    // Online services.
    {"send_logs_to_dev", kTask, kState, kNoArgs, send_logs_to_dev},
    {"account_begin_link", kTask, kAppState, kNoArgs, account_begin_link},
};

}  // namespace

// The span covers static storage, so pointers to its rows stay valid while the program runs;
// registry entries keep such pointers.
std::span<const CommandSpec> command_table() {
  return kCommands;
}

// Compares names row by row and returns the first match, so names must be unique: a second row
// with the same name would never be found, and its registry entry would stay empty.
const CommandSpec* find_command(std::string_view name) {
  for (const CommandSpec& spec : kCommands) {
    if (spec.name == name) return &spec;
  }
  return nullptr;
}

// Takes the distance from the start of kCommands, so get_ping gives 0 and
// discord_activity_available gives 1. The spec must be a row of the array itself, as find_command
// and command_table() supply; for a copy the subtraction is undefined.
std::size_t command_index(const CommandSpec& spec) {
  return static_cast<std::size_t>(&spec - kCommands);
}

}  // namespace korvane::app::commands
