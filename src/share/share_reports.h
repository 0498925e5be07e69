/*
 * Plain result structs for two replies, with the functions that turn them into JSON text.
 * Producers fill the members directly, and the member-to-key tables are reached through the
 * json_record_spec overloads.
 */
#pragma once
// Reply bodies of `preview_share` and `send_logs_to_dev`.

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

namespace korvane::json {
// A forward declaration is enough, since the type is only returned by reference here; users of
// this header are spared the JSON record header.
struct JsonRecordSpec;
}

namespace korvane::share {

struct SharePreviewReport {
  std::string out_dir;
  std::string slice_path;
  std::string envelope_path;
  // Size before compression; the next member is the gzip size of the same bytes.
  std::uint64_t slice_bytes = 0;
  std::uint64_t slice_compressed_bytes = 0;
  std::uint64_t envelope_bytes = 0;
  std::uint64_t packets_seen = 0;
  std::uint64_t packets_kept = 0;
  std::uint64_t bytes_seen = 0;
  std::uint64_t bytes_kept = 0;
  std::uint64_t names_blinded = 0;
  std::uint64_t participants = 0;
  std::vector<std::string> sources;

  friend bool operator==(const SharePreviewReport&, const SharePreviewReport&) = default;
};

struct DevLogsReport {
  std::string code;
  std::uint64_t files = 0;

  friend bool operator==(const DevLogsReport&, const DevLogsReport&) = default;
};

const json::JsonRecordSpec& json_record_spec(std::type_identity<SharePreviewReport>);
const json::JsonRecordSpec& json_record_spec(std::type_identity<DevLogsReport>);

std::string share_preview_response(const SharePreviewReport& report);
std::string dev_logs_response(const DevLogsReport& report);

}  // namespace korvane::share
