/*
 * Carries the composed texts into the fields Discord is sent, and those into JSON. The optional
 * fields hold the decision between the two steps: the builder leaves them unset, and the writer
 * then leaves out the key, so no empty string goes out in its place.
 */
#include "presence/discord_activity.h"

#include "json/json_writer.h"

namespace korvane::presence {

DiscordActivity build_discord_activity(const ActivityContent& content, std::int64_t game_start_ms) {
  DiscordActivity activity;
  activity.details = content.details;
  if (!content.state.empty()) activity.state = content.state;
  activity.start_ms = game_start_ms;
  // Both or neither: the hover text belongs to the class picture, and without a key only the small
  // picture remains.
  if (content.class_image_key) {
    activity.large_image = content.class_image_key;
    activity.large_text = content.character_line;
  }
  activity.small_image = "korvane";
  activity.small_text = "Korvane DPS Meter";
  return activity;
}

// Writes one whole object at the writer's current position, so a caller that nests it must have
// written the key first.
void write_discord_activity(json::JsonWriter& json, const DiscordActivity& activity) {
  json.open_object();
  json.plain_key("details");
  json.string(activity.details);
  if (activity.state) {
    json.plain_key("state");
    json.string(*activity.state);
  }
  json.plain_key("timestamps");
  json.open_object();
  json.plain_key("start");
  json.integer(activity.start_ms);
  json.close_object();
  json.plain_key("assets");
  json.open_object();
  if (activity.large_image) {
    json.plain_key("large_image");
    json.string(*activity.large_image);
  }
  if (activity.large_text) {
    json.plain_key("large_text");
    json.string(*activity.large_text);
  }
  json.plain_key("small_image");
  json.string(activity.small_image);
  json.plain_key("small_text");
  json.string(activity.small_text);
  json.close_object();
  json.close_object();
}

std::string discord_activity_json(const DiscordActivity& activity) {
  json::JsonWriter json(json::JsonLayout::Compact);
  write_discord_activity(json, activity);
  return json.take();
}

}  // namespace korvane::presence
