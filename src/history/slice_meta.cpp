/*
 * Reads and writes SliceMeta as JSON, recognising keys through slice_meta_field rather than by the
 * table's strings alone. A key becomes an enumerator, and that enumerator's number picks the table
 * entry.
 */
#include "history/slice_meta.h"

#include "history/json_record.h"

namespace korvane::history {
namespace {

// The cast is valid as an index just while the enumerators and kFields share one order; swapping
// two entries would store values in the wrong member. Ignored has no entry and so becomes the
// marker kJsonIgnoredKey.
int identify_slice_meta_key(std::string_view key) {
  const SliceMetaField field = slice_meta_field(key);
  return field == SliceMetaField::Ignored ? kJsonIgnoredKey : static_cast<int>(field);
}

}  // namespace

// Matching is exact and case-sensitive, so "URL" counts as Ignored.
SliceMetaField slice_meta_field(std::string_view key) {
  if (key == "uploaderActorId") return SliceMetaField::UploaderActorId;
  if (key == "url") return SliceMetaField::Url;
  if (key == "visibility") return SliceMetaField::Visibility;
  if (key == "autoAttempts") return SliceMetaField::AutoAttempts;
  if (key == "retryAtMs") return SliceMetaField::RetryAtMs;
  if (key == "gaveUp") return SliceMetaField::GaveUp;
  return SliceMetaField::Ignored;
}

const JsonRecordSpec& json_record_spec(std::type_identity<SliceMeta>) {
  using R = SliceMeta;
  // In the order of SliceMetaField.
  static constexpr JsonFieldSpec kFields[] = {
      json_field<&R::uploader_actor_id>("uploaderActorId"),
      json_field<&R::url>("url"),
      json_field<&R::visibility>("visibility"),
      json_field<&R::auto_attempts>("autoAttempts"),
      json_field<&R::retry_at_ms>("retryAtMs"),
      json_field<&R::gave_up>("gaveUp"),
  };
  static constexpr JsonRecordSpec kSpec{"SliceMeta", kFields, &identify_slice_meta_key};
  return kSpec;
}

std::string to_compact_json(const SliceMeta& meta) {
  return write_json(meta, JsonLayout::Compact);
}

JsonResult<SliceMeta> slice_meta_from_text(std::string_view text) {
  return read_json_text<SliceMeta>(text);
}

}  // namespace korvane::history
