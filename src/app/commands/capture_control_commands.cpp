// Steering packet capture from the pages: the device list and the preferred device, a fresh
// start of the port detection, and the switch that suspends capture.
#include <atomic>
#include <optional>
#include <string>
#include <string_view>

#include "app/app_state.h"
#include "app/commands/command_bodies.h"
#include "app/commands/command_log.h"
#include "app/commands/settings_command_parts.h"
#include "base/unicode_text.h"
#include "capture/pcap_devices.h"
#include "json/json_record.h"

namespace korvane::app::commands {
CommandResult get_available_devices(const CommandContext&, const Arguments&) {
  // The library is bound for this call only, so a capture library installed while the
  // program runs is found at the next call.
  return CommandResult::json(device_list_json(capture::list_capture_device_names()));
}

CommandResult set_manual_device(const CommandContext& context, const Arguments& args) {
  const std::string_view device = base::trim_unicode_whitespace(args.text("device"));
  // Blank means automatic choice; the current lock stays until the next lock decision.
  context.state->capture_control->set_preferred_device(
      device.empty() ? std::nullopt : std::optional<std::string_view>(device));
  return CommandResult::null();
}

CommandResult reset_auto_detection(const CommandContext& context, const Arguments&) {
  AppState& state = *context.state;
  state.capture_control->clear_port_lock();
  state.capture_stats->reset_ping_state();
  return CommandResult::null();
}

CommandResult suspend_capture(const CommandContext& context, const Arguments& args) {
  const bool suspended = args.boolean("suspended");
  context.state->capture_suspended->exchange(suspended, std::memory_order_seq_cst);
  command_log().info("Capture {}", suspended ? "suspended" : "resumed");
  return CommandResult::null();
}

CommandResult is_capture_suspended(const CommandContext& context, const Arguments&) {
  return CommandResult::json(context.state->capture_suspended->load() ? "true" : "false");
}

std::string device_list_json(const capture::PcapResult<std::vector<std::string>>& devices) {
  if (!devices.ok()) return "[]";
  return json::write_json(devices.value(), json::JsonLayout::Compact);
}

}  // namespace korvane::app::commands
