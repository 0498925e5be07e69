#pragma once
// An already parsed JSON value (command arguments, service replies). An object keeps its
// members in ascending byte order of their keys, each key once: of two equal keys in the
// text, the later one's value is kept.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "json/json_result.h"

namespace korvane::json {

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

  JsonValue();
  explicit JsonValue(bool value);
  explicit JsonValue(std::uint64_t value);
  // Holds a negative value (or zero written "-0").
  explicit JsonValue(std::int64_t value);
  explicit JsonValue(double value);
  explicit JsonValue(std::string value);
  explicit JsonValue(Array value);
  // Sorts the members and keeps the last of equal keys.
  explicit JsonValue(Object members);

  Kind kind() const;
  bool is_null() const { return kind() == Kind::Null; }

  bool as_bool() const;
  std::uint64_t as_unsigned() const;
  std::int64_t as_negative() const;
  double as_float() const;
  const std::string& as_string() const;
  const Array& as_array() const;
  const Object& as_object() const;

  // The member's value, or nullptr (also when this is no object).
  const JsonValue* find(std::string_view key) const;

  friend bool operator==(const JsonValue& a, const JsonValue& b);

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

// Defined here, where JsonMember is complete.
inline JsonValue::JsonValue() = default;
inline JsonValue::JsonValue(bool value) : data_(value) {}
inline JsonValue::JsonValue(std::uint64_t value) : data_(value) {}
inline JsonValue::JsonValue(std::int64_t value) : data_(value) {}
inline JsonValue::JsonValue(double value) : data_(value) {}
inline JsonValue::JsonValue(std::string value) : data_(std::move(value)) {}
inline JsonValue::JsonValue(Array value) : data_(std::move(value)) {}
inline JsonValue::Kind JsonValue::kind() const {
  return static_cast<Kind>(data_.index());
}
inline bool JsonValue::as_bool() const {
  return std::get<bool>(data_);
}
inline std::uint64_t JsonValue::as_unsigned() const {
  return std::get<std::uint64_t>(data_);
}
inline std::int64_t JsonValue::as_negative() const {
  return std::get<std::int64_t>(data_);
}
inline double JsonValue::as_float() const {
  return std::get<double>(data_);
}
inline const std::string& JsonValue::as_string() const {
  return std::get<std::string>(data_);
}
inline const JsonValue::Array& JsonValue::as_array() const {
  return std::get<Array>(data_);
}
inline const JsonValue::Object& JsonValue::as_object() const {
  return std::get<Object>(data_);
}
inline bool operator==(const JsonValue& a, const JsonValue& b) {
  return a.data_ == b.data_;
}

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

}  // namespace korvane::json
