/*
 * Reads a ServerTable from JSON text through a table of two keys, "servers" and "regions", both
 * marked required, so neither is treated as optional.
 */
#include "history/server_table.h"

#include "history/json_record.h"

namespace korvane::history {

const JsonRecordSpec& json_record_spec(std::type_identity<ServerTable>) {
  static constexpr JsonFieldSpec kFields[] = {
      json_field<&ServerTable::servers>("servers", JsonFieldNeed::Required),
      json_field<&ServerTable::regions>("regions", JsonFieldNeed::Required),
  };
  static constexpr JsonRecordSpec kSpec{"ServerTable", kFields};
  return kSpec;
}

JsonResult<ServerTable> server_table_from_text(std::string_view text) {
  return read_json_text<ServerTable>(text);
}

}  // namespace korvane::history
