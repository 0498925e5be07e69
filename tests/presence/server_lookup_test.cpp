/*
 * Queries the server table built into the program for server names, region names and region codes.
 * A lookup takes the interface language through table_language first and then falls back to
 * English inside the table. Ids are read by their digits: faction, slot, then a two-digit server
 * number.
 */
#include <gtest/gtest.h>

#include "presence/server_table.h"

namespace korvane::presence {
namespace {

TEST(ServerLookup, CompiledInTableNamesServersInEachLanguageWithFallbacks) {
  struct Case {
    std::uint32_t id;
    std::string ui_language;
    std::optional<std::string> name;
  };
  // Server 1501 is slot 5, number 01, and so carries the same Russian name as 1101. An unknown
  // server gives nullopt, since the fallback to English replaces a missing language and not a
  // missing server.
  const Case cases[] = {
      {1001, "zh-Hans", "希埃爾"},
      {1001, "zh-Hant", "希埃爾"},
      {1001, "ko", "시엘"},
      {1001, "it", "Siel"},  // not in the table: English
      {1001, "", "Siel"},
      {1001, "ja", "Siel"},  // slot 0 keeps Latin letters
      {1101, "ja", "シエル"},
      {1101, "ru", "Сиэль"},
      {1501, "ru", "Сиэль"},  // the slots 1..5 share the server number's names
      {2150, "en", "Notun"},
      {2450, "ja", "ノトゥン"},
      {2550, "zh-Hant", "諾頓"},
      {2301, "ja", "イズラフェル"},
      {2001, "ja", "Israphel"},
      {1058, "ko", "홀리아울"},
      {1059, "en", std::nullopt},
      {1151, "en", std::nullopt},  // number 50 is known for the other faction only
      {1601, "en", std::nullopt},
      {0, "en", std::nullopt},
  };
  const ServerTable& table = parse_server_table();
  // Both calls must return the same object: the table is parsed once and shared, so holding a
  // reference is enough.
  EXPECT_EQ(&table, &parse_server_table());
  for (const Case& c : cases) {
    EXPECT_EQ(lookup_server_name(table, c.id, table_language(c.ui_language)), c.name)
        << c.id << " " << c.ui_language;
  }
}

TEST(ServerLookup, RegionNamesFallBackToEnglish) {
  struct Case {
    std::string code;
    std::string ui_language;
    std::optional<std::string> name;
  };
  // The bytes in the first name are an en dash in UTF-8, while its neighbour has a plain hyphen;
  // names are compared byte for byte. Chinese has no region names and gets the English ones. The
  // code "XX" is unknown in English too and gives nothing.
  const Case cases[] = {
      {"NAE", "de", "Nordamerika \xE2\x80\x93 Ost"},
      {"NAW", "de", "Nordamerika - West"},
      {"NAE", "zh-Hant", "North America - East"},
      {"NAE", "zh-Hans", "North America - East"},
      {"NAW", "ru", "Северная Америка — Запад"},
      {"LA", "xx", "South America"},
      {"JP", "ja", "日本"},
      {"XX", "en", std::nullopt},
  };
  const ServerTable& table = parse_server_table();
  for (const Case& c : cases) {
    EXPECT_EQ(lookup_region_name(table, c.code, table_language(c.ui_language)), c.name)
        << c.code << " " << c.ui_language;
  }
  // Every region of the eight languages that name them.
  for (const char* language : {"de", "en", "es", "fr", "ja", "ko", "pt", "ru"}) {
    // A missing language would make at() throw, which also fails the test.
    EXPECT_EQ(table.regions.at(language).size(), 6u) << language;
  }
}

TEST(ServerLookup, RegionSlotFromTheHundredsDigit) {
  struct Case {
    std::uint32_t id;
    ServerRegion region;
  };
  // For 2250 the hundreds digit is 2, giving "NAW"; the leading faction digit plays no part. Digit
  // 0 leaves Korea or Taiwan open, 1 to 5 have a code, and 6 and 9 have no region.
  const Case cases[] = {
      {1001, {RegionSlot::KoreaTaiwan, {}}}, {1150, {RegionSlot::Code, "NAE"}},
      {2250, {RegionSlot::Code, "NAW"}},     {1350, {RegionSlot::Code, "EU"}},
      {2401, {RegionSlot::Code, "LA"}},      {1550, {RegionSlot::Code, "AS"}},
      {1650, {RegionSlot::None, {}}},        {2999, {RegionSlot::None, {}}},
  };
  for (const Case& c : cases) EXPECT_EQ(region_code_for_server(c.id), c.region) << c.id;
}

TEST(ServerLookup, TableLanguageMapsOnlyChinese) {
  // Both Chinese variants share the one Chinese column of the table. Other values pass through
  // unchanged, even an empty or unsupported one, so the fallback to English is left to the
  // lookups.
  EXPECT_EQ(table_language("zh-Hans"), "zh-Hant");
  EXPECT_EQ(table_language("zh-Hant"), "zh-Hant");
  EXPECT_EQ(table_language("ko"), "ko");
  EXPECT_EQ(table_language(""), "");
  EXPECT_EQ(table_language("it"), "it");
}

TEST(ServerLookup, ATextWithoutRegionsReadsAsNoTable) {
  // A text without regions is refused as a whole, although its servers are readable. The built-in
  // text must parse.
  EXPECT_FALSE(server_table_from_text(R"({"servers":{"1001":{"en":"Siel"}}})"));
  ASSERT_TRUE(server_table_from_text(server_table_text()));
}

}  // namespace
}  // namespace korvane::presence
