// The diagnostics the pages ask for: the two logging switches, a log line on a page's
// behalf, and the status queries (capture lock, ping, elevation, the game's window).
#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/app_state.h"
#include "app/commands/command_bodies.h"
#include "app/commands/command_log.h"
#include "app/commands/settings_command_parts.h"
#include "config/settings.h"
#include "json/json_record.h"
#include "logging/debug_log.h"
#include "logging/packet_log.h"
#include "platform/process_privileges.h"
#include "platform/window_detector.h"

namespace korvane::app::commands {
namespace {

constexpr std::size_t kUiLogCharacters = 300;

// The desktop's windows are read afresh at every call: nothing here is cached.
std::unique_ptr<platform::GameWindowDetector> desktop_windows() {
  return platform::make_game_window_detector();
}

// A switch turned on again (or off again) changes nothing; the key is stored either way and
// the file rewritten only when its value changes.
template <auto Switch>
CommandResult switch_logging(std::string_view key, const CommandContext& context,
                             const Arguments& args) {
  AppState& state = *context.state;
  const bool enabled = args.boolean("enabled");
  Switch(enabled, state.data_dir);
  config::settings_set(*state.settings, key, enabled ? "true" : "false");
  return CommandResult::null();
}

// The length of the UTF-8 sequence a byte leads; continuation and invalid bytes count as one,
// so a cut never runs past the text.
std::size_t sequence_length(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

}  // namespace

CommandResult set_debug_logging(const CommandContext& context, const Arguments& args) {
  return switch_logging<&logging::set_debug_file_logging>("dpsMeter.debugLoggingEnabled", context,
                                                          args);
}

CommandResult set_packet_logging(const CommandContext& context, const Arguments& args) {
  return switch_logging<&logging::set_raw_packet_logging>("dpsMeter.saveRawPackets", context, args);
}

CommandResult log_from_ui(const CommandContext&, const Arguments& args) {
  command_log().warn("UI: {}", ui_log_text(args.text("message")));
  return CommandResult::null();
}

CommandResult debug_status(const CommandContext& context, const Arguments&) {
  auto windows = desktop_windows();
  return CommandResult::json(
      debug_status_json(*context.state, *windows, platform::is_process_elevated()));
}

CommandResult is_admin(const CommandContext&, const Arguments&) {
  return CommandResult::json(platform::is_process_elevated() ? "true" : "false");
}

CommandResult get_aion2_window_title(const CommandContext&, const Arguments&) {
  return CommandResult::json(
      json::write_json(desktop_windows()->find_game_window(), json::JsonLayout::Compact));
}

CommandResult test_auto_hide(const CommandContext&, const Arguments&) {
  return CommandResult::json(auto_hide_probe_json(*desktop_windows()));
}

std::string ui_log_text(std::string_view message) {
  std::size_t end = 0;
  for (std::size_t count = 0; end < message.size() && count < kUiLogCharacters; ++count) {
    end += sequence_length(static_cast<unsigned char>(message[end]));
  }
  const std::string_view kept = message.substr(0, std::min(end, message.size()));

  std::string out;
  out.reserve(kept.size());
  for (std::size_t i = 0; i < kept.size(); ++i) {
    const auto byte = static_cast<unsigned char>(kept[i]);
    switch (byte) {
      case '\n':
        out += "\\n";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\t':
        out += "\\t";
        continue;
      case '\\':
        out += "\\\\";
        continue;
      default:
        break;
    }
    if (byte < 0x20 || byte == 0x7F) {
      out += fmt::format("\\u{:04x}", byte);
      continue;
    }
    // C1 controls (U+0080..U+009F) and the line and paragraph separators end lines too.
    if (byte == 0xC2 && i + 1 < kept.size()) {
      const auto next = static_cast<unsigned char>(kept[i + 1]);
      if (next >= 0x80 && next <= 0x9F) {
        out += fmt::format("\\u{:04x}", next);
        ++i;
        continue;
      }
    }
    if (byte == 0xE2 && i + 2 < kept.size() && static_cast<unsigned char>(kept[i + 1]) == 0x80) {
      const auto last = static_cast<unsigned char>(kept[i + 2]);
      if (last == 0xA8 || last == 0xA9) {
        out += last == 0xA8 ? "\\u2028" : "\\u2029";
        i += 2;
        continue;
      }
    }
    out += kept[i];
  }
  return out;
}

std::string debug_status_json(const AppState& state, platform::GameWindowDetector& windows,
                              bool elevated) {
  // Each read takes the detector's mutex for itself: the pair may straddle a lock change.
  const std::optional<std::uint16_t> port = state.capture_control->locked_port();
  const std::optional<std::string> device = state.capture_control->locked_device();
  const std::optional<std::uint32_t> ping = state.capture_stats->latest_ping();
  const std::uint64_t generation = state.store->revision();
  const std::optional<std::string> title = windows.find_game_window();

  json::JsonWriter out(json::JsonLayout::Compact);
  out.open_object();
  json::write_json_member(out, "aion2Window", title);
  json::write_json_member(out, "damageGeneration", generation);
  json::write_json_member(out, "device", device);
  json::write_json_member(out, "isAdmin", elevated);
  json::write_json_member(out, "ping", ping);
  json::write_json_member(out, "port", port);
  out.close_object();
  return out.take();
}

std::string auto_hide_probe_json(platform::GameWindowDetector& windows) {
  const bool foreground = windows.is_game_foreground();
  const std::optional<std::string> title = windows.find_game_window();
  json::JsonWriter out(json::JsonLayout::Compact);
  out.open_object();
  json::write_json_member(out, "aion2_foreground", foreground);
  json::write_json_member(out, "aion2_title", title);
  out.close_object();
  return out.take();
}

}  // namespace korvane::app::commands
