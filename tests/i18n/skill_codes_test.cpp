/*
 * Checks how a skill code is reduced to a canonical one and when it counts as known, both worked
 * out from the names in a skill table. A small fixture table feeds the direct functions first. The
 * same questions then go through SkillCodeCache, whose answers must match the direct ones even
 * after the table is reloaded or exchanged.
 */
#include "i18n/skill_codes.h"

#include <gtest/gtest.h>

namespace korvane::i18n {
namespace {

SkillNames fixture_table() {
  SkillNames skills;
  load_skill_names(skills, R"({
    "12340000": "Test Base",
    "12345678": "Test Base",
    "12345679": "Test Different",
    "3000001": "Test Player Skill",
    "30000001": "Test Retry Target",
    "30500000": "Test Gem"
  })");
  return skills;
}

TEST(SkillCodes, ExactNameHasNoRetry) {
  const SkillNames skills = fixture_table();
  // The exact lookup gives an empty string for 3000000, while skill_name goes on to 3000000 * 10 +
  // 1 = 30000001 and finds a name there.
  EXPECT_EQ(skill_name_exact(skills, 3000001), "Test Player Skill");
  EXPECT_EQ(skill_name_exact(skills, 3000000), "");
  EXPECT_EQ(skill_name(skills, 3000000), "Test Retry Target");
}

TEST(SkillCodes, CanonicalCode) {
  const SkillNames skills = fixture_table();
  struct Case {
    std::uint32_t code;
    std::uint32_t canonical;
  };
  // The base of a code is the code with its last four digits set to zero, so 12345678 has base
  // 12340000. A code moves to its base when both have the same name or when the base alone has
  // one.
  const Case cases[] = {
      {12345678, 12340000},                      // same name as its base
      {12345679, 12345679},                      // a name of its own
      {12345670, 12340000},                      // no name, the base has one
      {12340000, 12340000}, {3000001, 3000001},  // base 3000000 has no name
      {30500000, 30500000},                      // gem codes stay
      {30999999, 30999999}, {99999999, 99999999},
  };
  for (const Case& c : cases)
    EXPECT_EQ(canonical_skill_code(skills, c.code), c.canonical) << c.code;
}

TEST(SkillCodes, KnownCodes) {
  const SkillNames skills = fixture_table();
  struct Case {
    std::uint32_t code;
    bool known;
  };
  // A named base is enough, as for 12345670. The retry of skill_name does not count, so 3000000
  // stays unknown. 30123456 is known with neither a name nor a named base in the table, while
  // 31000000 is not.
  const Case cases[] = {
      {0, false},         {300000000, false}, {12345670, true}, {12345679, true},
      {3000001, true},    {3000000, false},   {30123456, true}, {99999999, false},
      {299999999, false}, {31000000, false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_known_skill_code(skills, c.code), c.known) << c.code;
}

// The cache answers as the table does, for codes sharing a slot too, and follows a reload of
// the table and a switch to another one.
TEST(SkillCodes, CacheAnswersAsTheTableDoes) {
  const SkillNames skills = fixture_table();
  SkillCodeCache cache;
  // 12340134 and 12345679 share a slot.
  const std::uint32_t codes[] = {0,       12345678, 12345679,  12340134, 12345670, 12340000,
                                 3000001, 3000000,  30500000,  30123456, 99999999, 31000000,
                                 1,       257,      299999999, 300000000};
  // The first round fills the cache and the second can meet stored answers. Codes that share a
  // slot displace each other, so a slot must be checked for its code before its answer is used.
  for (int round = 0; round < 2; ++round) {
    for (std::uint32_t code : codes) {
      EXPECT_EQ(cache.canonical(skills, code), canonical_skill_code(skills, code)) << code;
      EXPECT_EQ(cache.is_known(skills, code), is_known_skill_code(skills, code)) << code;
    }
  }

  // These two calls put answers of the old table into the cache. The reload drops 12340000, so
  // 12345679 is left without a name or a named base, and 12345678 becomes its own canonical code.
  EXPECT_TRUE(cache.is_known(skills, 12345679));
  EXPECT_EQ(cache.canonical(skills, 12345678), 12340000u);
  load_skill_names(skills, R"({"12345678": "Test Own Name"})");
  EXPECT_FALSE(cache.is_known(skills, 12345679)) << "answers of the old table are dropped";
  EXPECT_EQ(cache.canonical(skills, 12345678), 12345678u);

  const SkillNames other;
  EXPECT_FALSE(cache.is_known(other, 12345678)) << "another table is asked afresh";
  // The cache has just answered false for this table, so it must notice the load here as well, not
  // just a change of table.
  load_skill_names(other, R"({"12345678": "Test Other"})");
  EXPECT_TRUE(cache.is_known(other, 12345678));
}

}  // namespace
}  // namespace korvane::i18n
