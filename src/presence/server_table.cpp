/*
 * Parses the compiled-in JSON text once per process into two nested maps and answers name lookups
 * against them. A caller takes the shared table from parse_server_table, turns the interface
 * language into a table key with table_language, and passes both to a lookup, which falls back to
 * English. region_code_for_server needs no table: it works on the id's digits alone, and the code
 * it gives is a key for lookup_region_name.
 */
#include "presence/server_table.h"

#include <array>
#include <string>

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

const ServerTable& parse_server_table() {
  // A static's initialisation runs once; concurrent first callers wait for it.
  static const ServerTable kTable = [] {
    auto table = server_table_from_text(server_table_text());
    // A failed parse is kept as well: the empty table then serves every later call, and each
    // lookup on it gives none.
    return table ? std::move(*table) : ServerTable{};
  }();
  return kTable;
}

std::string table_language(std::string_view ui_language) {
  if (ui_language == "zh-Hans" || ui_language == "zh-Hant") return "zh-Hant";
  return std::string(ui_language);
}

namespace {

std::optional<std::string> in_language_or_english(const std::map<std::string, std::string>& names,
                                                  std::string_view language) {
  auto found = names.find(std::string(language));
  if (found == names.end()) found = names.find("en");
  if (found == names.end()) return std::nullopt;
  return found->second;
}

}  // namespace

std::optional<std::string> lookup_server_name(const ServerTable& table, std::uint32_t server_id,
                                              std::string_view language) {
  auto server = table.servers.find(std::to_string(server_id));
  if (server == table.servers.end()) return std::nullopt;
  return in_language_or_english(server->second, language);
}

std::optional<std::string> lookup_region_name(const ServerTable& table, std::string_view code,
                                              std::string_view language) {
  // English is also tried when the language is there but lacks the code: "zh-Hant" has an empty
  // object, so "EU" goes on to "en" and gives "Europe".
  for (std::string_view in : {language, std::string_view("en")}) {
    auto names = table.regions.find(std::string(in));
    if (names == table.regions.end()) continue;
    auto name = names->second.find(std::string(code));
    if (name != names->second.end()) return name->second;
  }
  return std::nullopt;
}

ServerRegion region_code_for_server(std::uint32_t server_id) {
  static constexpr std::array<std::string_view, 5> kCodes = {"NAE", "NAW", "EU", "LA", "AS"};
  // The hundreds digit: 2350 / 100 = 23, and 23 % 10 = 3, so kCodes[2], "EU". 1001 gives 0, and
  // digits 6 to 9 give None.
  const std::uint32_t slot = (server_id / 100) % 10;
  if (slot == 0) return {RegionSlot::KoreaTaiwan, {}};
  if (slot <= kCodes.size()) return {RegionSlot::Code, kCodes[slot - 1]};
  return {};
}

}  // namespace korvane::presence
