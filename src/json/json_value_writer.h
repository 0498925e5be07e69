#pragma once
// A parsed JSON value written back as text, members in the value's own (ascending key)
// order: for values that pass through the program unchanged, such as a page's request.

#include <string>

#include "json/json_value.h"
#include "json/json_writer.h"

namespace korvane::json {

void write_json_value(JsonWriter& writer, const JsonValue& value);
std::string to_compact_json(const JsonValue& value);

}  // namespace korvane::json
