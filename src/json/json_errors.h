#pragma once
// The error texts of the record readers.

#include <cstddef>
#include <string>
#include <string_view>

namespace korvane::json {

std::string invalid_type_text(std::string_view found, std::string_view expected);
std::string invalid_value_text(std::string_view found, std::string_view expected);
std::string invalid_length_text(std::size_t length, std::string_view expected);
std::string missing_field_text(std::string_view key);
std::string duplicate_field_text(std::string_view key);
// `string "text"`, the text written as a JSON string.
std::string describe_json_string(std::string_view text);

}  // namespace korvane::json
