#pragma once
// Builds the text of one log event from its fields, and bounds its length.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace korvane::logging {

// One name=value field of a structured event, its value already rendered as text
// (strings as they are, integers in decimal, booleans as true/false).
struct EventField {
  EventField(std::string_view field_name, std::string_view text) : name(field_name), value(text) {}
  EventField(std::string_view field_name, const char* text) : name(field_name), value(text) {}
  EventField(std::string_view field_name, const std::string& text)
      : name(field_name), value(text) {}
  EventField(std::string_view field_name, bool flag)
      : name(field_name), value(flag ? "true" : "false") {}
  template <typename Integer>
  requires std::is_integral_v<Integer> EventField(std::string_view field_name, Integer number)
      : name(field_name), value(std::to_string(number)) {}
  EventField(std::string_view field_name, double number);

  std::string name;
  std::string value;
};

// Visits the fields in order: "message" replaces everything collected so far,
// every other field appends "name=value" (after one blank when the text is not empty).
std::string collect_event_text(std::span<const EventField> fields);

// Texts longer than 240 bytes keep their first 237 bytes (backed off to a character
// start) followed by "...".
inline constexpr std::size_t kMaxLogTextBytes = 240;
std::string cut_log_text(std::string_view text);

}  // namespace korvane::logging
