/*
 * Checks how target details, their skill rows and their ping samples are written to and read from
 * JSON. A set of required skill values exists three times, as object keys, as a filled struct and
 * as an array, and the tests compare reads of the two texts with the struct. The error tests cut
 * or extend the same texts and expect one exact message for each, including errors raised inside
 * nested rows.
 */
#include "records/target_details.h"

#include <gtest/gtest.h>

#include <string>

#include "json/json_record.h"
#include "json/read_error_cases.h"

namespace korvane::records {
namespace {

using json::testing::ReadErrorCase;

// The numbers count up from 1 so that two swapped fields would show. Eight keys are left out
// because they have defaults. The key regen must stay last, since an error case removes it by
// cutting at the final comma.
constexpr const char* kRequiredSkillKeys =
    R"("actorId":1,"code":2,"name":"s","time":3,"dmg":4,"multiHitCount":5,"multiHitDamage":6,)"
    R"("crit":7,"parry":8,"back":9,"perfect":10,"double":11,"smite":12,"powershard":13,"regen":14)";

// The same record as the key text above, with the eight optional fields left at their defaults.
// Keep the two in step.
DetailSkillEntry required_skill() {
  DetailSkillEntry s;
  s.actor_id = 1;
  s.code = 2;
  s.name = std::string("s");  // (assigning the literal trips a false -Wrestrict of g++ 12 -O3)
  s.time = 3;
  s.dmg = 4;
  s.multi_hit_count = 5;
  s.multi_hit_damage = 6;
  s.crit = 7;
  s.parry = 8;
  s.back = 9;
  s.perfect = 10;
  s.double_ = 11;
  s.smite = 12;
  s.powershard = 13;
  s.regen = 14;
  return s;
}

// The nineteen values of a skill row through `regen` in array form, without brackets.
constexpr const char* kNineteen = R"(1,2,"s",3,4,5,6,0,0,0,7,8,9,0,10,11,12,13,14)";

// Empty lists and zeros are written out, not left out, so a consumer can count on the keys being
// present.
TEST(TargetDetailsJson, EmptyResponseWritesEveryKey) {
  EXPECT_EQ(to_compact_json(TargetDetailsResponse{}),
            R"({"targetId":0,"maxHp":0,"totalTargetDamage":0,"battleTime":0,"startTime":0,)"
            R"("skills":[],"pingHistory":[],"healSkills":[]})");
}

TEST(TargetDetailsJson, FullSkillRowRoundTrips) {
  DetailSkillEntry row = required_skill();
  // From here the optional fields get values that differ from their defaults; otherwise a field
  // lost in writing or reading would go unnoticed. The limits are used as well: 2147483647 for a
  // 32-bit field, and times beyond 32 bits.
  row.multi_hit_hits = 15;
  row.min_dmg = -16;
  row.max_dmg = 2147483647;
  row.frontal = 17;
  row.job = "J";
  row.is_dot = true;
  row.hit_timestamps = {0, 2147483648, 9223372036854775807};
  row.specs = {false, true, false, false, true};
  const std::string text = json::write_json(row, json::JsonLayout::Compact);
  EXPECT_EQ(text, std::string("{") +
                      R"("actorId":1,"code":2,"name":"s","time":3,"dmg":4,"multiHitCount":5,)"
                      R"("multiHitDamage":6,"multiHitHits":15,"minDmg":-16,"maxDmg":2147483647,)"
                      R"("crit":7,"parry":8,"back":9,"frontal":17,"perfect":10,"double":11,)"
                      R"("smite":12,"powershard":13,"regen":14,"job":"J","isDot":true,)"
                      R"("hitTimestamps":[0,2147483648,9223372036854775807],)"
                      R"("specs":[false,true,false,false,true]})");
  for (json::JsonLayout layout : {json::JsonLayout::Compact, json::JsonLayout::Pretty}) {
    auto back = json::read_json_text<DetailSkillEntry>(json::write_json(row, layout));
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, row);
  }
}

TEST(TargetDetailsJson, AcceptedForms) {
  auto skill = json::read_json_text<DetailSkillEntry>(std::string("{") + kRequiredSkillKeys + "}");
  ASSERT_TRUE(skill) << skill.error();
  EXPECT_EQ(*skill, required_skill());

  auto nineteen = json::read_json_text<DetailSkillEntry>(std::string("[") + kNineteen + "]");
  ASSERT_TRUE(nineteen) << nineteen.error();
  EXPECT_EQ(*nineteen, required_skill());

  // The blank after the comma is deliberate: white space between array elements is accepted.
  auto ping = json::read_json_text<PingPoint>("[1500, 42]");
  ASSERT_TRUE(ping) << ping.error();
  EXPECT_EQ(*ping, (PingPoint{1500, 42}));

  auto details = json::read_json_text<TargetDetailsResponse>(
      R"({"targetId":1,"totalTargetDamage":2,"battleTime":3,"skills":[]})");
  ASSERT_TRUE(details) << details.error();
  TargetDetailsResponse expected;
  expected.target_id = 1;
  expected.total_target_damage = 2;
  expected.battle_time = 3;
  EXPECT_EQ(*details, expected);

  // The sixth place is skills, the last required one, so the two lists after it may be absent. The
  // zeros in places 2 and 5 are maxHp and startTime, which makes the result equal to the object
  // form above.
  auto six = json::read_json_text<TargetDetailsResponse>("[1,0,2,3,0,[]]");
  ASSERT_TRUE(six) << six.error();
  EXPECT_EQ(*six, expected);
}

TEST(TargetDetailsJson, SkillRowReadErrors) {
  const std::string nineteen = std::string("[") + kNineteen;
  // Cutting at the last comma drops the value 14, so regen at index 18 is missing and the message
  // says length 18.
  const std::string eighteen = nineteen.substr(0, nineteen.rfind(','));
  // Adds job, isDot, hitTimestamps and specs, which completes the row. It ends in an empty list,
  // so a case below can remove the last two characters and put [1] in its place.
  const std::string twenty_three = nineteen + R"(,"",false,[],[])";
  // Stops after multiHitHits. The next two places, minDmg and maxDmg, have defaults, so the reader
  // passes over them and fails at crit, index 10. That is why eight and nine elements both report
  // length 10.
  const std::string eight = R"([1,2,"s",3,4,5,6,0)";
  // Values are read in order and the first problem wins. The row with 2147483648 for dmg is also
  // far too short, yet the range error is the one reported, and the same goes for the null name.
  const ReadErrorCase cases[] = {
      {"empty object", "{}", "missing field `actorId`", ""},
      {"regen missing",
       [] {
         // Cutting at the last comma removes the regen key with its value; the lambda is called on
         // the spot to give the text.
         const std::string keys = kRequiredSkillKeys;
         return "{" + keys.substr(0, keys.rfind(',')) + "}";
       }(),
       "missing field `regen`", ""},
      {"array of 18", eighteen + "]",
       "invalid length 18, expected struct DetailSkillEntry with 23 elements", ""},
      {"array of 8 fails at crit", eight + "]",
       "invalid length 10, expected struct DetailSkillEntry with 23 elements", ""},
      {"array of 9 fails at crit", eight + ",0]",
       "invalid length 10, expected struct DetailSkillEntry with 23 elements", ""},
      {"array of 24", twenty_three + ",0]", "trailing characters",
       "invalid length 24, expected fewer elements in array"},
      {"specs element not a boolean", twenty_three.substr(0, twenty_three.size() - 2) + "[1]]",
       "invalid type: integer `1`, expected a boolean", ""},
      {"hit timestamp as fraction", nineteen + R"(,"",false,[1.5]])",
       "invalid type: floating point `1.5`, expected i64", ""},
      {"dmg above i32", R"([1,2,"s",3,2147483648])",
       "invalid value: integer `2147483648`, expected i32", ""},
      {"name as null", R"([1,2,null])", "invalid type: null, expected a string", ""},
  };
  json::testing::expect_read_errors<DetailSkillEntry>(cases);
}

TEST(TargetDetailsJson, PingPointReadErrors) {
  // Both fields are required, so even an array with one value is refused, unlike the longer
  // records whose tails have defaults.
  const ReadErrorCase cases[] = {
      {"one value", "[1500]", "invalid length 1, expected struct PingPoint with 2 elements", ""},
      {"three values", "[1500,42,0]", "trailing characters",
       "invalid length 3, expected fewer elements in array"},
      {"ping as fraction", R"({"tsMs":1500,"pingMs":42.0})",
       "invalid type: floating point `42.0`, expected i32", ""},
      {"ping missing", R"({"tsMs":1500})", "missing field `pingMs`", ""},
      {"duplicate tsMs", R"({"tsMs":1,"tsMs":2,"pingMs":3})", "duplicate field `tsMs`", "-"},
      {"a string", R"("p")", R"(invalid type: string "p", expected struct PingPoint)", ""},
  };
  json::testing::expect_read_errors<PingPoint>(cases);
}

TEST(TargetDetailsJson, ResponseReadErrors) {
  // When several keys are missing, the first in field order is named, here targetId before skills.
  // An error inside a nested row comes out with that row's own message, so [[1]] reports a
  // PingPoint of length 1 and not the response around it.
  const ReadErrorCase cases[] = {
      {"skills missing", R"({"targetId":1,"totalTargetDamage":2,"battleTime":3})",
       "missing field `skills`", ""},
      {"targetId and skills missing", R"({"totalTargetDamage":2,"battleTime":3})",
       "missing field `targetId`", ""},
      {"array of 5", "[1,0,2,3,0]",
       "invalid length 5, expected struct TargetDetailsResponse with 8 elements", ""},
      {"array of 9", "[1,0,2,3,0,[],[],[],0]", "trailing characters",
       "invalid length 9, expected fewer elements in array"},
      {"ping sample malformed", R"([1,0,2,3,0,[],[[1]]])",
       "invalid length 1, expected struct PingPoint with 2 elements", ""},
      {"heal row not a record", R"([1,0,2,3,0,[],[],[7]])",
       "invalid type: integer `7`, expected struct DetailSkillEntry", ""},
      {"battleTime as string", R"({"targetId":1,"totalTargetDamage":2,"battleTime":"3"})",
       R"(invalid type: string "3", expected i64)", ""},
  };
  json::testing::expect_read_errors<TargetDetailsResponse>(cases);
}

}  // namespace
}  // namespace korvane::records
