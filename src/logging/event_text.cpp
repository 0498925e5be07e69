/*
 * Joins an event's fields into one line in their given order, and separately shortens text by
 * bytes without splitting a UTF-8 character.
 */
#include "logging/event_text.h"

#include <fmt/format.h>

namespace korvane::logging {

EventField::EventField(std::string_view field_name, double number)
    : name(field_name), value(fmt::format("{}", number)) {}

std::string collect_event_text(std::span<const EventField> fields) {
  std::string text;
  for (const EventField& field : fields) {
    if (field.name == "message") {
      text = field.value;
      continue;
    }
    if (!text.empty()) text += ' ';
    text += field.name;
    text += '=';
    text += field.value;
  }
  return text;
}

std::string cut_log_text(std::string_view text) {
  if (text.size() <= kMaxLogTextBytes) return std::string(text);
  // Three bytes are held back for the dots. A three-byte character at 236 moves the cut from 237
  // to 236, and the result has 239 bytes.
  std::size_t cut = kMaxLogTextBytes - 3;
  // A UTF-8 continuation byte (10xxxxxx) at the cut means it falls inside a character.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  std::string out(text.substr(0, cut));
  out += "...";
  return out;
}

}  // namespace korvane::logging
