/*
 * Builds the wording of reader errors without any position; the text reader's cursor adds line and
 * column afterwards, while the parsed-value reader passes the text on unchanged.
 */
#include "json/json_errors.h"

#include <fmt/format.h>

#include "json/json_writer.h"

namespace korvane::json {

// `found` arrives already described: "integer `5`" and "struct PingPoint" give "invalid type:
// integer `5`, expected struct PingPoint".
std::string invalid_type_text(std::string_view found, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", found, expected);
}

std::string invalid_value_text(std::string_view found, std::string_view expected) {
  return fmt::format("invalid value: {}, expected {}", found, expected);
}

std::string invalid_length_text(std::size_t length, std::string_view expected) {
  return fmt::format("invalid length {}, expected {}", length, expected);
}

std::string missing_field_text(std::string_view key) {
  return fmt::format("missing field `{}`", key);
}

std::string duplicate_field_text(std::string_view key) {
  return fmt::format("duplicate field `{}`", key);
}

std::string describe_json_string(std::string_view text) {
  std::string out = "string ";
  append_json_string(out, text);
  return out;
}

}  // namespace korvane::json
