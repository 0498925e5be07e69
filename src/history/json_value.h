#pragma once
// An already parsed JSON value (command arguments, service replies). An object keeps its
// members in ascending byte order of their keys, each key once: of two equal keys in the
// text, the later one's value is kept.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "history/json_result.h"

namespace korvane::history {

struct JsonMember;

class JsonValue {
 public:
  enum class Kind : std::uint8_t {
    Null,
    Boolean,
    Unsigned,
    Negative,
    Float,
    String,
    Array,
    Object
  };
  using Array = std::vector<JsonValue>;
  using Object = std::vector<JsonMember>;

  JsonValue() = default;
  explicit JsonValue(bool value) : data_(value) {}
  explicit JsonValue(std::uint64_t value) : data_(value) {}
  // Holds a negative value (or zero written "-0").
  explicit JsonValue(std::int64_t value) : data_(value) {}
  explicit JsonValue(double value) : data_(value) {}
  explicit JsonValue(std::string value) : data_(std::move(value)) {}
  explicit JsonValue(Array value) : data_(std::move(value)) {}
  // Sorts the members and keeps the last of equal keys.
  explicit JsonValue(Object members);

  Kind kind() const { return static_cast<Kind>(data_.index()); }
  bool is_null() const { return kind() == Kind::Null; }

  bool as_bool() const { return std::get<bool>(data_); }
  std::uint64_t as_unsigned() const { return std::get<std::uint64_t>(data_); }
  std::int64_t as_negative() const { return std::get<std::int64_t>(data_); }
  double as_float() const { return std::get<double>(data_); }
  const std::string& as_string() const { return std::get<std::string>(data_); }
  const Array& as_array() const { return std::get<Array>(data_); }
  const Object& as_object() const { return std::get<Object>(data_); }

  // The member's value, or nullptr (also when this is no object).
  const JsonValue* find(std::string_view key) const;

  friend bool operator==(const JsonValue&, const JsonValue&) = default;

 private:
  std::variant<std::monostate, bool, std::uint64_t, std::int64_t, double, std::string, Array,
               Object>
      data_;
};

struct JsonMember {
  std::string key;
  JsonValue value;
  friend bool operator==(const JsonMember&, const JsonMember&) = default;
};

// How a value is named in "invalid type" errors: "null", "boolean `true`", "integer `5`",
// "floating point `5.0`", "string \"x\"", "sequence", "map".
std::string describe_json_value(const JsonValue& value);

// Parses one JSON value with nothing but blanks around it.
JsonResult<JsonValue> parse_json_value(std::string_view text);

// Walks an object's members in order (ascending key order); the current member's value is
// held for the read that follows its key.
class JsonMemberCursor {
 public:
  explicit JsonMemberCursor(const JsonValue::Object& members) : members_(members) {}
  // Moves to the next member; false at the end of the object.
  bool next() { return ++index_ < members_.size(); }
  std::string_view key() const { return members_[index_].key; }
  const JsonValue& value() const { return members_[index_].value; }

 private:
  const JsonValue::Object& members_;
  std::size_t index_ = static_cast<std::size_t>(-1);
};

}  // namespace korvane::history
