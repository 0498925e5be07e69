/*
 * Reads the reply to a fight upload and writes it back out as compact JSON, both through one field
 * table. For objects, upload_result_field moves the cursor itself and names the member found, and
 * next_upload_result_field turns that into a table index or one of the reader's two markers.
 */
#include "share/upload_result.h"

#include "json/json_record.h"

namespace korvane::share {
namespace {

// Url, Visibility and Duplicate pass through as 0, 1 and 2, the table's indexes. Ignored and End
// are 3 and 4, outside the table, so they are translated first.
int next_upload_result_field(json::JsonMemberCursor& members) {
  switch (const UploadResultField field = upload_result_field(members)) {
    case UploadResultField::End:
      return json::kJsonEndOfObject;
    case UploadResultField::Ignored:
      return json::kJsonIgnoredKey;
    default:
      return static_cast<int>(field);
  }
}

}  // namespace

// Each call uses up one member, so calling it twice without reading the value between skips that
// member.
UploadResultField upload_result_field(json::JsonMemberCursor& members) {
  if (!members.next()) return UploadResultField::End;
  const std::string_view key = members.key();
  if (key == "url") return UploadResultField::Url;
  if (key == "visibility") return UploadResultField::Visibility;
  if (key == "duplicate") return UploadResultField::Duplicate;
  return UploadResultField::Ignored;
}

const json::JsonRecordSpec& json_record_spec(std::type_identity<UploadResult>) {
  using R = UploadResult;
  // In the order of UploadResultField.
  static constexpr json::JsonFieldSpec kFields[] = {
      json::json_field<&R::url>("url", json::JsonFieldNeed::Required),
      json::json_field<&R::visibility>("visibility"),
      json::json_field<&R::duplicate>("duplicate"),
  };
  static constexpr json::JsonRecordSpec kSpec{"UploadResult", kFields, nullptr,
                                              &next_upload_result_field};
  return kSpec;
}

json::JsonResult<UploadResult> parse_upload_result(const json::JsonValue& value) {
  return json::read_json_value<UploadResult>(value);
}

std::string upload_result_response(const UploadResult& result) {
  return json::write_json(result, json::JsonLayout::Compact);
}

}  // namespace korvane::share
