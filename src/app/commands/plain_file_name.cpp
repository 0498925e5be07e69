/*
 * One scan refuses a name at its first forbidden byte, and the rejection quotes the id as a JSON
 * string.
 */
#include "app/commands/plain_file_name.h"

#include "json/json_writer.h"

namespace korvane::app::commands {

bool is_plain_file_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (const char c : name) {
    // Where char is signed, a UTF-8 byte such as 0xC3 is negative and would pass for a control
    // character without this cast.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || c == ':' || byte < 0x20 || byte == 0x7f) return false;
  }
  return true;
}

std::string invalid_fight_id_text(std::string_view id) {
  std::string text = "Invalid fight id ";
  json::append_json_string(text, id);
  return text;
}

}  // namespace korvane::app::commands
