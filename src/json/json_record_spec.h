#pragma once
// The description of one record type: its name and its fields in declaration order. The
// description alone drives the record's writers and readers (json_record.h builds one).

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace korvane::json {

class JsonCursor;
class JsonMemberCursor;
class JsonValue;
class JsonWriter;

enum class JsonFieldNeed : std::uint8_t {
  Required,           // missing key: "missing field `key`"
  Defaulted,          // missing key: 0, "", false, [], absent
  OmittedWhenAbsent,  // an optional value, written only when present; defaulted when read
};

struct JsonFieldSpec {
  std::string_view key;
  JsonFieldNeed need;
  // Writes the member (key and value) into an open object.
  void (*write)(JsonWriter& writer, std::string_view key, const void* record);
  // Set for optional members: whether a value is present.
  bool (*present)(const void* record);
  // Null when the member's type is only ever written.
  bool (*read_text)(JsonCursor& cursor, void* record);
  bool (*read_value)(const JsonValue& value, void* record, std::string& error);
};

inline constexpr int kJsonIgnoredKey = -1;
inline constexpr int kJsonEndOfObject = -2;

struct JsonRecordSpec {
  std::string_view name;  // "FightRecord": errors expect "struct FightRecord"
  std::span<const JsonFieldSpec> fields;
  // Optional: field index of an object key, or kJsonIgnoredKey (default: the keys above).
  int (*identify_key)(std::string_view key) = nullptr;
  // Optional, value reads only: moves to the next member and names its field, or
  // kJsonIgnoredKey, or kJsonEndOfObject.
  int (*next_member_field)(JsonMemberCursor& members) = nullptr;
};

// A record type: one whose description is found by this name (declared beside the record).
template <typename R>
concept JsonRecord = requires {
  { json_record_spec(std::type_identity<R>{}) } -> std::same_as<const JsonRecordSpec&>;
};

void write_json_record(JsonWriter& writer, const JsonRecordSpec& spec, const void* record);
bool read_json_record(JsonCursor& cursor, const JsonRecordSpec& spec, void* record);
bool read_json_record(const JsonValue& value, const JsonRecordSpec& spec, void* record,
                      std::string& error);

}  // namespace korvane::json
