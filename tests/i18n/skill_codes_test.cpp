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
  const Case cases[] = {
      {0, false},         {300000000, false}, {12345670, true}, {12345679, true},
      {3000001, true},    {3000000, false},   {30123456, true}, {99999999, false},
      {299999999, false}, {31000000, false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_known_skill_code(skills, c.code), c.known) << c.code;
}

}  // namespace
}  // namespace korvane::i18n
