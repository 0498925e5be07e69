/*
 * Writes and reads a fight's share state as compact JSON through one field table. On reading,
 * slice_meta_field turns a key into a SliceMetaField, and the enum's number then serves as the
 * index into that table, so the enum and the table must change together.
 */
#include "share/slice_meta.h"

#include "json/json_record.h"

namespace korvane::share {
namespace {

// Ignored has the value 6, one past the last table index, so it must become the reader's own
// marker and not be passed on as an index.
int identify_slice_meta_key(std::string_view key) {
  const SliceMetaField field = slice_meta_field(key);
  return field == SliceMetaField::Ignored ? json::kJsonIgnoredKey : static_cast<int>(field);
}

}  // namespace

// Matching is exact and case-sensitive: "retryAtMs" gives 4, the fifth table entry, while
// "retryatms" is ignored.
SliceMetaField slice_meta_field(std::string_view key) {
  if (key == "uploaderActorId") return SliceMetaField::UploaderActorId;
  if (key == "url") return SliceMetaField::Url;
  if (key == "visibility") return SliceMetaField::Visibility;
  if (key == "autoAttempts") return SliceMetaField::AutoAttempts;
  if (key == "retryAtMs") return SliceMetaField::RetryAtMs;
  if (key == "gaveUp") return SliceMetaField::GaveUp;
  return SliceMetaField::Ignored;
}

const json::JsonRecordSpec& json_record_spec(std::type_identity<SliceMeta>) {
  using R = SliceMeta;
  // In the order of SliceMetaField.
  static constexpr json::JsonFieldSpec kFields[] = {
      json::json_field<&R::uploader_actor_id>("uploaderActorId"),
      json::json_field<&R::url>("url"),
      json::json_field<&R::visibility>("visibility"),
      json::json_field<&R::auto_attempts>("autoAttempts"),
      json::json_field<&R::retry_at_ms>("retryAtMs"),
      json::json_field<&R::gave_up>("gaveUp"),
  };
  static constexpr json::JsonRecordSpec kSpec{"SliceMeta", kFields, &identify_slice_meta_key};
  return kSpec;
}

std::string to_compact_json(const SliceMeta& meta) {
  return json::write_json(meta, json::JsonLayout::Compact);
}

json::JsonResult<SliceMeta> slice_meta_from_text(std::string_view text) {
  return json::read_json_text<SliceMeta>(text);
}

}  // namespace korvane::share
