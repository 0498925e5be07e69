#pragma once
// What a command body answers: its value as compact JSON text, or an error text that
// rejects the call.

#include <string>
#include <string_view>
#include <utility>

namespace korvane::app::commands {

struct CommandResult {
  bool ok = true;
  // ok: the reply's compact JSON text; else the rejection text (sent as a JSON string).
  std::string text = "null";

  static CommandResult null() { return {}; }
  static CommandResult json(std::string compact_json) { return {true, std::move(compact_json)}; }
  static CommandResult error(std::string text) { return {false, std::move(text)}; }

  bool operator==(const CommandResult&) const = default;
};

// A reply that is one JSON string.
CommandResult json_string_reply(std::string_view text);

}  // namespace korvane::app::commands
