#include "presence/server_table.h"

#include "json/json_record.h"

namespace korvane::presence {

const json::JsonRecordSpec& json_record_spec(std::type_identity<ServerTable>) {
  static constexpr json::JsonFieldSpec kFields[] = {
      json::json_field<&ServerTable::servers>("servers", json::JsonFieldNeed::Required),
      json::json_field<&ServerTable::regions>("regions", json::JsonFieldNeed::Required),
  };
  static constexpr json::JsonRecordSpec kSpec{"ServerTable", kFields};
  return kSpec;
}

json::JsonResult<ServerTable> server_table_from_text(std::string_view text) {
  return json::read_json_text<ServerTable>(text);
}

}  // namespace korvane::presence
