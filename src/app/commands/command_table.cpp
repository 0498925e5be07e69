#include "app/commands/command_table.h"

namespace korvane::app::commands {
namespace {

using K = ArgKind;
constexpr bool kOptional = true;

constexpr ArgSpec kSkillDetailsArgs[] = {{"targetId", K::Int32},
                                         {"actorIds", K::Int32List, kOptional}};
constexpr ArgSpec kModeArgs[] = {{"mode", K::Text}};
constexpr ArgSpec kSettingArgs[] = {{"key", K::Text}, {"value", K::Text}};
constexpr ArgSpec kIdArgs[] = {{"id", K::Text}};
constexpr ArgSpec kRecordArgs[] = {{"record", K::FightRecord}};
constexpr ArgSpec kResizeArgs[] = {
    {"width", K::Number}, {"height", K::Number}, {"scale", K::Number, kOptional}};
constexpr ArgSpec kRectArgs[] = {{"x", K::Number},
                                 {"y", K::Number},
                                 {"width", K::Number},
                                 {"height", K::Number},
                                 {"scale", K::Number}};
constexpr ArgSpec kLabelArgs[] = {{"label", K::Text}};
constexpr ArgSpec kLockedArgs[] = {{"locked", K::Boolean}};
constexpr ArgSpec kMonitorArgs[] = {{"monitorIndex", K::UInt64}};
constexpr ArgSpec kPayloadArgs[] = {{"payload", K::Json}};
constexpr ArgSpec kLanguageArgs[] = {{"language", K::Text}};
constexpr ArgSpec kEnabledArgs[] = {{"enabled", K::Boolean}};
constexpr ArgSpec kSuspendedArgs[] = {{"suspended", K::Boolean}};
constexpr ArgSpec kDeviceArgs[] = {{"device", K::Text}};
constexpr ArgSpec kMessageArgs[] = {{"message", K::Text}};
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
constexpr ArgSpec kActorIdArgs[] = {{"actorId", K::Int64}};
constexpr ArgSpec kCharacterNameArgs[] = {{"name", K::Text}, {"manual", K::Boolean, kOptional}};
constexpr ArgSpec kNicknameArgs[] = {{"actorId", K::Int64}, {"nickname", K::Text}};
constexpr ArgSpec kFilePathArgs[] = {{"filePath", K::Text}};
constexpr ArgSpec kUrlArgs[] = {{"url", K::Text}};
constexpr ArgSpec kFightIdArgs[] = {{"fightId", K::Text}};
constexpr ArgSpec kUpdateArgs[] = {{"current", K::Text},
                                   {"latest", K::Text},
                                   {"msiUrl", K::Text},
                                   {"archUrl", K::Text, kOptional},
                                   {"debUrl", K::Text, kOptional},
                                   {"rpmUrl", K::Text, kOptional}};

constexpr Runs kNow = Runs::AtOnce;
constexpr Runs kTask = Runs::Task;
constexpr std::uint8_t kAppState = kApp | kState;
constexpr std::uint8_t kAppWindow = kApp | kWindow;
constexpr std::span<const ArgSpec> kNoArgs;

constexpr CommandSpec kCommands[] = {
    // Queries and state.
    {"get_ping", kNow, kState, kNoArgs},
    {"discord_activity_available", kNow, kNothing, kNoArgs},
    {"get_details_context", kNow, kState, kNoArgs},
    {"get_dps_snapshot", kNow, kState, kNoArgs},
    {"get_skill_details", kNow, kState, kSkillDetailsArgs},
    {"set_target_mode", kNow, kState, kModeArgs},
    {"get_settings", kNow, kState, kNoArgs},
    {"update_settings", kNow, kAppState, kSettingArgs},
    {"get_capture_status", kNow, kState, kNoArgs},
    {"delete_fight", kNow, kState, kIdArgs},
    {"save_fight", kNow, kState, kRecordArgs},
    {"account_status_cached", kNow, kState, kNoArgs},
    {"account_sign_out", kNow, kState, kNoArgs},
    {"get_app_version", kNow, kNothing, kNoArgs},
    // Windows and the overlay.
    {"overlay_lock_supported", kNow, kNothing, kNoArgs},
    {"start_drag", kNow, kAppState, kNoArgs},
    {"close_settings_window", kNow, kApp, kNoArgs},
    {"details_window_ready", kNow, kAppWindow, kNoArgs},
    {"resize_window", kNow, kApp, kResizeArgs},
    {"close_tool_window", kNow, kWindow, kNoArgs},
    {"set_lock_button_rect", kNow, kState, kRectArgs},
    {"is_overlay_locked", kNow, kState, kNoArgs},
    {"tool_window_ready", kNow, kApp, kLabelArgs},
    {"close_details_window", kNow, kApp, kNoArgs},
    {"set_overlay_locked", kNow, kApp, kLockedArgs},
    {"quit_app", kNow, kApp, kNoArgs},
    {"open_details_window", kTask, kApp, kMonitorArgs},
    {"open_settings_window", kTask, kApp, kNoArgs},
    // Details requests and monitors.
    {"request_details_view", kTask, kApp, kPayloadArgs},
    {"take_pending_details_request", kNow, kWindow, kNoArgs},
    {"list_monitors", kNow, kApp, kNoArgs},
    // Settings, diagnostics and capture control.
    {"get_available_devices", kNow, kNothing, kNoArgs},
    {"reset_auto_detection", kNow, kState, kNoArgs},
    {"set_language", kNow, kState, kLanguageArgs},
    {"is_capture_suspended", kNow, kState, kNoArgs},
    {"set_packet_logging", kNow, kState, kEnabledArgs},
    {"get_aion2_window_title", kNow, kNothing, kNoArgs},
    {"test_auto_hide", kNow, kNothing, kNoArgs},
    {"set_debug_logging", kNow, kState, kEnabledArgs},
    {"suspend_capture", kNow, kState, kSuspendedArgs},
    {"set_manual_device", kNow, kState, kDeviceArgs},
    {"clear_settings", kNow, kState, kNoArgs},
    {"debug_status", kNow, kState, kNoArgs},
    {"is_admin", kNow, kNothing, kNoArgs},
    {"log_from_ui", kNow, kNothing, kMessageArgs},
    // Screenshots and the icon cache.
    {"capture_screenshot", kTask, kAppWindow, kScreenshotArgs},
    {"choose_screenshot_folder", kTask, kWindow, kCurrentFolderArgs},
    {"default_screenshot_folder", kNow, kNothing, kNoArgs},
    {"write_cached_icon", kNow, kState, kIconWriteArgs},
    {"read_cached_icon", kNow, kState, kIconReadArgs},
    // Combat and fights.
    {"load_fight", kNow, kState, kIdArgs},
    {"export_fight_json", kNow, kState, kRecordArgs},
    {"bind_local_actor_id", kNow, kState, kActorIdArgs},
    {"set_character_name", kNow, kState, kCharacterNameArgs},
    {"reset_combat", kNow, kState, kNoArgs},
    {"bind_local_nickname", kNow, kState, kNicknameArgs},
    {"get_fight_history", kTask, kState, kNoArgs},
    {"replay_file", kTask, kState, kFilePathArgs},
    // Account, sharing and the web.
    {"account_status", kTask, kState, kNoArgs},
    {"fetch_url", kTask, kNothing, kUrlArgs},
    {"upload_fight", kTask, kState, kFightIdArgs},
    {"share_status", kTask, kState, kNoArgs},
    {"preview_share", kTask, kState, kFightIdArgs},
    {"open_url", kNow, kState, kUrlArgs},
    // Updates.
    {"show_update_window", kTask, kApp, kUpdateArgs},
    // Online services.
    {"send_logs_to_dev", kTask, kState, kNoArgs},
    {"account_begin_link", kTask, kAppState, kNoArgs},
};

static_assert(std::size(kCommands) == kCommandCount);

}  // namespace

std::span<const CommandSpec> command_table() {
  return kCommands;
}

const CommandSpec* find_command(std::string_view name) {
  for (const CommandSpec& spec : kCommands) {
    if (spec.name == name) return &spec;
  }
  return nullptr;
}

std::size_t command_index(const CommandSpec& spec) {
  return static_cast<std::size_t>(&spec - kCommands);
}

}  // namespace korvane::app::commands
