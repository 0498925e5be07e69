/*
 * Pins down how JSON text becomes a server table and which exact message a malformed text
 * produces. Both an object with named fields and a two-element array are accepted.
 */
#include "presence/server_table.h"

#include <gtest/gtest.h>

#include "json/read_error_cases.h"

namespace korvane::presence {
namespace {

using json::testing::ReadErrorCase;

TEST(ServerTableJson, ReadsBothMaps) {
  auto table = server_table_from_text(R"json({
    "servers": {"1001": {"en": "One", "ko": "\uD558\uB098"}, "1002": {}},
    "regions": {"en": {"EU": "Europe", "EU": "Europe (west)"}},
    "version": [1, {"x": null}]
  })json");
  ASSERT_TRUE(table) << table.error();
  ServerTable expected;
  expected.servers["1001"] = {{"en", "One"}, {"ko", "\xED\x95\x98\xEB\x82\x98"}};
  expected.servers["1002"] = {};
  expected.regions["en"] = {{"EU", "Europe (west)"}};  // the later of two equal keys
  EXPECT_EQ(*table, expected);

  // In the array form position decides: servers first, then regions.
  auto as_array = server_table_from_text(R"([{}, {"de": {"AS": "Asien"}}])");
  ASSERT_TRUE(as_array) << as_array.error();
  EXPECT_EQ(as_array->regions.at("de").at("AS"), "Asien");
}

TEST(ServerTableJson, ReadErrors) {
  // With both fields missing, "servers" is the one reported. A repeated field is an error, unlike
  // a repeated key inside a map, where the later value wins. An array must have exactly two
  // elements: one is too short and a third counts as trailing.
  const ReadErrorCase cases[] = {
      {"regions missing", R"({"servers":{}})", "missing field `regions`", ""},
      {"both missing", R"({"x":1})", "missing field `servers`", ""},
      {"servers twice", R"({"servers":{},"servers":{},"regions":{}})", "duplicate field `servers`",
       "-"},
      {"server names not an object", R"({"servers":{"1001":"One"},"regions":{}})",
       R"(invalid type: string "One", expected a map)", ""},
      {"name not a text", R"({"servers":{"1001":{"en":1}},"regions":{}})",
       "invalid type: integer `1`, expected a string", ""},
      {"regions as array", R"({"servers":{},"regions":[]})",
       "invalid type: sequence, expected a map", ""},
      {"array of one", "[{}]", "invalid length 1, expected struct ServerTable with 2 elements", ""},
      {"array of three", "[{},{},{}]", "trailing characters",
       "invalid length 3, expected fewer elements in array"},
  };
  json::testing::expect_read_errors<ServerTable>(cases);
}

}  // namespace
}  // namespace korvane::presence
