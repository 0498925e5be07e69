/*
 * Quotes and escapes plain text as JSON before wrapping it as a successful reply.
 */
#include "app/commands/command_result.h"

#include "json/json_writer.h"

namespace korvane::app::commands {

CommandResult json_string_reply(std::string_view text) {
  std::string json;
  json::append_json_string(json, text);
  return CommandResult::json(std::move(json));
}

}  // namespace korvane::app::commands
