/*
 * Maps each field type to its JSON form through one JsonCodec specialisation, which can write to a
 * JsonWriter, read straight from a JsonCursor, or read from a parsed JsonValue. Containers and
 * optionals hand each item to the codec of its type, and records go through their field spec, so
 * nested types compose. The concepts tell which readers a type has, and a container offers a
 * reader only where its item type does. A failed read_text leaves its error in the cursor, a
 * failed read_value in the error string; in both cases out may already be partly filled.
 */
#pragma once
// The JSON form of each field type: write, read from text, read from a parsed value.
// Types that are only ever written (double, maps keyed by integers) have no readers.

#include <charconv>
#include <concepts>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_cursor.h"
#include "json/json_errors.h"
#include "json/json_record_spec.h"
#include "json/json_value.h"
#include "json/json_writer.h"

namespace korvane::json {

// Left undefined, so a type without a specialisation simply fails both concepts below.
template <typename T>
struct JsonCodec;

// Also looks at the requires clause of the member: std::vector<double> fails, because
// JsonCodec<double> has no read_text.
template <typename T>
concept JsonTextReadable = requires(JsonCursor& cursor, T& out) {
  { JsonCodec<T>::read_text(cursor, out) } -> std::same_as<bool>;
};

template <typename T>
concept JsonValueReadable = requires(const JsonValue& value, T& out, std::string& error) {
  { JsonCodec<T>::read_value(value, out, error) } -> std::same_as<bool>;
};

// std::integral accepts bool, which is ruled out here so that it keeps its own true/false codec
// and cannot serve as an integer map key.
template <typename T>
concept JsonInteger = std::integral<T> && !std::same_as<T, bool>;

template <JsonInteger T>
constexpr std::string_view json_integer_name() {
  // Indexed by size in bytes minus one: a 4-byte signed type takes index 3, "i32". The empty
  // places are sizes with no name.
  constexpr std::string_view kSigned[] = {"i8", "i16", "", "i32", "", "", "", "i64"};
  constexpr std::string_view kUnsigned[] = {"u8", "u16", "", "u32", "", "", "", "u64"};
  return std::is_signed_v<T> ? kSigned[sizeof(T) - 1] : kUnsigned[sizeof(T) - 1];
}

enum class JsonIntegerFit : std::uint8_t { Fits, OutOfRange, NotAnInteger };

// Writes out only when the answer is Fits. Both readers of the integer codec share this test, so
// text and parsed values accept the same range.
template <JsonInteger T>
JsonIntegerFit fit_json_integer(const JsonNumber& number, T& out) {
  switch (number.kind) {
    case JsonNumber::Kind::Unsigned:
      // The limit is widened to 64 bits rather than the value narrowed, so nothing is cut off
      // before the comparison: 300 is compared with 255 for a u8.
      if (number.unsigned_value > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
        return JsonIntegerFit::OutOfRange;
      }
      out = static_cast<T>(number.unsigned_value);
      return JsonIntegerFit::Fits;
    case JsonNumber::Kind::Negative:
      // For an unsigned T the minimum is 0, so -1 is out of range, but "-0", which the cursor
      // delivers as Negative with value 0, fits as 0.
      if (number.negative_value < static_cast<std::int64_t>(std::numeric_limits<T>::min())) {
        return JsonIntegerFit::OutOfRange;
      }
      out = static_cast<T>(number.negative_value);
      return JsonIntegerFit::Fits;
    // A number written with a fraction or exponent is not taken as an integer even if it is whole,
    // such as 5.0 or 1e3.
    case JsonNumber::Kind::Float:
      break;
  }
  return JsonIntegerFit::NotAnInteger;
}

template <JsonInteger T>
struct JsonCodec<T> {
  static constexpr std::string_view kExpected = json_integer_name<T>();

  static void write(JsonWriter& writer, T value) { writer.integer(value); }

  static bool read_text(JsonCursor& cursor, T& out) {
    const int c = cursor.peek();
    // read_number relies on standing at a minus or a digit, so other input has to be turned away
    // first.
    if (c != '-' && (c < '0' || c > '9')) return cursor.fail_invalid_type(kExpected);
    JsonNumber number;
    if (!cursor.read_number(number)) return false;
    switch (fit_json_integer(number, out)) {
      case JsonIntegerFit::Fits:
        return true;
      case JsonIntegerFit::OutOfRange:
        return cursor.fail_invalid_value(number, kExpected);
      case JsonIntegerFit::NotAnInteger:
        break;
    }
    // Reached for 1.5, and also for whole numbers beyond 64 bits such as 18446744073709551616,
    // which the cursor delivers as Float. The error is placed at the number's last byte.
    return cursor.fail_at(invalid_type_text(describe_json_number(number), kExpected),
                          cursor.position() - 1);
  }

  static bool read_value(const JsonValue& value, T& out, std::string& error) {
    JsonNumber number;
    switch (value.kind()) {
      case JsonValue::Kind::Unsigned:
        // Rebuilt as a JsonNumber so that the range test and the error wording are those of the
        // text reader.
        number = {JsonNumber::Kind::Unsigned, value.as_unsigned(), 0, 0.0};
        break;
      case JsonValue::Kind::Negative:
        number = {JsonNumber::Kind::Negative, 0, value.as_negative(), 0.0};
        break;
      default:
        error = invalid_type_text(describe_json_value(value), kExpected);
        return false;
    }
    // Float was already refused by the default case, so a failure here can only mean out of range.
    if (fit_json_integer(number, out) == JsonIntegerFit::Fits) return true;
    error = invalid_value_text(describe_json_number(number), kExpected);
    return false;
  }
};

template <>
struct JsonCodec<bool> {
  static void write(JsonWriter& writer, bool value) { writer.boolean(value); }
  static bool read_text(JsonCursor& cursor, bool& out) {
    const int c = cursor.peek();
    // read_bool decides by the first byte alone, so it must be known to be t or f.
    if (c != 't' && c != 'f') return cursor.fail_invalid_type("a boolean");
    return cursor.read_bool(out);
  }
  static bool read_value(const JsonValue& value, bool& out, std::string& error) {
    if (value.kind() != JsonValue::Kind::Boolean) {
      error = invalid_type_text(describe_json_value(value), "a boolean");
      return false;
    }
    out = value.as_bool();
    return true;
  }
};

template <>
struct JsonCodec<double> {
  static void write(JsonWriter& writer, double value) { writer.number(value); }
};

template <>
struct JsonCodec<std::string> {
  static void write(JsonWriter& writer, const std::string& value) { writer.string(value); }
  static bool read_text(JsonCursor& cursor, std::string& out) {
    if (cursor.peek() != '"') return cursor.fail_invalid_type("a string");
    return cursor.read_string(out);
  }
  static bool read_value(const JsonValue& value, std::string& out, std::string& error) {
    if (value.kind() != JsonValue::Kind::String) {
      error = invalid_type_text(describe_json_value(value), "a string");
      return false;
    }
    out = value.as_string();
    return true;
  }
};

template <typename E>
struct JsonCodec<std::vector<E>> {
  static void write(JsonWriter& writer, const std::vector<E>& items) {
    writer.open_array();
    for (const auto& item : items) {
      // element() comes before each item, as key() does in objects; the item's codec writes
      // nothing but the value.
      writer.element();
      JsonCodec<E>::write(writer, item);
    }
    writer.close_array();
  }

  // The constraint sits on the member, not the class, so a vector whose items cannot be read can
  // still be written.
  static bool read_text(JsonCursor& cursor, std::vector<E>& out) requires JsonTextReadable<E> {
    if (cursor.peek() != '[') return cursor.fail_invalid_type("a sequence");
    out.clear();
    return cursor.read_array([&] {
      E item{};
      if (!JsonCodec<E>::read_text(cursor, item)) return false;
      // Appended only after a full read, so on failure out holds the items before the bad one.
      out.push_back(std::move(item));
      return true;
    });
  }

  static bool read_value(const JsonValue& value, std::vector<E>& out,
                         std::string& error) requires JsonValueReadable<E> {
    if (value.kind() != JsonValue::Kind::Array) {
      error = invalid_type_text(describe_json_value(value), "a sequence");
      return false;
    }
    out.clear();
    out.reserve(value.as_array().size());
    for (const JsonValue& element : value.as_array()) {
      E item{};
      if (!JsonCodec<E>::read_value(element, item, error)) return false;
      out.push_back(std::move(item));
    }
    return true;
  }
};

// An empty optional is null in JSON. With nested optionals the levels cannot be told apart: null
// reads back as an empty outer one.
template <typename E>
struct JsonCodec<std::optional<E>> {
  static void write(JsonWriter& writer, const std::optional<E>& value) {
    if (value) {
      JsonCodec<E>::write(writer, *value);
    } else {
      writer.null();
    }
  }

  static bool read_text(JsonCursor& cursor, std::optional<E>& out) requires JsonTextReadable<E> {
    if (cursor.peek() == 'n') {
      // The first byte settles it: after an n nothing but null is accepted. Any other value is
      // read in place into a fresh E, and if that fails the optional stays engaged.
      out.reset();
      return cursor.read_null();
    }
    return JsonCodec<E>::read_text(cursor, out.emplace());
  }

  static bool read_value(const JsonValue& value, std::optional<E>& out,
                         std::string& error) requires JsonValueReadable<E> {
    if (value.is_null()) {
      out.reset();
      return true;
    }
    return JsonCodec<E>::read_value(value, out.emplace(), error);
  }
};

// Maps keyed by an integer: an object with the keys as quoted decimal text, in map order.
template <JsonInteger K, typename V>
struct JsonCodec<std::map<K, V>> {
  static void write(JsonWriter& writer, const std::map<K, V>& entries) {
    writer.open_object();
    for (const auto& [key, value] : entries) {
      // The longest 64-bit key, "-9223372036854775808", takes 20 characters, so to_chars cannot
      // run out of room and its error code needs no test.
      char text[24];
      auto [end, ec] = std::to_chars(text, text + sizeof text, key);
      (void)ec;
      writer.key(std::string_view(text, static_cast<std::size_t>(end - text)));
      JsonCodec<V>::write(writer, value);
    }
    writer.close_object();
  }
};

// Maps keyed by text; a key given twice keeps the later value.
template <typename V>
struct JsonCodec<std::map<std::string, V>> {
  static void write(JsonWriter& writer, const std::map<std::string, V>& entries) {
    writer.open_object();
    for (const auto& [key, value] : entries) {
      writer.key(key);
      JsonCodec<V>::write(writer, value);
    }
    writer.close_object();
  }

  static bool read_text(JsonCursor& cursor,
                        std::map<std::string, V>& out) requires JsonTextReadable<V> {
    if (cursor.peek() != '{') return cursor.fail_invalid_type("a map");
    out.clear();
    return cursor.read_object([&](std::string_view key, const char*) {
      std::string name(key);  // the key's view ends with the value's read
      // A fresh item for each member, so nothing carries over from the value before.
      V item{};
      if (!JsonCodec<V>::read_text(cursor, item)) return false;
      out.insert_or_assign(std::move(name), std::move(item));
      return true;
    });
  }

  static bool read_value(const JsonValue& value, std::map<std::string, V>& out,
                         std::string& error) requires JsonValueReadable<V> {
    if (value.kind() != JsonValue::Kind::Object) {
      error = invalid_type_text(describe_json_value(value), "a map");
      return false;
    }
    out.clear();
    for (const JsonMember& member : value.as_object()) {
      V item{};
      if (!JsonCodec<V>::read_value(member.value, item, error)) return false;
      out.insert_or_assign(member.key, std::move(item));
    }
    return true;
  }
};

template <JsonRecord R>
struct JsonCodec<R> {
  // The tag carries R in its type, so argument-dependent look-up also finds an overload declared
  // in R's own namespace.
  static const JsonRecordSpec& spec() { return json_record_spec(std::type_identity<R>{}); }
  static void write(JsonWriter& writer, const R& record) {
    // The record travels as an address beside its spec, and the two must describe the same type;
    // taking both from R keeps them paired.
    write_json_record(writer, spec(), &record);
  }
  static bool read_text(JsonCursor& cursor, R& out) {
    return read_json_record(cursor, spec(), &out);
  }
  static bool read_value(const JsonValue& value, R& out, std::string& error) {
    return read_json_record(value, spec(), &out, error);
  }
};

}  // namespace korvane::json
