#pragma once
// The server and region names compiled into the program, for the Discord presence.

#include <map>
#include <string>
#include <string_view>
#include <type_traits>

#include "json/json_result.h"

namespace korvane::json {
struct JsonRecordSpec;
}

namespace korvane::presence {

struct ServerTable {
  // server id as text -> language code -> server name
  std::map<std::string, std::map<std::string, std::string>> servers;
  // language code -> region code -> region name
  std::map<std::string, std::map<std::string, std::string>> regions;

  friend bool operator==(const ServerTable&, const ServerTable&) = default;
};

const json::JsonRecordSpec& json_record_spec(std::type_identity<ServerTable>);

json::JsonResult<ServerTable> server_table_from_text(std::string_view text);

}  // namespace korvane::presence
