// The capture and identity status the settings window polls. Each field is read under its
// own short lock, so the fields need not describe one instant.
#include <optional>
#include <string>

#include "app/app_state.h"
#include "app/capture_notice.h"
#include "app/commands/command_groups.h"
#include "app/commands/identity_fields.h"
#include "json/json_record.h"

namespace korvane::app::commands {
namespace {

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
  json::write_json_member(out, "ip", device.value_or("127.0.0.1"));
  json::write_json_member(out, "localPlayerId", local_player_id);
  json::write_json_member(out, "locked", port.has_value());
  json::write_json_member(out, "port", port);
  out.close_object();
  return CommandResult::json(out.take());
}

}  // namespace

void register_capture_status(CommandRegistry& registry) {
  registry.add("get_capture_status", get_capture_status);
}

}  // namespace korvane::app::commands
