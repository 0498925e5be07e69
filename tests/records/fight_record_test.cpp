/*
 * Checks the JSON form of a fight record in both directions. The sample record is written and
 * compared with stored texts, then read back by two paths, straight from text and through a parsed
 * value, which must both give the same record. The reader tests start from a minimal text and swap
 * one piece of it at a time, to show which keys have defaults, which array lengths pass and what
 * message a refusal carries.
 */
#include "records/fight_record.h"

#include <gtest/gtest.h>

#include <string>

#include "json/json_value.h"
#include "json/read_error_cases.h"
#include "support/temp_dir.h"

namespace korvane::records {
namespace {

using json::testing::ReadErrorCase;

// The stored text is compared byte for byte, so even a line feed at the end of a golden file
// counts.
std::string golden(const char* name) {
  return korvane::testing::read_file(std::string(KV_TEST_DATA_DIR) + "/history/" + name);
}

// Both golden files hold the text of this record, so a change to a value here needs the same
// change in each of them.
FightRecord sample_fight() {
  FightRecord r;
  r.id = "auto_9001_1700000000000";
  // The quotes must be escaped in JSON, and the two bytes C3 A9 are one UTF-8 letter that has to
  // survive writing and reading.
  r.boss_name = "Test \"Boss\" \xC3\xA9";
  r.target_id = 9001;
  r.start_time_ms = 1700000000000;
  r.duration_ms = 65000;
  r.total_damage = 123456;
  r.jobs = {"JobA", "JobB"};
  r.job_ids = {11, 16};
  r.details.target_id = 9001;
  r.details.max_hp = 500000;
  r.details.total_target_damage = 123456;
  r.details.battle_time = 65000;
  r.details.start_time = 1700000000000;
  DetailSkillEntry skill;
  skill.actor_id = 101;
  skill.code = 1001;
  skill.name = "Skill\tOne";
  skill.time = 2;
  skill.dmg = 3000;
  skill.multi_hit_count = 1;
  skill.multi_hit_damage = 500;
  skill.multi_hit_hits = 2;
  skill.min_dmg = 1200;
  skill.max_dmg = 1300;
  skill.crit = 1;
  skill.back = 1;
  skill.double_ = 1;
  skill.job = "JobA";
  // 3000000000 is above 2147483647, so a hit time squeezed into 32 signed bits would fail the
  // round trip.
  skill.hit_timestamps = {0, 3000000000};
  skill.specs = {true, false, false, true, false};
  r.details.skills = {skill};
  r.details.ping_history = {{1500, 42}};
  DetailSkillEntry heal;
  heal.actor_id = 102;
  heal.code = 2001;
  heal.name = "Heal - HoT";
  heal.time = 3;
  heal.dmg = 900;
  heal.job = "JobB";
  heal.is_dot = true;
  r.details.heal_skills = {heal};
  DetailsActorSummary alpha;
  alpha.actor_id = 101;
  alpha.nickname = "Alpha";
  alpha.job = "JobA";
  alpha.job_id = 11;
  alpha.regen = 10;
  alpha.damage_received = 2000;
  alpha.hits_received = 3;
  // This is 2^64 - 1, the largest unsigned 64-bit value; a signed field could not hold it.
  alpha.dbid = 18446744073709551615u;
  alpha.server_id = 1001;
  alpha.is_supporter = true;
  alpha.level = 45;
  alpha.gear_score = 3100;
  // This is 2^53 + 1, the first whole number a double cannot hold. A reader that went through a
  // double would return 9007199254740992 and the comparison would fail.
  alpha.combat_power = 9007199254740993;
  // Only the id is set, and it is negative, so this actor covers how default values are written
  // and read back.
  DetailsActorSummary unnamed;
  unnamed.actor_id = -102;
  r.actors = {alpha, unnamed};
  r.app_version = "2.0.44";
  r.mob_code = 2400001;
  r.dungeon_id = 300;
  r.server_id = 1001;
  return r;
}

// Blanks outside strings removed: what separates the pretty text from the compact one.
std::string without_layout(const std::string& text) {
  // A small scan with one piece of state, whether the position is inside a string. Only spaces and
  // line feeds are dropped, so a tab or carriage return in the layout would remain and make the
  // comparison fail.
  std::string out;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      out += c;
      if (c == '\\') {
        // The character after a backslash is copied along with it, so an escaped quote does not
        // end the string. In "a\" b" the blank after the escaped quote is still inside the string
        // and is kept.
        out += text[++i];
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
      out += c;
    } else if (c != ' ' && c != '\n') {
      out += c;
    }
  }
  return out;
}

TEST(FightRecordJson, GoldenTexts) {
  const FightRecord record = sample_fight();
  EXPECT_EQ(to_compact_json(record), golden("fight_record_compact.json"));
  EXPECT_EQ(to_pretty_json(record), golden("fight_record_pretty.json"));
  // Ties the two writers together without the golden files: they may differ in blanks between
  // tokens and in nothing else.
  EXPECT_EQ(without_layout(to_pretty_json(record)), to_compact_json(record));
}

TEST(FightRecordJson, RoundTripThroughEveryWriterAndReader) {
  const FightRecord record = sample_fight();
  // Two layouts times two readers gives four reads of the same record. The temporary strings in
  // the braces live until the loop ends, so the reference stays valid.
  for (const std::string& text : {to_compact_json(record), to_pretty_json(record)}) {
    auto from_text = fight_record_from_text(text);
    ASSERT_TRUE(from_text) << from_text.error();
    EXPECT_EQ(*from_text, record);
    auto parsed = json::parse_json_value(text);
    ASSERT_TRUE(parsed) << parsed.error();
    auto from_value = fight_record_from_value(*parsed);
    ASSERT_TRUE(from_value) << from_value.error();
    EXPECT_EQ(*from_value, record);
  }
}

// Leaves out maxHp, startTime, pingHistory and healSkills, which have defaults. Tests search for
// this exact text inside the larger one, so its spelling matters to them too.
constexpr const char* kDetails =
    R"({"targetId":1,"totalTargetDamage":0,"battleTime":0,"skills":[]})";

std::string required_only() {
  return std::string(R"({"id":"f","bossName":"b","targetId":1,"startTimeMs":2,"durationMs":3,)"
                     R"("totalDamage":4,"jobs":["J"],"details":)") +
         kDetails + R"(,"actors":[]})";
}

// The required-only text with `from` replaced by `to`.
std::string required_with(const std::string& from, const std::string& to) {
  // Only the first match is replaced. The key targetId stands both in the record and in its
  // details, so a caller adds neighbouring text to say which one it means.
  std::string text = required_only();
  const auto at = text.find(from);
  // This has to be EXPECT, since ASSERT needs a function that returns void. If the piece is not
  // found, the test is marked as failed and the text goes back unchanged.
  EXPECT_NE(at, std::string::npos) << from;
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

TEST(FightRecordJson, RequiredKeysOnlyTakeDefaults) {
  FightRecord expected;
  expected.id = "f";
  expected.boss_name = "b";
  expected.target_id = 1;
  expected.start_time_ms = 2;
  expected.duration_ms = 3;
  expected.total_damage = 4;
  expected.jobs = {"J"};
  // The other details values in the text are 0 or empty, the same as the defaults, so this is the
  // only nested field to set.
  expected.details.target_id = 1;
  for (auto& read : {fight_record_from_text(required_only()),
                     fight_record_from_value(*json::parse_json_value(required_only()))}) {
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, expected);
  }
}

TEST(FightRecordJson, AcceptedVariants) {
  struct Case {
    const char* name;
    std::string text;
  };
  // The closing bracket is left off so that each case can add its own tail. Array form goes by
  // position, so the empty job id list in eighth place must be present although its key may be
  // absent in object form. Ten elements reach as far as actors, the last required one.
  const std::string array_head = R"(["f","b",1,2,3,4,["J"],[],)" + std::string(kDetails) + ",[]";
  // The longest array ends in 65535, the largest 16-bit value; 65536 is refused in the error test.
  // The last case shows that keys match by exact case: JobIds holds a string, which would be a
  // type error if it were taken for jobIds.
  const Case cases[] = {
      {"start time at i64 min",
       required_with(R"("startTimeMs":2)", R"("startTimeMs":-9223372036854775808)")},
      {"start time at i64 max",
       required_with(R"("startTimeMs":2)", R"("startTimeMs":9223372036854775807)")},
      {"array of 10", array_head + "]"},
      {"array of 15", array_head + R"(,true,"v",1,2,65535])"},
      {"details in array form", required_with(kDetails, "[1,0,0,0,0,[]]")},
      {"actor in array form", required_with(R"("actors":[])", R"("actors":[[5,"n"]])")},
      {"undeclared key with nested value",
       required_with(R"("id":"f")", R"("extra":{"a":[{}]},"id":"f")")},
      {"key case differs: undeclared",
       required_with(R"("jobs":["J"])", R"("jobs":["J"],"JobIds":"x")")},
  };
  for (const Case& c : cases) {
    auto from_text = fight_record_from_text(c.text);
    // The text after << is evaluated only when the check fails, so error() is not called on a
    // successful read.
    EXPECT_TRUE(from_text) << c.name << ": " << from_text.error();
    auto parsed = json::parse_json_value(c.text);
    ASSERT_TRUE(parsed) << c.name;
    auto from_value = fight_record_from_value(*parsed);
    EXPECT_TRUE(from_value) << c.name << ": " << from_value.error();
  }
  // The loop above only shows that the reads succeed; from here on the resulting values are
  // checked for the short forms.
  auto arrays = fight_record_from_text(array_head + "]");
  ASSERT_TRUE(arrays);
  EXPECT_EQ(arrays->app_version, "");
  auto nested = fight_record_from_text(required_with(R"("actors":[])", R"("actors":[[5,"n"]])"));
  ASSERT_TRUE(nested);
  ASSERT_EQ(nested->actors.size(), 1u);
  EXPECT_EQ(nested->actors[0].actor_id, 5);
  EXPECT_EQ(nested->actors[0].nickname, "n");
}

TEST(FightRecordJson, ReadErrors) {
  // These prefixes stay open so that a case can close or extend them. With seven or eight elements
  // the message says length 8: the eighth place, jobIds, has a default and is passed over, and the
  // first gap that matters is details at index 8. With nine elements it is actors at index 9.
  const std::string seven = R"(["f","b",1,2,3,4,["J"])";
  const std::string eight = R"(["f","b",1,2,3,4,["J"],[])";
  const std::string nine = R"(["f","b",1,2,3,4,["J"],[],)" + std::string(kDetails);
  const std::string fifteen = nine + R"(,[],false,"",0,0,0)";
  // The integer rows sit one step outside the range, such as 2147483648 and -2147483649 for a
  // 32-bit field. A fraction is refused for an integer even when it is whole, as in 3.0. For an
  // array that is too long the two expected texts differ: one speaks of trailing characters, the
  // other gives the length.
  const ReadErrorCase cases[] = {
      {"empty object", "{}", "missing field `id`", ""},
      {"actors missing", required_with(R"(,"actors":[])", ""), "missing field `actors`", ""},
      {"details missing", required_with(R"(,"details":)" + std::string(kDetails), ""),
       "missing field `details`", ""},
      {"skills missing inside details", required_with(R"(,"skills":[])", ""),
       "missing field `skills`", ""},
      {"jobIds null", required_with(R"("jobs":["J"])", R"("jobs":["J"],"jobIds":null)"),
       "invalid type: null, expected a sequence", ""},
      {"jobs element not a string", required_with(R"(["J"])", "[7]"),
       "invalid type: integer `7`, expected a string", ""},
      {"details not a record", required_with(kDetails, "true"),
       "invalid type: boolean `true`, expected struct TargetDetailsResponse", ""},
      {"serverId 65536", required_with(R"("id":"f")", R"("serverId":65536,"id":"f")"),
       "invalid value: integer `65536`, expected u16", ""},
      {"totalDamage 2147483648", required_with(R"("totalDamage":4)", R"("totalDamage":2147483648)"),
       "invalid value: integer `2147483648`, expected i32", ""},
      {"targetId -2147483649",
       required_with(R"("targetId":1,"start)", R"("targetId":-2147483649,"start)"),
       "invalid value: integer `-2147483649`, expected i32", ""},
      {"negative dbid",
       required_with(R"("actors":[])", R"("actors":[{"actorId":1,"nickname":"","dbid":-1}])"),
       "invalid value: integer `-1`, expected u64", ""},
      {"actor without keys", required_with(R"("actors":[])", R"("actors":[{}])"),
       "missing field `actorId`", ""},
      {"actor without nickname", required_with(R"("actors":[])", R"("actors":[{"actorId":3}])"),
       "missing field `nickname`", ""},
      {"duration as fraction", required_with(R"("durationMs":3)", R"("durationMs":3.0)"),
       "invalid type: floating point `3.0`, expected i64", ""},
      {"bossName as number", required_with(R"("bossName":"b")", R"("bossName":0)"),
       "invalid type: integer `0`, expected a string", ""},
      {"isTrain as string", required_with(R"("id":"f")", R"("isTrain":"no","id":"f")"),
       R"(invalid type: string "no", expected a boolean)", ""},
      {"duplicate id", required_with(R"("id":"f")", R"("id":"f","id":"g")"), "duplicate field `id`",
       "-"},
      {"array of 7", seven + "]", "invalid length 8, expected struct FightRecord with 15 elements",
       ""},
      {"array of 8", eight + "]", "invalid length 8, expected struct FightRecord with 15 elements",
       ""},
      {"array of 9", nine + "]", "invalid length 9, expected struct FightRecord with 15 elements",
       ""},
      {"array of 16", fifteen + ",0]", "trailing characters",
       "invalid length 16, expected fewer elements in array"},
      {"array of 15 and a comma", fifteen + ",]", "trailing comma", "-"},
      {"string", R"("fight")", R"(invalid type: string "fight", expected struct FightRecord)", ""},
      {"second record after the first", required_only() + required_only(), "trailing characters",
       "-"},
      {"text after the record", required_only() + "\n\nx", "trailing characters", "-"},
  };
  json::testing::expect_read_errors<FightRecord>(cases);
}

TEST(DetailsActorSummaryJson, ReadsAndRefuses) {
  auto minimal = json::read_json_text<DetailsActorSummary>(R"({"actorId":5,"nickname":"n"})");
  ASSERT_TRUE(minimal) << minimal.error();
  DetailsActorSummary expected;
  expected.actor_id = 5;
  expected.nickname = "n";
  EXPECT_EQ(*minimal, expected);
  // Two elements are enough because the twelve that follow the nickname have defaults.
  auto two = json::read_json_text<DetailsActorSummary>(R"([5,"n"])");
  ASSERT_TRUE(two) << two.error();
  EXPECT_EQ(*two, expected);

  // A one-element array fails at the nickname, index 1, hence length 1. The long array has fifteen
  // elements, one more than the record's fourteen.
  const ReadErrorCase cases[] = {
      {"empty object", "{}", "missing field `actorId`", ""},
      {"nickname missing", R"({"actorId":5})", "missing field `nickname`", ""},
      {"array of 1", "[5]",
       "invalid length 1, expected struct DetailsActorSummary with 14 elements", ""},
      {"array of 15", R"([5,"n","",0,0,0,0,0,0,0,false,0,0,0,1])", "trailing characters",
       "invalid length 15, expected fewer elements in array"},
      {"serverId negative", R"({"actorId":5,"nickname":"n","serverId":-1})",
       "invalid value: integer `-1`, expected u16", ""},
      {"level as string", R"({"actorId":5,"nickname":"n","level":"3"})",
       R"(invalid type: string "3", expected i32)", ""},
      {"duplicate nickname", R"({"actorId":5,"nickname":"n","nickname":"m"})",
       "duplicate field `nickname`", "-"},
  };
  json::testing::expect_read_errors<DetailsActorSummary>(cases);
}

}  // namespace
}  // namespace korvane::records
