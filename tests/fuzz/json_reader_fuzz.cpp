// Feeds arbitrary bytes to the record text readers and the value parser. Besides not crashing:
// a record that reads must read back equal from both writers' texts, and the value reader must
// agree with the text reader whenever the text reader accepts.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "history/fight_summary.h"
#include "json/json_value.h"
#include "presence/server_table.h"
#include "records/fight_record.h"
#include "share/slice_meta.h"
#include "share/upload_result.h"

namespace {

using namespace korvane::json;
using namespace korvane::records;

void check(bool condition) {
  if (!condition) std::abort();
}

void check_error_has_position(const std::string& error) {
  check(error.find(" at line ") != std::string::npos);
}

void fuzz_fight_record(std::string_view text, const JsonResult<JsonValue>& value) {
  auto record = fight_record_from_text(text);
  if (!record) {
    check_error_has_position(record.error());
    return;
  }
  for (const std::string& written : {to_compact_json(*record), to_pretty_json(*record)}) {
    auto again = fight_record_from_text(written);
    check(again && *again == *record);
  }
  check(value.ok());
  auto from_value = fight_record_from_value(*value);
  check(from_value && *from_value == *record);
}

void fuzz_slice_meta(std::string_view text) {
  auto meta = korvane::share::slice_meta_from_text(text);
  if (!meta) return;
  auto again = korvane::share::slice_meta_from_text(to_compact_json(*meta));
  check(again && *again == *meta);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto value = parse_json_value(text);
  fuzz_fight_record(text, value);
  fuzz_slice_meta(text);
  (void)korvane::history::fight_summary_from_text(text);
  (void)korvane::presence::server_table_from_text(text);
  if (value) (void)korvane::share::parse_upload_result(*value);
  return 0;
}
