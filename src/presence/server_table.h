#pragma once
// The server and region names compiled into the program, for the Discord presence.

#include <cstdint>
#include <map>
#include <optional>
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

// The compiled-in table's JSON text.
std::string_view server_table_text();
// The compiled-in table, parsed on the first call (later calls wait for it and then share
// it); two empty maps when the text does not read as a table.
const ServerTable& parse_server_table();

// The table's language for an interface language: both Chinese scripts read "zh-Hant";
// any other text is returned as it is.
std::string table_language(std::string_view ui_language);

// The server's name in the language, else in "en"; none for an unknown server.
std::optional<std::string> lookup_server_name(const ServerTable& table, std::uint32_t server_id,
                                              std::string_view language);
// The region's name in the language, else in "en".
std::optional<std::string> lookup_region_name(const ServerTable& table, std::string_view code,
                                              std::string_view language);

// The region slot a server id's hundreds digit names.
enum class RegionSlot { KoreaTaiwan, Code, None };
struct ServerRegion {
  RegionSlot slot = RegionSlot::None;
  std::string_view code;  // with RegionSlot::Code: "NAE", "NAW", "EU", "LA" or "AS"
  bool operator==(const ServerRegion&) const = default;
};
ServerRegion region_code_for_server(std::uint32_t server_id);

}  // namespace korvane::presence
