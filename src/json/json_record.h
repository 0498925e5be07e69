#pragma once
// Building record descriptions from member pointers, and the four operations on any type
// with a JSON form: compact and pretty text, reading from text and from a parsed value.
//
//   const JsonRecordSpec& json_record_spec(std::type_identity<PingPoint>) {
//     static constexpr JsonFieldSpec kFields[] = {
//         json_field<&PingPoint::ts_ms>("tsMs", JsonFieldNeed::Required),
//         json_field<&PingPoint::ping_ms>("pingMs", JsonFieldNeed::Required),
//     };
//     static constexpr JsonRecordSpec kSpec{"PingPoint", kFields};
//     return kSpec;
//   }

#include <optional>
#include <string>
#include <string_view>

#include "json/json_codec.h"
#include "json/json_result.h"

namespace korvane::json {

template <auto Member>
struct JsonMemberOf;
template <typename R, typename T, T R::*Member>
struct JsonMemberOf<Member> {
  using Record = R;
  using Type = T;
  static const T& get(const void* record) { return static_cast<const R*>(record)->*Member; }
  static T& get(void* record) { return static_cast<R*>(record)->*Member; }
};

template <typename T>
inline constexpr bool kIsJsonOptional = false;
template <typename T>
inline constexpr bool kIsJsonOptional<std::optional<T>> = true;

namespace json_detail {

template <auto Member>
void write_member(JsonWriter& writer, std::string_view key, const void* record) {
  using M = JsonMemberOf<Member>;
  writer.plain_key(key);
  JsonCodec<typename M::Type>::write(writer, M::get(record));
}

template <auto Member, auto Writer>
void write_member_with(JsonWriter& writer, std::string_view, const void* record) {
  Writer(writer, JsonMemberOf<Member>::get(record));
}

template <auto Member>
bool member_present(const void* record) {
  return JsonMemberOf<Member>::get(record).has_value();
}

template <auto Member>
bool read_member_text(JsonCursor& cursor, void* record) {
  using M = JsonMemberOf<Member>;
  return JsonCodec<typename M::Type>::read_text(cursor, M::get(record));
}

template <auto Member>
bool read_member_value(const JsonValue& value, void* record, std::string& error) {
  using M = JsonMemberOf<Member>;
  return JsonCodec<typename M::Type>::read_value(value, M::get(record), error);
}

template <auto Member>
constexpr JsonFieldSpec field_readers(JsonFieldSpec field) {
  using T = typename JsonMemberOf<Member>::Type;
  if constexpr (kIsJsonOptional<T>) field.present = &member_present<Member>;
  if constexpr (JsonTextReadable<T>) field.read_text = &read_member_text<Member>;
  if constexpr (JsonValueReadable<T>) field.read_value = &read_member_value<Member>;
  return field;
}

}  // namespace json_detail

// One field, written and read by the rules of its type.
template <auto Member>
constexpr JsonFieldSpec json_field(std::string_view key,
                                   JsonFieldNeed need = JsonFieldNeed::Defaulted) {
  return json_detail::field_readers<Member>(
      {key, need, &json_detail::write_member<Member>, nullptr, nullptr, nullptr});
}

// One field written by its own one-key writer `Writer(JsonWriter&, const T&)`.
template <auto Member, auto Writer>
constexpr JsonFieldSpec json_field_written_by(std::string_view key,
                                              JsonFieldNeed need = JsonFieldNeed::Defaulted) {
  return json_detail::field_readers<Member>(
      {key, need, &json_detail::write_member_with<Member, Writer>, nullptr, nullptr, nullptr});
}

// Writes one key and its value into an open object.
template <typename T>
void write_json_member(JsonWriter& writer, std::string_view key, const T& value) {
  writer.key(key);
  JsonCodec<T>::write(writer, value);
}

template <typename T>
std::string write_json(const T& value, JsonLayout layout) {
  JsonWriter writer(layout);
  JsonCodec<T>::write(writer, value);
  return writer.take();
}

// A whole text holding one value, with nothing but blanks around it.
template <JsonTextReadable T>
JsonResult<T> read_json_text(std::string_view text) {
  JsonCursor cursor(text);
  T value{};
  if (!JsonCodec<T>::read_text(cursor, value) || !cursor.finish()) {
    return JsonError{cursor.error_text()};
  }
  return value;
}

template <JsonValueReadable T>
JsonResult<T> read_json_value(const JsonValue& parsed) {
  T value{};
  std::string error;
  if (!JsonCodec<T>::read_value(parsed, value, error)) return JsonError{std::move(error)};
  return value;
}

}  // namespace korvane::json
