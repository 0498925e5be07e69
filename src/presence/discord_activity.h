#pragma once
// The activity as Discord receives it, and its JSON form inside SET_ACTIVITY.

#include <cstdint>
#include <optional>
#include <string>

#include "presence/activity_content.h"

namespace korvane::json {
class JsonWriter;
}

namespace korvane::presence {

struct DiscordActivity {
  std::string details;
  std::optional<std::string> state;
  std::int64_t start_ms = 0;  // elapsed-time counter start, ms since 1970
  std::optional<std::string> large_image;
  std::optional<std::string> large_text;
  std::string small_image;
  std::string small_text;
  bool operator==(const DiscordActivity&) const = default;
};

// What is sent for the content: the state only when not empty, the class picture (with the
// character line as its hover text) only with an image key, always the program's own picture.
DiscordActivity build_discord_activity(const ActivityContent& content, std::int64_t game_start_ms);

// {"details":..,"state":..,"timestamps":{"start":..},"assets":{..}}; absent fields left out.
void write_discord_activity(json::JsonWriter& json, const DiscordActivity& activity);
std::string discord_activity_json(const DiscordActivity& activity);

}  // namespace korvane::presence
