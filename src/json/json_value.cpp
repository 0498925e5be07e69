/*
 * Parses text into a JsonValue tree by recursive descent, and supplies the lookup and error
 * wording for finished values. parse_json_value puts one JsonCursor over the text, and parse_into
 * peeks at a single character to choose the kind, coming back through parse_array and parse_object
 * for nested values. A false from any depth passes straight up, while the error text waits in the
 * shared cursor for parse_json_value to collect. Objects are sorted and deduplicated once, on
 * construction, and the binary search in find depends on that order.
 */
#include "json/json_value.h"

#include <algorithm>

#include "json/json_cursor.h"
#include "json/json_errors.h"

namespace korvane::json {
namespace {

bool parse_into(JsonCursor& cursor, JsonValue& out);

bool parse_array(JsonCursor& cursor, JsonValue& out) {
  JsonValue::Array items;
  // The new element is filled in place. Nested arrays collect into their own local vectors, so
  // this reference stays valid during the recursion, and a failure leaves `out` untouched.
  if (!cursor.read_array([&] { return parse_into(cursor, items.emplace_back()); })) return false;
  out = JsonValue(std::move(items));
  return true;
}

bool parse_object(JsonCursor& cursor, JsonValue& out) {
  JsonValue::Object members;
  // Members pile up in text order, duplicates included; the JsonValue constructor settles both
  // order and duplicates afterwards.
  const bool read = cursor.read_object([&](std::string_view key, const char*) {
    JsonMember& member = members.emplace_back();
    member.key = key;
    return parse_into(cursor, member.value);
  });
  if (!read) return false;
  out = JsonValue(std::move(members));
  return true;
}

bool parse_into(JsonCursor& cursor, JsonValue& out) {
  const int c = cursor.peek();
  switch (c) {
    case '{':
      return parse_object(cursor, out);
    case '[':
      return parse_array(cursor, out);
    case '"': {
      std::string text;
      if (!cursor.read_string(text)) return false;
      out = JsonValue(std::move(text));
      return true;
    }
    case 't':
    case 'f': {
      bool flag = false;
      if (!cursor.read_bool(flag)) return false;
      out = JsonValue(flag);
      return true;
    }
    case 'n':
      out = JsonValue();
      return cursor.read_null();
    default:
      break;
  }
  // A leading '+' or '.' starts no number here and ends in the "expected value" error.
  if (c == '-' || (c >= '0' && c <= '9')) {
    JsonNumber number;
    if (!cursor.read_number(number)) return false;
    // The kind picks the constructor and so the variant alternative. The same amount held as
    // Unsigned and as Float therefore compares unequal.
    switch (number.kind) {
      case JsonNumber::Kind::Unsigned:
        out = JsonValue(number.unsigned_value);
        break;
      case JsonNumber::Kind::Negative:
        out = JsonValue(number.negative_value);
        break;
      case JsonNumber::Kind::Float:
        out = JsonValue(number.float_value);
        break;
    }
    return true;
  }
  return cursor.fail_unexpected("a value", "expected value");
}

}  // namespace

JsonValue::JsonValue(Object members) {
  // The sort must be stable, because text order among equal keys decides which one wins. Keys b:1,
  // a:2, b:3 become a:2, b:1, b:3; b:1 is skipped since its right neighbour has the same key,
  // leaving a:2, b:3.
  std::stable_sort(members.begin(), members.end(),
                   [](const JsonMember& a, const JsonMember& b) { return a.key < b.key; });
  // Of equal keys (now adjacent, in text order) the last one stays.
  Object unique;
  unique.reserve(members.size());
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (i + 1 < members.size() && members[i + 1].key == members[i].key) continue;
    unique.push_back(std::move(members[i]));
  }
  data_ = std::move(unique);
}

const JsonValue* JsonValue::find(std::string_view key) const {
  if (kind() != Kind::Object) return nullptr;
  const Object& members = as_object();
  auto it = std::lower_bound(members.begin(), members.end(), key,
                             [](const JsonMember& m, std::string_view k) { return m.key < k; });
  // lower_bound gives the first key not less than the wanted one, so equality still has to be
  // checked. The pointer refers into this value and must not outlive it.
  return it != members.end() && it->key == key ? &it->value : nullptr;
}

std::string describe_json_value(const JsonValue& value) {
  switch (value.kind()) {
    case JsonValue::Kind::Null:
      return "null";
    case JsonValue::Kind::Boolean:
      return value.as_bool() ? "boolean `true`" : "boolean `false`";
    case JsonValue::Kind::Unsigned:
      return describe_json_number({JsonNumber::Kind::Unsigned, value.as_unsigned(), 0, 0.0});
    case JsonValue::Kind::Negative:
      return describe_json_number({JsonNumber::Kind::Negative, 0, value.as_negative(), 0.0});
    case JsonValue::Kind::Float:
      return describe_json_number({JsonNumber::Kind::Float, 0, 0, value.as_float()});
    case JsonValue::Kind::String:
      return describe_json_string(value.as_string());
    case JsonValue::Kind::Array:
      return "sequence";
    case JsonValue::Kind::Object:
      return "map";
  }
  return "value";
}

JsonResult<JsonValue> parse_json_value(std::string_view text) {
  JsonCursor cursor(text);
  JsonValue value;
  // finish() runs only after a successful parse, so a parse error is reported first; "1 2" parses
  // its first value and fails here.
  if (!parse_into(cursor, value) || !cursor.finish()) return JsonError{cursor.error_text()};
  return value;
}

}  // namespace korvane::json
