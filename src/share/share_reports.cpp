/*
 * Maps the two reply structs to their JSON keys and prints them compactly. Each json_record_spec
 * overload supplies a table of key and member pairs, and the response functions hand the struct to
 * the shared JSON writer.
 */
#include "share/share_reports.h"

#include "json/json_record.h"

namespace korvane::share {

// The type_identity argument carries no data; its type alone selects the overload.
const json::JsonRecordSpec& json_record_spec(std::type_identity<SharePreviewReport>) {
  using R = SharePreviewReport;
  // Both tables are static because the function returns a reference to a spec that refers to
  // kFields. The keys are what readers of the reply see, so renaming a member is harmless but
  // renaming a key is not.
  static constexpr json::JsonFieldSpec kFields[] = {
      json::json_field<&R::out_dir>("outDir"),
      json::json_field<&R::slice_path>("slicePath"),
      json::json_field<&R::envelope_path>("envelopePath"),
      json::json_field<&R::slice_bytes>("sliceBytes"),
      json::json_field<&R::slice_compressed_bytes>("sliceCompressedBytes"),
      json::json_field<&R::envelope_bytes>("envelopeBytes"),
      json::json_field<&R::packets_seen>("packetsSeen"),
      json::json_field<&R::packets_kept>("packetsKept"),
      json::json_field<&R::bytes_seen>("bytesSeen"),
      json::json_field<&R::bytes_kept>("bytesKept"),
      json::json_field<&R::names_blinded>("namesBlinded"),
      json::json_field<&R::participants>("participants"),
      json::json_field<&R::sources>("sources"),
  };
  static constexpr json::JsonRecordSpec kSpec{"SharePreviewReport", kFields};
  return kSpec;
}

const json::JsonRecordSpec& json_record_spec(std::type_identity<DevLogsReport>) {
  static constexpr json::JsonFieldSpec kFields[] = {
      json::json_field<&DevLogsReport::code>("code"),
      json::json_field<&DevLogsReport::files>("files"),
  };
  static constexpr json::JsonRecordSpec kSpec{"DevLogsReport", kFields};
  return kSpec;
}

std::string share_preview_response(const SharePreviewReport& report) {
  return json::write_json(report, json::JsonLayout::Compact);
}

std::string dev_logs_response(const DevLogsReport& report) {
  return json::write_json(report, json::JsonLayout::Compact);
}

}  // namespace korvane::share
