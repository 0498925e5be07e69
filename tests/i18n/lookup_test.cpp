/*
 * Covers loading skill and NPC names for a language from a data folder and looking them up by
 * code. load_name_tables finds i18n/skills and i18n/npcs files by language, falls back to English,
 * reports to kLookupTarget and fills the two handles that the lookup functions then read. A load
 * that finds no usable table leaves the handle's earlier names in place, so many tests load a
 * known entry first and look for it afterwards. Log captures are created before the load they
 * observe. Later tests pass JSON text directly to the loaders to pin down keys, values and
 * built-in codes.
 */
#include "i18n/lookup.h"

#include <gtest/gtest.h>

#include "support/hostile_files.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace korvane::i18n {
namespace {

using logging::Level;
using testing::CapturedLine;
using testing::LogCapture;

// KV_TEST_DATA_DIR has to be defined as a string literal when this is compiled. The folders below
// it are passed to the loader as data folders, so the loader itself appends "i18n".
const std::filesystem::path kFixtures = std::filesystem::path(KV_TEST_DATA_DIR) / "i18n";

// A line of another level fails the test but is still returned, so the caller's comparison shows
// it too. Tests that expect warnings compare the captured lines directly instead.
std::vector<std::string> lookup_lines(const LogCapture& logs) {
  std::vector<std::string> out;
  for (const auto& line : logs.lines_of(kLookupTarget)) {
    EXPECT_EQ(line.level, Level::Info) << line.text;
    out.push_back(line.text);
  }
  return out;
}

TEST(NameTables, LanguageSelectionAndFallback) {
  const auto folder = kFixtures / "two_languages";
  // The log line carries the path as the loader builds it, so the expected text is joined from the
  // same parts to get the platform's own separators.
  const auto skills_file = [&](std::string_view lang) {
    return (folder / "i18n" / "skills" / (std::string(lang) + ".json")).string();
  };
  const auto npcs_file = [&](std::string_view lang) {
    return (folder / "i18n" / "npcs" / (std::string(lang) + ".json")).string();
  };
  struct Case {
    std::string_view language;
    std::string skill;
    std::string npc;
    std::vector<std::string> lines;
  };
  // The language is matched without regard to case, and the log shows the supported spelling: "EN"
  // is reported as "en". A bare "zh" is not widened to "zh-Hant", although that file is there; it
  // ends at English, and the line then names English.
  const std::vector<Case> cases = {
      {"en",
       "Test Strike Alpha",
       "Test Golem",
       {"Loaded skills (en) from " + skills_file("en"),
        "Loaded NPCs (en) from " + npcs_file("en")}},
      {"EN",
       "Test Strike Alpha",
       "Test Golem",
       {"Loaded skills (en) from " + skills_file("en"),
        "Loaded NPCs (en) from " + npcs_file("en")}},
      {"zh",
       "Test Strike Alpha",
       "Test Golem",
       {"Loaded skills (en) from " + skills_file("en"),
        "Loaded NPCs (en) from " + npcs_file("en")}},
      {"zh-Hant",
       "測試技能甲",
       "測試石像",
       {"Loaded skills (zh-Hant) from " + skills_file("zh-Hant"),
        "Loaded NPCs (zh-Hant) from " + npcs_file("zh-Hant")}},
      // No German NPC file: the English one is read without a line of its own.
      {"de", "Testschlag Alpha", "Test Golem", {"Loaded skills (de) from " + skills_file("de")}},
      {"",
       "Test Strike Alpha",
       "Test Golem",
       {"Loaded skills (en) from " + skills_file("en"),
        "Loaded NPCs (en) from " + npcs_file("en")}},
  };
  // New handles and a new capture for each case keep an earlier language's names and lines from
  // standing in for a load that did nothing.
  for (const Case& c : cases) {
    SkillNames skills;
    NpcTable npcs;
    LogCapture logs;
    load_name_tables(skills, npcs, folder, c.language);
    EXPECT_EQ(skill_name(skills, 3000001), c.skill) << c.language;
    EXPECT_EQ(npc_name(npcs, 2000001), c.npc) << c.language;
    EXPECT_EQ(lookup_lines(logs), c.lines) << c.language;
  }
}

TEST(NameTables, MissingFilesLeaveTheTablesAsTheyWere) {
  SkillNames skills;
  NpcTable npcs;
  load_skill_names(skills, R"({"5": "Earlier Test Skill"})");
  load_npc_table(npcs, R"({"6": "Earlier Test NPC"})");
  LogCapture logs;
  // "fr" is supported but absent, and there is no English file to fall back to.
  load_name_tables(skills, npcs, kFixtures / "german_only", "fr");
  EXPECT_EQ(skill_name(skills, 5), "Earlier Test Skill");
  EXPECT_EQ(npc_name(npcs, 6), "Earlier Test NPC");
  EXPECT_TRUE(lookup_lines(logs).empty());

  // The same handles are used again, so this also shows that the failed load before it did not
  // keep them from taking a new table.
  load_name_tables(skills, npcs, kFixtures / "german_only", "de");
  EXPECT_EQ(skill_name(skills, 100), "Nur Deutsch");
  EXPECT_EQ(skill_name(skills, 5), std::nullopt) << "a load replaces the table whole";
  EXPECT_EQ(npc_name(npcs, 100), "Nur Deutsch NPC");
}

// The "Loaded" line tells that the file was read, not that its text was accepted: both lines
// appear although both texts are turned down. Code 1 staying unknown shows that no part of a
// rejected table is taken over.
TEST(NameTables, InvalidFilesAreLoggedButRejectedWhole) {
  SkillNames skills;
  NpcTable npcs;
  load_skill_names(skills, R"({"5": "Earlier Test Skill"})");
  load_npc_table(npcs, R"({"6": "Earlier Test NPC"})");
  LogCapture logs;
  const auto folder = kFixtures / "broken";
  load_name_tables(skills, npcs, folder, "en");
  EXPECT_EQ(skill_name(skills, 5), "Earlier Test Skill");
  EXPECT_EQ(skill_name(skills, 1), std::nullopt);
  EXPECT_EQ(npc_name(npcs, 6), "Earlier Test NPC");
  const std::vector<std::string> expected = {
      "Loaded skills (en) from " + (folder / "i18n" / "skills" / "en.json").string(),
      "Loaded NPCs (en) from " + (folder / "i18n" / "npcs" / "en.json").string()};
  EXPECT_EQ(lookup_lines(logs), expected);
}

// A language file that is not a regular file or is above the cap is refused without blocking
// or reading on (a FIFO, /dev/zero), logged with its name, and the English file serves.
TEST(NameTables, RefusedLanguageFilesFallBackToEnglish) {
  for (testing::FileKind kind : testing::kFileKinds) {
    testing::TempDir dir;
    const auto skills_ko = dir / "i18n" / "skills" / "ko.json";
    const auto npcs_ko = dir / "i18n" / "npcs" / "ko.json";
    testing::place_file(skills_ko, kind, kMaxNameTableBytes, R"({"7": "Korean Skill"})");
    testing::place_file(npcs_ko, kind, kMaxNameTableBytes, R"({"8": "Korean NPC"})");
    // The English files are good in every round and use the same codes as the Korean ones, so the
    // name that comes back tells which file was read.
    testing::write_file(dir.path() / "i18n" / "skills" / "en.json", R"({"7": "English Skill"})");
    testing::write_file(dir.path() / "i18n" / "npcs" / "en.json", R"({"8": "English NPC"})");
    SkillNames skills;
    NpcTable npcs;
    LogCapture logs;
    load_name_tables(skills, npcs, dir.path(), "ko");
    const bool good = kind == testing::FileKind::Good;
    const std::string_view name = testing::file_kind_name(kind);
    EXPECT_EQ(skill_name(skills, 7), good ? "Korean Skill" : "English Skill") << name;
    EXPECT_EQ(npc_name(npcs, 8), good ? "Korean NPC" : "English NPC") << name;
    std::vector<CapturedLine> expected;
    // After a refusal the two warnings are the whole log, since the English file that steps in
    // gets no line of its own. Skills are loaded before NPCs, and the comparison depends on that
    // order.
    if (good) {
      expected = {
          {Level::Info, std::string(kLookupTarget),
           "Loaded skills (ko) from " + skills_ko.string()},
          {Level::Info, std::string(kLookupTarget), "Loaded NPCs (ko) from " + npcs_ko.string()}};
    } else {
      expected = {
          {Level::Warn, std::string(kLookupTarget), testing::refusal_warning(skills_ko, kind)},
          {Level::Warn, std::string(kLookupTarget), testing::refusal_warning(npcs_ko, kind)}};
    }
    EXPECT_EQ(logs.lines_of(kLookupTarget), expected) << name;
  }
}

// What the settings may offer: a language with a skill or an NPC table that would be read.
TEST(NameTableLanguages, TheLanguagesWhoseNamesTheFolderHolds) {
  // The list comes back in sorted order. "de" is in it with a skill file alone, and a folder that
  // does not exist gives an empty list instead of an error.
  EXPECT_EQ(name_table_languages(kFixtures / "two_languages"),
            (std::vector<std::string>{"de", "en", "zh-Hant"}));
  EXPECT_EQ(name_table_languages(kFixtures / "german_only"), (std::vector<std::string>{"de"}));
  EXPECT_EQ(name_table_languages(kFixtures / "no_such_folder"), std::vector<std::string>{});
  for (testing::FileKind kind : testing::kFileKinds) {
    testing::TempDir dir;
    testing::place_file(dir / "i18n" / "npcs" / "ja.json", kind, kMaxNameTableBytes, "{}");
    // Not a supported language, so not offered whatever it holds.
    testing::write_file(dir.path() / "i18n" / "skills" / "it.json", "{}");
    // One NPC file is enough to offer the language, even when its table is empty. A refused file
    // does not count, so the listing must look at what the file is and not just at its name.
    const bool good = kind == testing::FileKind::Good;
    EXPECT_EQ(name_table_languages(dir.path()),
              good ? std::vector<std::string>{"ja"} : std::vector<std::string>{})
        << testing::file_kind_name(kind);
  }
}

// A table nested deeper than its form is refused before it is parsed (a file of nothing but
// brackets would cost gigabytes), logged with its name; the English file serves. Brackets
// inside strings are text.
TEST(NameTables, TablesNestedDeeperThanTheirFormAreRefused) {
  struct Case {
    std::string what;
    std::string skills_ko;
    std::string npcs_ko;
    bool refused;
  };
  // The parentheses matter: with braces around both arguments the string would be a list of
  // characters rather than 16,777,216 copies of '['. The text must also stay within
  // kMaxNameTableBytes, or the refusal logged would be the one for size and not for depth.
  const std::string deep(std::size_t{16} << 20, '[');
  // The outer object is level 1. A skill table maps codes straight to strings and so ends there,
  // and an array as a value reaches level 2. An NPC table has one object per code, so it may reach
  // level 2, and an array inside such an entry makes level 3. The [1] under "9" is of the wrong
  // kind but not too deep, so the table is still accepted.
  const std::vector<Case> cases = {
      {"the deepest each form holds", R"({"7": "Korean [{Skill}]"})",
       R"({"8": {"name": "Korean NPC", "isBoss": true}, "9": [1]})", false},
      {"one level deeper", R"({"7": ["Korean Skill"]})", R"({"8": {"name": ["Korean NPC"]}})",
       true},
      {"16 MiB of brackets", deep, deep, true},
  };
  for (const Case& c : cases) {
    testing::TempDir dir;
    const auto skills_ko = dir / "i18n" / "skills" / "ko.json";
    const auto npcs_ko = dir / "i18n" / "npcs" / "ko.json";
    std::filesystem::create_directories(skills_ko.parent_path());
    std::filesystem::create_directories(npcs_ko.parent_path());
    testing::write_file(skills_ko, c.skills_ko);
    testing::write_file(npcs_ko, c.npcs_ko);
    testing::write_file(dir.path() / "i18n" / "skills" / "en.json", R"({"7": "English Skill"})");
    testing::write_file(dir.path() / "i18n" / "npcs" / "en.json", R"({"8": "English NPC"})");
    SkillNames skills;
    NpcTable npcs;
    // Capturing from Warn upwards leaves out the "Loaded" lines, so an accepted table is expected
    // to give no lines at all.
    LogCapture logs(Level::Warn);
    load_name_tables(skills, npcs, dir.path(), "ko");
    EXPECT_EQ(skill_name(skills, 7), c.refused ? "English Skill" : "Korean [{Skill}]") << c.what;
    EXPECT_EQ(npc_name(npcs, 8), c.refused ? "English NPC" : "Korean NPC") << c.what;
    std::vector<CapturedLine> expected;
    if (c.refused) {
      expected = {
          {Level::Warn, std::string(kLookupTarget),
           "Refused to read " + skills_ko.string() + ": arrays or objects deeper than level 1"},
          {Level::Warn, std::string(kLookupTarget),
           "Refused to read " + npcs_ko.string() + ": arrays or objects deeper than level 2"}};
    }
    EXPECT_EQ(logs.lines_of(kLookupTarget), expected) << c.what;
    // Text given directly is held to the same depth.
    SkillNames direct;
    // This handle starts empty and there is no English file to step in, so a refused text shows up
    // as a missing name.
    load_skill_names(direct, c.skills_ko);
    EXPECT_EQ(skill_name(direct, 7).has_value(), !c.refused) << c.what;
  }
}

TEST(NameTables, SkillTextsThatAreRejected) {
  // One value that is not a string rejects the whole table, as with "2": null beside the good "1".
  // That is stricter than for keys, where a bad one is skipped by itself, and for NPC entries,
  // where fields of the wrong kind take defaults.
  const std::string_view rejected[] = {
      "",
      "not json",
      "[]",
      R"("text")",
      R"({"1": "A", "2": null})",
      R"({"1": ["A"]})",
      R"({"1": "A",)",
  };
  for (std::string_view text : rejected) {
    SkillNames skills;
    load_skill_names(skills, R"({"9": "Kept Test Skill"})");
    load_skill_names(skills, text);
    EXPECT_EQ(skill_name(skills, 9), "Kept Test Skill") << text;
  }
}

TEST(NameTables, SkillKeysAreSignedDecimalIntegers) {
  struct Case {
    std::string key;
    std::optional<std::uint32_t> code;  // absent: the key is skipped
  };
  // Keys are read as signed 32-bit numbers and then looked up as unsigned ones, so "-2147483648"
  // is found under 0x80000000. "2147483648" is skipped although an unsigned code could hold it. A
  // single leading sign and leading zeros are allowed; spaces, exponents and hexadecimal are not.
  const std::vector<Case> cases = {
      {"5", 5u},
      {"+5", 5u},
      {"007", 7u},
      {"2147483647", 2147483647u},
      {"-2147483648", 0x80000000u},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {" 5", std::nullopt},
      {"5 ", std::nullopt},
      {"+-5", std::nullopt},
      {"--5", std::nullopt},
      {"1e3", std::nullopt},
      {"0x10", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SkillNames skills;
    // The second key shows that a bad key costs its own entry and not the table.
    load_skill_names(skills, "{\"" + c.key + "\": \"Test Keyed Skill\", \"77\": \"Other\"}");
    EXPECT_EQ(skill_name(skills, 77), "Other") << "key '" << c.key << "'";
    if (c.code) {
      EXPECT_EQ(skill_name(skills, *c.code), "Test Keyed Skill") << "key '" << c.key << "'";
    }
  }
}

TEST(NameTables, SkillNameRetriesPlayerCodesTimesTenPlusOne) {
  SkillNames skills;
  load_skill_names(skills, R"({
    "3000001": "Test A",
    "30000001": "Test C",
    "30999991": "Test Upper",
    "31000001": "Test Outside",
    "29999991": "Test Below"
  })");
  struct Case {
    std::uint32_t code;
    std::optional<std::string> name;
  };
  // A code from 3000000 to 3099999 without a name is tried again as code * 10 + 1: 3000000 finds
  // 30000001, and 3099999 finds 30999991. The table also holds the results for 3100000 and
  // 2999999, which are 31000001 and 29999991, so their missing names show that both ends of the
  // range are checked. 3000002 is inside the range, but 30000021 is not in the table. 3000001 has
  // its own name, which comes before any retry.
  const Case cases[] = {
      {3000001, "Test A"},     {3000000, "Test C"},     {3099999, "Test Upper"},
      {3100000, std::nullopt}, {2999999, std::nullopt}, {3000002, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(skill_name(skills, c.code), c.name) << c.code;

  // Without 30000001 the retry finds nothing, and the name of the neighbouring code 3000001 is not
  // used in its place.
  SkillNames without_retry_target;
  load_skill_names(without_retry_target, R"({"3000001": "Test A", "abc": "Test B"})");
  EXPECT_EQ(skill_name(without_retry_target, 3000000), std::nullopt);
}

TEST(NameTables, NpcEntries) {
  SkillNames skills;
  NpcTable npcs;
  load_name_tables(skills, npcs, kFixtures / "two_languages", "en");
  struct Case {
    std::int32_t code;
    std::string name;
    bool boss;
    bool dummy;
  };
  // An unknown NPC gives an empty name, where skill_name gives std::nullopt, so callers cannot
  // tell a missing entry from a nameless one. The flags do not depend on a name: 2000005 is a boss
  // without one.
  const Case cases[] = {
      {2000001, "Test Golem", false, false},
      {2000002, "Test Overlord", true, false},
      {2000003, "Training Scarecrow", false, true},  // the name decides unless isDummy is true
      {2000004, "", false, false},                   // a number is skipped
      {2000005, "", true, false},
      {2000006, "Punching Bag", false, true},
      {2000007, "Test Target Post", false, true},
      {2000008, "", false, false},                    // wrong kinds fall back to the defaults
      {2400035, "Test Dummy Override", false, true},  // built in, whatever the table says
      {1, "", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(npc_name(npcs, c.code), c.name) << c.code;
    EXPECT_EQ(is_boss_npc(npcs, c.code), c.boss) << c.code;
    EXPECT_EQ(is_dummy_npc(npcs, c.code), c.dummy) << c.code;
  }
}

TEST(NameTables, NpcTextsThatAreRejected) {
  // "null" and "[1]" are valid JSON, but the outermost value has to be an object.
  for (std::string_view text : {"", "[1]", "{", "null"}) {
    NpcTable npcs;
    load_npc_table(npcs, R"({"9": "Kept Test NPC"})");
    load_npc_table(npcs, text);
    EXPECT_EQ(npc_name(npcs, 9), "Kept Test NPC") << text;
  }
}

TEST(NameTables, BuiltInDummiesNeedNoTable) {
  const NpcTable empty;
  for (std::int32_t code : {2090773, 2300229, 2300919, 2310229, 2310919, 2320229, 2320919, 2400032,
                            2400035, 2400392, 2500075, 2500076, 2701376, 2702605}) {
    EXPECT_TRUE(is_dummy_npc(empty, code)) << code;
    EXPECT_FALSE(is_boss_npc(empty, code)) << code;
  }
  // 2090772, 2400033 and 2702606 lie right next to built-in codes, so the built-in dummies must be
  // matched one by one and not as ranges.
  for (std::int32_t code : {2090772, 2400033, 2702606, 0, -1}) {
    EXPECT_FALSE(is_dummy_npc(empty, code)) << code;
  }
}

// A load changes the table behind the handle, not the handle itself. Whoever holds a copy sees the
// new names without being told, and even a const handle can be loaded through.
TEST(NameTables, HandleCopiesShareOneTable) {
  SkillNames original;
  SkillNames copy = original;
  load_skill_names(copy, R"({"1": "Shared Test Skill"})");
  EXPECT_EQ(skill_name(original, 1), "Shared Test Skill");
}

}  // namespace
}  // namespace korvane::i18n
