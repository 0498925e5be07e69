/*
 * Turns a JsonValue back into text by walking it depth first and issuing one JsonWriter call per
 * token. Layout is left to the writer, which makes the same walk serve both compact and pretty
 * output.
 */
#include "json/json_value_writer.h"

namespace korvane::json {

void write_json_value(JsonWriter& writer, const JsonValue& value) {
  switch (value.kind()) {
    case JsonValue::Kind::Null:
      writer.null();
      return;
    case JsonValue::Kind::Boolean:
      writer.boolean(value.as_bool());
      return;
    case JsonValue::Kind::Unsigned:
      writer.integer(value.as_unsigned());
      return;
    case JsonValue::Kind::Negative:
      writer.integer(value.as_negative());
      return;
    case JsonValue::Kind::Float:
      writer.number(value.as_float());
      return;
    case JsonValue::Kind::String:
      writer.string(value.as_string());
      return;
    case JsonValue::Kind::Array:
      writer.open_array();
      for (const JsonValue& element : value.as_array()) {
        // The separator belongs to the container: element() here and key() below put the comma and
        // line break before each entry, so the recursive call adds just the value itself.
        writer.element();
        write_json_value(writer, element);
      }
      writer.close_array();
      return;
    case JsonValue::Kind::Object:
      writer.open_object();
      for (const JsonMember& member : value.as_object()) {
        writer.key(member.key);
        write_json_value(writer, member.value);
      }
      writer.close_object();
      return;
  }
}

std::string to_compact_json(const JsonValue& value) {
  JsonWriter writer(JsonLayout::Compact);
  write_json_value(writer, value);
  return writer.take();
}

}  // namespace korvane::json
