/*
 * Turns the share preview and developer log reports into compact JSON response strings. Each
 * response function passes its struct to write_json, and the matching json_record_spec overload
 * supplies the key names.
 */
#include "history/share_reports.h"

#include "history/json_record.h"

namespace korvane::history {

const JsonRecordSpec& json_record_spec(std::type_identity<SharePreviewReport>) {
  using R = SharePreviewReport;
  // The key strings are what the receiver sees. Renaming a struct member leaves the output alone
  // as long as its string stays, while editing a string changes the response.
  static constexpr JsonFieldSpec kFields[] = {
      json_field<&R::out_dir>("outDir"),
      json_field<&R::slice_path>("slicePath"),
      json_field<&R::envelope_path>("envelopePath"),
      json_field<&R::slice_bytes>("sliceBytes"),
      json_field<&R::slice_compressed_bytes>("sliceCompressedBytes"),
      json_field<&R::envelope_bytes>("envelopeBytes"),
      json_field<&R::packets_seen>("packetsSeen"),
      json_field<&R::packets_kept>("packetsKept"),
      json_field<&R::bytes_seen>("bytesSeen"),
      json_field<&R::bytes_kept>("bytesKept"),
      json_field<&R::names_blinded>("namesBlinded"),
      json_field<&R::participants>("participants"),
      json_field<&R::sources>("sources"),
  };
  static constexpr JsonRecordSpec kSpec{"SharePreviewReport", kFields};
  return kSpec;
}

const JsonRecordSpec& json_record_spec(std::type_identity<DevLogsReport>) {
  static constexpr JsonFieldSpec kFields[] = {
      json_field<&DevLogsReport::code>("code"),
      json_field<&DevLogsReport::files>("files"),
  };
  // The spec is built on kFields and returned by reference, which is why both are static rather
  // than plain locals.
  static constexpr JsonRecordSpec kSpec{"DevLogsReport", kFields};
  return kSpec;
}

std::string share_preview_response(const SharePreviewReport& report) {
  return write_json(report, JsonLayout::Compact);
}

std::string dev_logs_response(const DevLogsReport& report) {
  return write_json(report, JsonLayout::Compact);
}

}  // namespace korvane::history
