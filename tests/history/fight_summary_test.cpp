/*
 * Exercises the path from a fight's actors to its job list, and from a fight record to its summary
 * and the summary's JSON. Actor lists first go through two member rules on their own, then through
 * fight_member_jobs, which picks one of the rules and sorts what it yields. The JSON tests turn a
 * filled record into a summary and compare the exact text, then read summaries from a whole fight
 * file, from shorter objects and from arrays. Malformed texts are checked against the error
 * messages they must give.
 */
#include "history/fight_summary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "history/member_jobs.h"
#include "json/read_error_cases.h"

namespace korvane::history {
namespace {

using json::testing::ReadErrorCase;

// Leaving out the third argument gives dbid 0, which the rules take as having no dbid, so
// two-argument calls make members that can be picked by nickname alone.
records::DetailsActorSummary actor(std::string nickname, std::string job, std::uint64_t dbid = 0) {
  records::DetailsActorSummary a;
  a.nickname = std::move(nickname);
  a.job = std::move(job);
  a.dbid = dbid;
  return a;
}

TEST(MemberJobs, IdentifiedAndNamedMembers) {
  struct Case {
    const char* name;
    std::vector<records::DetailsActorSummary> actors;
    std::vector<std::string> identified;
    std::vector<std::string> named;
  };
  // The identified rule wants a nonzero dbid and a job: "b" has a dbid but no job and "c" a job
  // but dbid 0, so J1 remains. The named rule ignores the dbid, so it takes "c" as well. A
  // nickname made up of digits, '*' and '#' is a placeholder, while one letter or a space among
  // the digits, as in "a1" or "1 2", makes it a name.
  const Case cases[] = {
      {"no actors", {}, {}, {}},
      {"dbid and job both needed",
       {actor("a", "J1", 5), actor("b", "", 6), actor("c", "J3", 0)},
       {"J1"},
       {"J1", "J3"}},
      {"placeholder nicknames are left out",
       {actor("12345", "J1"), actor("***", "J2"), actor("#12*", "J3"), actor("", "J4"),
        actor("a1", "J5"), actor("1 2", "J6"), actor("\xED\x95\x9C", "J7")},
       {},
       {"J4", "J5", "J6", "J7"}},
      {"order of the actors is kept",
       {actor("z", "Jb", 1), actor("y", "Ja", 2)},
       {"Jb", "Ja"},
       {"Jb", "Ja"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(jobs_of_identified_members(c.actors), c.identified) << c.name;
    EXPECT_EQ(jobs_of_named_members(c.actors), c.named) << c.name;
  }
}

TEST(FightMemberJobs, ChoosesOneRuleForTheWholeFight) {
  struct Case {
    const char* name;
    std::vector<records::DetailsActorSummary> actors;
    std::vector<std::string> expected;
  };
  // With a single nonzero dbid in the fight, "Named" and "x" lose their place although the named
  // rule would take them. The result is sorted, unlike that of the two member rules, and equal
  // jobs are not merged because two members may share one. Bytes compare as unsigned: 'B' (0x42)
  // comes before 'a' (0x61), and 0xEA comes last, where a signed comparison would put it first.
  const Case cases[] = {
      {"numbers and masks without dbid give nothing",
       {actor("1234", "J1"), actor("****", "J2")},
       {}},
      {"one dbid switches every actor to the dbid rule",
       {actor("Named", "J1"), actor("Other", "J2", 77), actor("", "J3"), actor("x", "J4")},
       {"J2"}},
      {"empty nickname counts without dbid", {actor("", "J1"), actor("n", "")}, {"J1"}},
      {"sorted with duplicates kept",
       {actor("b", "Jz"), actor("c", "Ja"), actor("d", "Jz")},
       {"Ja", "Jz", "Jz"}},
      {"byte order, prefix first",
       {actor("a", "\xEA\xB2\x80"), actor("b", "ab"), actor("c", "a"), actor("d", "B")},
       {"B", "a", "ab", "\xEA\xB2\x80"}},
  };
  for (const Case& c : cases) {
    records::FightRecord record;
    record.actors = c.actors;
    EXPECT_EQ(fight_member_jobs(record), c.expected) << c.name;
  }
}

TEST(FightSummaryJson, BuiltFromARecordAndWritten) {
  records::FightRecord record;
  record.id = "auto_1_2";
  record.boss_name = "Boss";
  record.target_id = 1;
  record.start_time_ms = 2;
  record.duration_ms = 3;
  record.total_damage = 4;
  record.jobs = {"J2", "J1"};
  record.job_ids = {12, 11};
  record.is_train = true;
  record.app_version = "2.0.44";
  record.mob_code = 5;
  record.dungeon_id = 6;
  record.server_id = 1001;
  record.actors = {actor("b", "J2"), actor("a", "J1")};
  record.details.target_id = 1;
  // jobs keeps the record's order J2, J1, while memberJobs is worked out from the actors and
  // sorted to J1, J2. The server id and the actors themselves do not reach the summary's text.
  const FightSummary summary = fight_summary_of(record);
  EXPECT_EQ(to_compact_json(summary),
            R"({"id":"auto_1_2","bossName":"Boss","targetId":1,"startTimeMs":2,"durationMs":3,)"
            R"("totalDamage":4,"jobs":["J2","J1"],"jobIds":[12,11],"isTrain":true,"isLive":false,)"
            R"("appVersion":"2.0.44","mobCode":5,"dungeonId":6,"memberJobs":["J1","J2"]})");
  EXPECT_EQ(to_compact_json(std::vector<FightSummary>{}), "[]");
  EXPECT_EQ(to_compact_json(std::vector<FightSummary>{summary, summary}),
            "[" + to_compact_json(summary) + "," + to_compact_json(summary) + "]");
}

TEST(FightSummaryJson, ReadsAFightFile) {
  records::FightRecord record;
  record.id = "f";
  record.boss_name = "b";
  record.start_time_ms = -5;
  record.jobs = {"J"};
  record.server_id = 7;
  record.actors = {actor("n", "J", 3)};
  // The text is that of a full record, so the reader has to pass over keys that a summary lacks.
  // The actor has both a dbid and a job, yet memberJobs stays empty: reading does not derive it
  // from the actors.
  auto summary = fight_summary_from_text(to_pretty_json(record));
  ASSERT_TRUE(summary) << summary.error();
  FightSummary expected;
  expected.id = "f";
  expected.boss_name = "b";
  expected.start_time_ms = -5;
  expected.jobs = {"J"};
  EXPECT_EQ(*summary, expected);  // not live, no member jobs: a file holds neither key

  // The seven fields up to jobs are enough; the later ones take defaults. The array form follows
  // the order in which the keys are written, so it may end after the seventh element or run on to
  // memberJobs, the fourteenth.
  const std::string without_details_and_actors =
      R"({"id":"f","bossName":"b","targetId":1,"startTimeMs":2,"durationMs":3,"totalDamage":4,)"
      R"("jobs":[]})";
  EXPECT_TRUE(fight_summary_from_text(without_details_and_actors));
  EXPECT_TRUE(fight_summary_from_text(R"(["f","b",1,2,3,4,[]])"));
  EXPECT_TRUE(fight_summary_from_text(R"(["f","b",1,2,3,4,[],[],false,true,"",0,0,["J"]])"));
}

TEST(FightSummaryJson, ReadErrors) {
  // Six elements stop just before jobs, the last required one, and fifteen are one more than the
  // summary has. A skipped value must still be well-formed, as the broken details show. In "[[]]"
  // the outer array is taken as the summary, so the inner one stands where the id string belongs.
  const ReadErrorCase cases[] = {
      {"startTimeMs missing",
       R"({"id":"f","bossName":"b","targetId":1,"durationMs":3,"totalDamage":4,"jobs":[]})",
       "missing field `startTimeMs`", ""},
      {"empty object", "{}", "missing field `id`", ""},
      {"array of 6", R"(["f","b",1,2,3,4])",
       "invalid length 6, expected struct FightSummary with 14 elements", ""},
      {"array of 15", R"(["f","b",1,2,3,4,[],[],false,true,"",0,0,[],0])", "trailing characters",
       "invalid length 15, expected fewer elements in array"},
      {"duplicate jobs",
       R"({"id":"f","bossName":"b","targetId":1,"startTimeMs":2,"durationMs":3,"totalDamage":4,)"
       R"("jobs":[],"jobs":[]})",
       "duplicate field `jobs`", "-"},
      {"isLive as number",
       R"({"id":"f","bossName":"b","targetId":1,"startTimeMs":2,"durationMs":3,"totalDamage":4,)"
       R"("jobs":[],"isLive":0})",
       "invalid type: integer `0`, expected a boolean", ""},
      {"malformed skipped details", R"({"details":{"a":},"id":"f"})", "expected value", "-"},
      {"not a record", "[[]]", "invalid type: sequence, expected a string", ""},
  };
  json::testing::expect_read_errors<FightSummary>(cases);
}

}  // namespace
}  // namespace korvane::history
