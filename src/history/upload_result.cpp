/*
 * Reads an upload result from a parsed JSON value and writes it back out as a compact response.
 * Reading walks the object with a cursor, and next_upload_result_field turns each step into a
 * table index or a marker.
 */
#include "history/upload_result.h"

#include "history/json_record.h"

namespace korvane::history {
namespace {

int next_upload_result_field(JsonMemberCursor& members) {
  switch (const UploadResultField field = upload_result_field(members)) {
    case UploadResultField::End:
      return kJsonEndOfObject;
    case UploadResultField::Ignored:
      return kJsonIgnoredKey;
    // The remaining enumerators serve as indexes into kFields, so both must keep the same order.
    default:
      return static_cast<int>(field);
  }
}

}  // namespace

UploadResultField upload_result_field(JsonMemberCursor& members) {
  // The cursor starts before the first member, so next() must succeed before key() is read. Each
  // call moves on by one member, even when its key is ignored.
  if (!members.next()) return UploadResultField::End;
  const std::string_view key = members.key();
  if (key == "url") return UploadResultField::Url;
  if (key == "visibility") return UploadResultField::Visibility;
  if (key == "duplicate") return UploadResultField::Duplicate;
  return UploadResultField::Ignored;
}

const JsonRecordSpec& json_record_spec(std::type_identity<UploadResult>) {
  using R = UploadResult;
  // In the order of UploadResultField.
  static constexpr JsonFieldSpec kFields[] = {
      json_field<&R::url>("url", JsonFieldNeed::Required),
      json_field<&R::visibility>("visibility"),
      json_field<&R::duplicate>("duplicate"),
  };
  // The key identifier is null because the last argument both advances the cursor and identifies
  // the key.
  static constexpr JsonRecordSpec kSpec{"UploadResult", kFields, nullptr,
                                        &next_upload_result_field};
  return kSpec;
}

JsonResult<UploadResult> parse_upload_result(const JsonValue& value) {
  return read_json_value<UploadResult>(value);
}

std::string upload_result_response(const UploadResult& result) {
  return write_json(result, JsonLayout::Compact);
}

}  // namespace korvane::history
