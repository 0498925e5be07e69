/*
 * Reads and writes records from a table of field descriptions, so the same functions serve
 * different record types; the record travels as a void pointer that the field functions cast back.
 * An object is matched by key and an array by field order, each in one version for text and one
 * for a parsed value. The text version leaves its error in the cursor, the value version in the
 * `error` string. After a failure the record keeps the fields read up to then.
 */
#include <fmt/format.h>

#include <cstdint>

#include "json/json_cursor.h"
#include "json/json_errors.h"
#include "json/json_record_spec.h"
#include "json/json_value.h"
#include "json/json_writer.h"

namespace korvane::json {
namespace {

std::string expecting_text(const JsonRecordSpec& spec) {
  return fmt::format("struct {}", spec.name);
}

std::string array_text(const JsonRecordSpec& spec) {
  return fmt::format("struct {} with {} elements", spec.name, spec.fields.size());
}

// One bit per field in the `seen` masks. The index must be below 64, since a larger shift is
// undefined, so a spec read from objects can have at most 64 fields.
std::uint64_t bit(std::size_t index) {
  return std::uint64_t{1} << index;
}

// Keys usually come in declaration order, so the search starts after the last match.
int identify(const JsonRecordSpec& spec, std::string_view key, std::size_t& hint) {
  // A spec with its own matcher bypasses the search and leaves the hint alone; its result must be
  // a field index or a negative slot.
  if (spec.identify_key != nullptr) return spec.identify_key(key);
  const std::size_t count = spec.fields.size();
  for (std::size_t step = 0; step < count; ++step) {
    // The hint is at most `count` and `step` is below it, so one subtraction is enough to wrap.
    // With 3 fields and hint 2 the order is 2, 0, 1.
    std::size_t index = hint + step;
    if (index >= count) index -= count;
    if (spec.fields[index].key == key) {
      hint = index + 1;
      return static_cast<int>(index);
    }
  }
  return kJsonIgnoredKey;
}

// The first required field at or after `from`, or the field count.
std::size_t first_required_from(const JsonRecordSpec& spec, std::size_t from) {
  for (std::size_t i = from; i < spec.fields.size(); ++i) {
    if (spec.fields[i].need == JsonFieldNeed::Required) return i;
  }
  return spec.fields.size();
}

// The first required field not seen, or the field count.
std::size_t first_missing(const JsonRecordSpec& spec, std::uint64_t seen) {
  // Defaulted and omittable fields are passed over; their members keep the value they had before
  // the read.
  for (std::size_t i = 0; i < spec.fields.size(); ++i) {
    if (spec.fields[i].need == JsonFieldNeed::Required && (seen & bit(i)) == 0) return i;
  }
  return spec.fields.size();
}

bool read_field_text(JsonCursor& cursor, const JsonFieldSpec& field, void* record) {
  if (field.read_text == nullptr)
    return cursor.fail(fmt::format("field `{}` is not read", field.key));
  return field.read_text(cursor, record);
}

bool read_object_text(JsonCursor& cursor, const JsonRecordSpec& spec, void* record) {
  std::uint64_t seen = 0;
  std::size_t hint = 0;
  const bool read = cursor.read_object([&](std::string_view key, const char* key_end) {
    const int slot = identify(spec, key, hint);
    // An unknown key still has its value consumed, because read_object expects the cursor behind
    // the value when the callback returns.
    if (slot < 0) return cursor.skip_value();
    const auto index = static_cast<std::size_t>(slot);
    // Checked before the value is read, while `key` is still valid, and reported at the key's
    // closing quote.
    if ((seen & bit(index)) != 0) return cursor.fail_at(duplicate_field_text(key), key_end);
    seen |= bit(index);
    return read_field_text(cursor, spec.fields[index], record);
  });
  if (!read) return false;
  const std::size_t missing = first_missing(spec, seen);
  if (missing < spec.fields.size()) {
    // Reported at the closing brace.
    return cursor.fail_at(missing_field_text(spec.fields[missing].key), cursor.position() - 1);
  }
  return true;
}

// Walks the brackets itself instead of using JsonCursor::read_array, because each element goes to
// the field at its position and reading must stop after the last field. Like read_array, it pairs
// enter() with leave() on success.
bool read_array_text(JsonCursor& cursor, const JsonRecordSpec& spec, void* record) {
  cursor.advance();
  if (!cursor.enter()) return false;
  const std::size_t count = spec.fields.size();
  std::size_t length = 0;
  bool closed = false;
  for (; length < count; ++length) {
    int c = cursor.peek();
    if (c == ']') {
      // Fewer elements than fields; whether that is acceptable is decided below by the fields left
      // over.
      closed = true;
      break;
    }
    if (length > 0) {
      if (c != ',') return cursor.fail_unexpected("a list", "expected `,` or `]`");
      cursor.advance();
      if (cursor.peek() == ']') return cursor.fail("trailing comma");
    }
    if (!read_field_text(cursor, spec.fields[length], record)) return false;
  }
  if (!closed) {
    // All fields read: only the closing bracket may follow.
    const int c = cursor.peek();
    if (c == ',') {
      cursor.advance();
      return cursor.fail(cursor.peek() == ']' ? "trailing comma" : "trailing characters");
    }
    if (c != ']') return cursor.fail_unexpected("a list", "trailing characters");
  }
  // Missing trailing fields are fine unless one is required. The length reported is that field's
  // index, not the element count: if the first and third of three fields are required, `[1]` gives
  // "invalid length 2". The bracket is not consumed yet, so the error points at it.
  const std::size_t required = first_required_from(spec, length);
  if (required < count) return cursor.fail(invalid_length_text(required, array_text(spec)));
  cursor.advance();
  cursor.leave();
  return true;
}

bool read_field_value(const JsonFieldSpec& field, const JsonValue& value, void* record,
                      std::string& error) {
  if (field.read_value == nullptr) {
    error = fmt::format("field `{}` is not read", field.key);
    return false;
  }
  return field.read_value(value, record, error);
}

bool read_object_value(const JsonValue& value, const JsonRecordSpec& spec, void* record,
                       std::string& error) {
  JsonMemberCursor members(value.as_object());
  std::uint64_t seen = 0;
  std::size_t hint = 0;
  for (;;) {
    // Stays in place when members.next() finds nothing more, which ends the loop. A spec's own
    // next_member_field has to step the cursor itself and return the same kinds of slot.
    int slot = kJsonEndOfObject;
    if (spec.next_member_field != nullptr) {
      slot = spec.next_member_field(members);
    } else if (members.next()) {
      slot = identify(spec, members.key(), hint);
    }
    if (slot == kJsonEndOfObject) break;
    // No value needs skipping here, as the object is already parsed; the next round moves on.
    if (slot == kJsonIgnoredKey) continue;
    const auto index = static_cast<std::size_t>(slot);
    seen |= bit(index);
    if (!read_field_value(spec.fields[index], members.value(), record, error)) return false;
  }
  const std::size_t missing = first_missing(spec, seen);
  if (missing < spec.fields.size()) {
    // Unlike in the text version there is no position to report, only the key.
    error = missing_field_text(spec.fields[missing].key);
    return false;
  }
  return true;
}

bool read_array_value(const JsonValue& value, const JsonRecordSpec& spec, void* record,
                      std::string& error) {
  const JsonValue::Array& items = value.as_array();
  const std::size_t count = spec.fields.size();
  // Reads the elements that have a field before judging the length, so a bad element is reported
  // ahead of a wrong count.
  const std::size_t read = std::min(items.size(), count);
  for (std::size_t i = 0; i < read; ++i) {
    if (!read_field_value(spec.fields[i], items[i], record, error)) return false;
  }
  const std::size_t required = first_required_from(spec, read);
  if (required < count) {
    error = invalid_length_text(required, array_text(spec));
    return false;
  }
  // Reached only when no required field is missing. Four items for three fields give "invalid
  // length 4, expected fewer elements in array".
  if (items.size() > count) {
    error = invalid_length_text(items.size(), "fewer elements in array");
    return false;
  }
  return true;
}

}  // namespace

void write_json_record(JsonWriter& writer, const JsonRecordSpec& spec, const void* record) {
  writer.open_object();
  for (const JsonFieldSpec& field : spec.fields) {
    // `present` is called only for fields marked OmittedWhenAbsent, so these must have it set;
    // json_field does that for std::optional members. Other fields are written even when empty.
    if (field.need == JsonFieldNeed::OmittedWhenAbsent && !field.present(record)) continue;
    // The field function writes the key as well as the value; one made by json_field_written_by
    // ignores the key passed here and leaves it to its own writer.
    field.write(writer, field.key, record);
  }
  writer.close_object();
}

bool read_json_record(JsonCursor& cursor, const JsonRecordSpec& spec, void* record) {
  // peek() skips blanks but does not consume the bracket; the chosen reader does that.
  const int c = cursor.peek();
  if (c == '{') return read_object_text(cursor, spec, record);
  if (c == '[') return read_array_text(cursor, spec, record);
  return cursor.fail_invalid_type(expecting_text(spec));
}

bool read_json_record(const JsonValue& value, const JsonRecordSpec& spec, void* record,
                      std::string& error) {
  switch (value.kind()) {
    case JsonValue::Kind::Object:
      return read_object_value(value, spec, record, error);
    case JsonValue::Kind::Array:
      return read_array_value(value, spec, record, error);
    default:
      error = invalid_type_text(describe_json_value(value), expecting_text(spec));
      return false;
  }
}

}  // namespace korvane::json
