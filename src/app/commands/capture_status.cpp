// The capture and identity status the settings window polls, the global hotkeys another
// program holds, whether an account service and a Discord application are known, the
// languages whose names the resource data folder holds, and whether the settings file is kept.
// Each field is read under its own short lock, so the fields need not describe one instant.
#include <optional>
#include <string>
#include <vector>

#include "account/service_address.h"
#include "app/app_state.h"
#include "app/capture_notice.h"
#include "app/commands/command_bodies.h"
#include "app/commands/identity_fields.h"
#include "config/settings.h"
#include "i18n/lookup.h"
#include "json/json_record.h"
#include "presence/presence_loop.h"

namespace korvane::app::commands {
namespace {

// "reload", "toggle", "lock": the hotkeys that do nothing because another program has them.
std::vector<std::string> refused_hotkeys(std::uint32_t bits) {
  std::vector<std::string> names;
  if ((bits & kReloadHotkeyBit) != 0) names.emplace_back("reload");
  if ((bits & kToggleHotkeyBit) != 0) names.emplace_back("toggle");
  if ((bits & kLockHotkeyBit) != 0) names.emplace_back("lock");
  return names;
}

// None while an account service is known; else why nothing can reach one, the text the
// account commands give when they are refused for it.
std::optional<std::string> account_service_missing() {
  if (account::api_base_url()) return std::nullopt;
  return account::no_service_address_text();
}

// None when the build names a Discord application; else why no activity can be shown.
std::optional<std::string> discord_activity_missing() {
  if (!presence::built_in_discord_application_id().empty()) return std::nullopt;
  return "this build has no Discord application id (the build setting "
         "KV_DISCORD_APPLICATION_ID is empty), so it shows no Discord activity";
}

}  // namespace

CommandResult get_capture_status(const CommandContext& context, const Arguments&) {
  const AppState& state = *context.state;
  std::optional<std::uint16_t> port;
  std::optional<std::string> device;
  if (state.capture_control) {
    port = state.capture_control->locked_port();
    device = state.capture_control->locked_device();
  }
  const store::DataStorage& store = *state.store;
  const std::optional<std::int64_t> local_player_id = store.local_actor_id();
  const std::optional<std::string> character_name = read_character_name(store);
  const bool from_game = character_name_from_game(store);

  std::optional<CaptureOffNotice> capture_off;
  {
    AppState& shared = *context.state;
    std::lock_guard lock(shared.capture_off.mutex);
    capture_off = shared.capture_off.value;
  }

  // Keys in byte order.
  json::JsonWriter out(json::JsonLayout::Compact);
  out.open_object();
  json::write_json_member(out, "accountServiceMissing", account_service_missing());
  // Why capture is off, for as long as it is: pages that load after the notice still say so.
  out.key("captureOff");
  if (capture_off) {
    write_capture_off(out, *capture_off);
  } else {
    out.null();
  }
  json::write_json_member(out, "characterName", character_name);
  json::write_json_member(out, "characterNameFromGame", from_game);
  json::write_json_member(out, "device", device.value_or(""));
  json::write_json_member(out, "discordActivityMissing", discord_activity_missing());
  json::write_json_member(out, "hotkeysRefused", refused_hotkeys(state.hotkeys_refused.load()));
  json::write_json_member(out, "ip", device.value_or("127.0.0.1"));
  json::write_json_member(out, "languages",
                          state.resource_data_dir
                              ? i18n::name_table_languages(*state.resource_data_dir)
                              : std::vector<std::string>{});
  json::write_json_member(out, "localPlayerId", local_player_id);
  json::write_json_member(out, "locked", port.has_value());
  json::write_json_member(out, "port", port);
  // A settings file that could not be read is kept as it is: the settings view says so.
  json::write_json_member(out, "settingsKept",
                          state.settings ? state.settings->kept_file_notice() : std::nullopt);
  out.close_object();
  return CommandResult::json(out.take());
}

}  // namespace korvane::app::commands
