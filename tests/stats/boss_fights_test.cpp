// Fight records made from the combat model: when a boss or training-dummy target is recorded,
// what each record holds, and how its actors are named, masked and filled.
#include "stats/boss_fights.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "base/replay_clock.h"
#include "live/packet_log_replay.h"
#include "stats/boss_fight_actors.h"
#include "stats/dps_world.h"
#include "store/class_table.h"
#include "support/log_capture.h"
#include "support/party_boss_log.h"
#include "support/store_state_access.h"

namespace korvane::stats {
namespace {

using records::DetailsActorSummary;
using records::DetailSkillEntry;
using records::FightRecord;
using testing::DpsWorld;

// The NPC table is what marks this code as a boss, so without a loaded table a target with it is
// no candidate.
constexpr std::int32_t kBossCode = 2000100;
constexpr std::int32_t kBuiltInDummy = 2090773;
constexpr std::uint32_t kGladiatorSkill = 11020000;
constexpr std::uint32_t kTemplarSkill = 12020000;
// Belongs to no class, so a row with this code cannot supply a job by itself.
constexpr std::uint32_t kClasslessSkill = 5000;

// One entry for each way a code can be flagged. 2300229 is marked as a boss here but is also among
// the built-in dummy codes, which lets a test see which of the two decides is_train. 2000300 has
// no flag and must be left out.
const char* const kNpcTable = R"({
  "2000100": {"name": "Test Warden", "isBoss": true},
  "2000200": {"name": "Test Straw Target", "isDummy": true},
  "2300229": {"name": "Test Boss Dummy", "isBoss": true},
  "2000300": {"name": "Test Grunt"}
})";

// Expected job names are looked up in the class table rather than spelled out, so a changed
// display name does not break these tests. A code without a class gives an empty string.
std::string class_name(std::uint32_t skill) {
  return std::string(
      store::class_display_name(store::class_index_from_skill_code(skill)).value_or(""));
}

// Pins the clock to now for this one snapshot, since idle time is measured against it. The
// snapshot also changes w.calc: finished fights enter saved_targets, so a call on the same world
// depends on the ones before it.
std::vector<FightRecord> fights_at(DpsWorld& w, std::int64_t now, bool force) {
  base::ReplayClockScope clock(now);
  return snapshot_boss_fights(w.calc, force);
}

// Finds an actor by id, so that tests need not rely on the order of the actors. The pointer leads
// into the record and holds only while its actor list lives unchanged; nullptr means the id is
// absent.
const DetailsActorSummary* actor_of(const FightRecord& record, std::int32_t id) {
  for (const auto& actor : record.actors) {
    if (actor.actor_id == id) return &actor;
  }
  return nullptr;
}

// A fight is returned when its damage is above 0, its hits span at least 5000 ms, and it is
// finished (10000 ms without a hit), long (15000 ms of hits) or forced. Of these, only a finished
// one is saved. With hits from 0 to 14999 and the clock at 24998, the target has been idle for
// 9999 ms, so force alone brings it out, and it stays unsaved.
TEST(BossFights, RecordsATargetByItsTimingAndDamage) {
  struct Case {
    const char* name;
    std::int64_t first_ms;
    std::int64_t last_ms;
    std::int64_t damage;
    std::int64_t now_ms;
    bool force;
    bool returned;
    bool saved;
  };
  const std::vector<Case> cases = {
      {"5 s of hits, idle 10 s", 0, 5000, 1, 15000, false, true, true},
      {"4.999 s of hits, idle 10 s", 0, 4999, 1, 15000, false, false, false},
      {"4.999 s of hits, forced", 0, 4999, 1, 15000, true, false, false},
      {"idle 9.999 s, 14.999 s of hits", 0, 14999, 100, 24998, false, false, false},
      {"idle 9.999 s, 14.999 s of hits, forced", 0, 14999, 100, 24998, true, true, false},
      {"idle 9.999 s, 15 s of hits", 0, 15000, 100, 24999, false, true, false},
      {"still running, 15 s of hits", 0, 15000, 100, 15000, false, true, false},
      {"finished and forced", 0, 6000, 100, 16000, true, true, true},
      {"no damage, forced", 0, 20000, 0, 40000, true, false, false},
      {"negative damage, forced", 0, 20000, -5, 40000, true, false, false},
  };
  // Each case gets a new world, as target 500 saved by one case would be withheld from the next.
  for (const Case& c : cases) {
    DpsWorld w;
    w.npc_json(kNpcTable).mob(500, kBossCode);
    w.target(500, c.first_ms, c.last_ms, {{.actor = 10, .damage = c.damage, .skills = {1}}});
    const auto fights = fights_at(w, c.now_ms, c.force);
    EXPECT_EQ(fights.size(), c.returned ? 1U : 0U) << c.name;
    EXPECT_EQ(w.calc.saved_targets.count(500), c.saved ? 1U : 0U) << c.name;
    // A saved fight is not returned again; an unsaved one is judged afresh.
    const auto again = fights_at(w, c.now_ms, c.force);
    EXPECT_EQ(again.size(), !c.saved && c.returned ? 1U : 0U) << c.name;
  }
}

// Hit times from a log can be anything; the duration saturates as the store's differences do.
TEST(BossFights, ExtremeHitTimesGiveASaturatedDuration) {
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  struct Case {
    std::int64_t first_ms;
    std::int64_t last_ms;
    std::int64_t duration_ms;
  };
  // The first two differences do not fit in 64 bits and stop at kMax. The third, 0 - (kMin + 1),
  // is exactly kMax and needs no clamping. The last shows that huge times with a small gap stay
  // exact.
  const Case cases[] = {
      {kMin, kMax, kMax},
      {-1, kMax, kMax},
      {kMin + 1, 0, kMax},
      {kMax - 6000, kMax, 6000},
  };
  for (const Case& c : cases) {
    DpsWorld w;
    w.npc_json(kNpcTable).mob(500, kBossCode);
    w.target(500, c.first_ms, c.last_ms, {{.actor = 10, .damage = 7, .skills = {1}}});
    // The 6000 ms case needs force: its last hit is at kMax, the same as the clock, so the fight
    // is neither finished nor long.
    const auto fights = fights_at(w, kMax, true);
    ASSERT_EQ(fights.size(), 1U) << c.first_ms;
    EXPECT_EQ(fights[0].duration_ms, c.duration_ms) << c.first_ms;
  }
}

// Timing and damage are ample and the snapshot is forced, so the mob code alone can keep a target
// out. A built-in dummy code wins over the table's boss flag for is_train, while the name still
// comes from the table.
TEST(BossFights, OnlyBossAndDummyMobCodesAreCandidates) {
  struct Case {
    const char* name;
    bool load_table;
    std::optional<std::int32_t> mob_code;
    bool returned;
    bool is_train;
    const char* boss_name;
  };
  const std::vector<Case> cases = {
      {"boss", true, kBossCode, true, false, "Test Warden"},
      {"dummy by table flag", true, 2000200, true, true, "Test Straw Target"},
      {"boss on a built-in dummy code", true, 2300229, true, true, "Test Boss Dummy"},
      {"built-in dummy, no table", false, kBuiltInDummy, true, true, ""},
      {"boss code, no table", false, kBossCode, false, false, ""},
      {"ordinary mob", true, 2000300, false, false, ""},
      {"unknown code", true, 2999999, false, false, ""},
      {"no mob code", true, std::nullopt, false, false, ""},
  };
  for (const Case& c : cases) {
    DpsWorld w;
    if (c.load_table) w.npc_json(kNpcTable);
    if (c.mob_code) w.mob(700, *c.mob_code);
    w.target(700, 1000, 31000, {{.actor = 10, .damage = 1'000'000, .skills = {1}}});
    const auto fights = fights_at(w, 100000, true);
    ASSERT_EQ(fights.size(), c.returned ? 1U : 0U) << c.name;
    if (!c.returned) continue;
    EXPECT_EQ(fights[0].is_train, c.is_train) << c.name;
    EXPECT_EQ(fights[0].boss_name, c.boss_name) << c.name;
    EXPECT_EQ(fights[0].mob_code, *c.mob_code) << c.name;
  }
}

// The codes are spelled out so that one dropped from the built-in set fails the test. Targets are
// numbered from 1000 in list order and fights[i] is matched to dummies[i], so records must also
// come out in ascending target id.
TEST(BossFights, EveryBuiltInDummyIsRecordedWithAnEmptyNpcTable) {
  const std::vector<std::int32_t> dummies = {2090773, 2300229, 2300919, 2310229, 2310919,
                                             2320229, 2320919, 2400032, 2400035, 2400392,
                                             2500075, 2500076, 2701376, 2702605};
  DpsWorld w;
  for (std::size_t i = 0; i < dummies.size(); ++i) {
    const auto target = static_cast<std::int32_t>(1000 + i);
    w.mob(target, dummies[i]);
    w.target(target, 0, 6000, {{.actor = 10, .damage = 5, .skills = {1}}});
  }
  // No table is loaded, so nothing marks this code as a boss; the size check below fails if it is
  // recorded.
  w.mob(2000, kBossCode).target(2000, 0, 6000, {{.actor = 10, .damage = 5, .skills = {1}}});
  const auto fights = fights_at(w, 20000, false);
  ASSERT_EQ(fights.size(), dummies.size());
  for (std::size_t i = 0; i < dummies.size(); ++i) {
    const FightRecord& fight = fights[i];
    EXPECT_EQ(fight.target_id, static_cast<std::int32_t>(1000 + i)) << dummies[i];
    EXPECT_EQ(fight.mob_code, dummies[i]);
    EXPECT_TRUE(fight.is_train) << dummies[i];
    EXPECT_EQ(fight.boss_name, "") << dummies[i];
  }
}

TEST(BossFights, FillsTheRecordFromTheTargetAndTheStore) {
  DpsWorld w;
  w.npc_json(kNpcTable).mob(4242, kBossCode).dungeon(610).identity(10);
  w.target(4242, 1'700'000'000'000, 1'700'000'042'000,
           {{.actor = 10, .damage = 3000, .skills = {kGladiatorSkill}},
            {.actor = 11, .damage = 2000, .skills = {kTemplarSkill}}});
  // Replaces the 5000 that target() summed with 2^32 + 5, to show that the record keeps the low 32
  // bits, 5. The server id is found through the local player's name, so local_name and the key in
  // server_id_by_name must agree.
  testing::write_state(*w.store, [](store::detail::StoreState& s) {
    s.targets[4242].total_damage = (std::int64_t{1} << 32) + 5;
    s.local_name = "Hero";
    s.server_id_by_name["Hero"] = 2015;
  });
  w.name(10, "Hero").name(11, "Mate");
  const auto fights = fights_at(w, 1'700'000'060'000, false);
  ASSERT_EQ(fights.size(), 1U);
  const FightRecord& fight = fights[0];
  EXPECT_EQ(fight.id, "auto_4242_1700000000000");
  EXPECT_EQ(fight.boss_name, "Test Warden");
  EXPECT_EQ(fight.target_id, 4242);
  EXPECT_EQ(fight.start_time_ms, 1'700'000'000'000);
  EXPECT_EQ(fight.duration_ms, 42000);
  EXPECT_EQ(fight.total_damage, 5);
  EXPECT_EQ(fight.mob_code, kBossCode);
  EXPECT_EQ(fight.dungeon_id, 610);
  EXPECT_EQ(fight.server_id, 2015);
  EXPECT_EQ(fight.app_version, "2.0.44");
  EXPECT_FALSE(fight.is_train);
  EXPECT_EQ(fight.details.target_id, 4242);
  EXPECT_EQ(fight.details.start_time, 1'700'000'000'000);
  ASSERT_EQ(fight.actors.size(), 2U);
  EXPECT_EQ(actor_of(fight, 10)->nickname, "Hero");
  EXPECT_EQ(actor_of(fight, 11)->nickname, "Ma*e");
  EXPECT_EQ(actor_of(fight, 10)->job_id, 11);
  EXPECT_EQ(actor_of(fight, 11)->job_id, 12);
  auto jobs = fight.jobs;
  std::sort(jobs.begin(), jobs.end());
  auto expected_jobs =
      std::vector<std::string>{class_name(kGladiatorSkill), class_name(kTemplarSkill)};
  std::sort(expected_jobs.begin(), expected_jobs.end());
  EXPECT_EQ(jobs, expected_jobs);
  auto job_ids = fight.job_ids;
  std::sort(job_ids.begin(), job_ids.end());
  EXPECT_EQ(job_ids, (std::vector<std::int32_t>{11, 12}));
}

// The id is made of the target and its first hit, which stay the same as the fight goes on, so
// repeated records of one fight share an id. At 121000 and 151000 the fight is long but only 1000
// ms idle. At 160000 it has been idle for exactly 10000 ms, so it is returned once more and saved.
TEST(BossFights, ALongFightKeepsItsIdUntilItEnds) {
  DpsWorld w;
  w.npc_json(kNpcTable).mob(800, kBossCode);
  w.target(800, 100'000, 120'000, {{.actor = 10, .damage = 50, .skills = {1}}});
  const auto first = fights_at(w, 121'000, false);
  // A second call for the same target moves the last hit and adds to the damage: 50 + 50 = 100.
  w.target(800, 100'000, 150'000, {{.actor = 10, .damage = 50, .skills = {1}}});
  const auto second = fights_at(w, 151'000, false);
  const auto ended = fights_at(w, 160'000, false);
  // Force does not bring back a saved fight.
  const auto after = fights_at(w, 190'000, true);
  ASSERT_EQ(first.size(), 1U);
  ASSERT_EQ(second.size(), 1U);
  ASSERT_EQ(ended.size(), 1U);
  EXPECT_EQ(first[0].id, "auto_800_100000");
  EXPECT_EQ(second[0].id, first[0].id);
  EXPECT_EQ(ended[0].id, first[0].id);
  EXPECT_EQ(first[0].duration_ms, 20'000);
  EXPECT_EQ(second[0].duration_ms, 50'000);
  EXPECT_EQ(second[0].total_damage, 100);
  EXPECT_TRUE(after.empty());
  EXPECT_EQ(w.calc.saved_targets.count(800), 1U);
}

// The longer names here keep their first two characters and the last, with four stars between
// however many are hidden: "Stranger" loses five and becomes "St****r". "Bob" keeps one letter at
// each end. An actor without a nickname has its decimal id masked in the same way, so 1234567
// becomes "12****7".
TEST(BossFights, MasksEveryNameButTheLocalPlayers) {
  struct Case {
    const char* name;
    std::optional<std::int64_t> local;
    std::vector<std::pair<std::int32_t, std::string>> expected;
  };
  const std::vector<Case> cases = {
      {"local player identified",
       100,
       {{100, "LocalHero"}, {200, "St****r"}, {300, "B*b"}, {1234567, "12****7"}}},
      {"no local player",
       std::nullopt,
       {{100, "Lo****o"}, {200, "St****r"}, {300, "B*b"}, {1234567, "12****7"}}},
      {"someone else is local",
       300,
       {{100, "Lo****o"}, {200, "St****r"}, {300, "Bob"}, {1234567, "12****7"}}},
  };
  for (const Case& c : cases) {
    DpsWorld w;
    w.npc_json(kNpcTable).mob(900, kBossCode);
    if (c.local) w.identity(*c.local);
    w.name(100, "LocalHero").name(200, "Stranger").name(300, "Bob");
    w.target(900, 0, 8000,
             {{.actor = 100, .damage = 10, .skills = {1}},
              {.actor = 200, .damage = 10, .skills = {1}},
              {.actor = 300, .damage = 10, .skills = {1}},
              {.actor = 1234567, .damage = 10, .skills = {1}}});
    const auto fights = fights_at(w, 50000, false);
    ASSERT_EQ(fights.size(), 1U) << c.name;
    ASSERT_EQ(fights[0].actors.size(), c.expected.size()) << c.name;
    for (const auto& [id, nickname] : c.expected) {
      const DetailsActorSummary* actor = actor_of(fights[0], id);
      ASSERT_NE(actor, nullptr) << c.name << " actor " << id;
      EXPECT_EQ(actor->nickname, nickname) << c.name << " actor " << id;
    }
  }
}

// Candidates are counted before timing is judged: targets 1 and 2 have just 1000 ms of hits, so
// nothing is returned, yet both are counted. Target 3 is an ordinary mob and is not.
TEST(BossFights, LogsTheCandidateCountAtTrace) {
  DpsWorld w;
  w.npc_json(kNpcTable).mob(1, kBossCode).mob(2, kBuiltInDummy).mob(3, 2000300);
  for (const std::int32_t id : {1, 2, 3}) {
    w.target(id, 0, 1000, {{.actor = 10, .damage = 5, .skills = {1}}});
  }
  korvane::testing::LogCapture logs;
  EXPECT_TRUE(fights_at(w, 2000, false).empty());
  EXPECT_TRUE(logs.contains(logging::Level::Trace, "snapshot_boss_fights: 2 candidate targets"));
  const auto lines = logs.lines_of(kDpsCalculatorTarget);
  EXPECT_EQ(lines.size(), 1U);

  // With no candidate at all, nothing is logged, rather than a count of 0.
  DpsWorld none;
  none.npc_json(kNpcTable).mob(3, 2000300);
  none.target(3, 0, 1000, {{.actor = 10, .damage = 5, .skills = {1}}});
  logs.clear();
  EXPECT_TRUE(fights_at(none, 2000, false).empty());
  EXPECT_TRUE(logs.lines_of(kDpsCalculatorTarget).empty());
}

TEST(BossFights, ReplayedPartyBossFightIsRecordedWhileRunningThenOnceFinished) {
  DpsWorld w;
  i18n::load_name_tables(w.skills, w.npcs, testing::replay_resources_path(), "en");
  const live::ReplayResult replay = live::replay_packet_log(
      testing::party_boss_log_path(), testing::replay_resources_path(), w.store, w.skills, w.npcs);
  // The error text is read only when the assertion fails, which is when there is one.
  ASSERT_FALSE(replay.error) << *replay.error;
  ASSERT_EQ(replay.last_time_ms, testing::kBossFightEndMs);

  // 38.5 s of hits, the last 0.5 s before the log ends: a running fight.
  const auto running = fights_at(w, testing::kBossFightEndMs, false);
  ASSERT_EQ(running.size(), 1U);
  // The fight is returned because its hits span more than 15 s, but it is not saved, since its
  // last hit is only 0.5 s old.
  EXPECT_TRUE(w.calc.saved_targets.empty());
  const FightRecord& fight = running[0];
  const auto boss = static_cast<std::int32_t>(testing::kBossFightBoss);
  EXPECT_EQ(fight.id, "auto_70001_1748754001000");
  EXPECT_EQ(fight.boss_name, "Test Ogre");
  EXPECT_EQ(fight.target_id, boss);
  EXPECT_EQ(fight.duration_ms, 38'500);
  EXPECT_EQ(fight.total_damage, 199'500);
  EXPECT_EQ(fight.dungeon_id, 4001);
  EXPECT_EQ(fight.server_id, 1001);
  struct Expected {
    std::uint32_t id;
    const char* nickname;
    std::int32_t job_id;
    std::int32_t level;
  };
  // Alice is the local player and keeps her full name; the other two are masked.
  const Expected expected[] = {{testing::kBossFightAlice, "Alice", 11, 45},
                               {testing::kBossFightBob, "B*b", 17, 44},
                               {testing::kBossFightCarl, "Ca*l", 14, 43}};
  ASSERT_EQ(fight.actors.size(), std::size(expected));
  for (const Expected& e : expected) {
    const DetailsActorSummary* actor = actor_of(fight, static_cast<std::int32_t>(e.id));
    ASSERT_NE(actor, nullptr) << e.id;
    EXPECT_EQ(actor->nickname, e.nickname) << e.id;
    EXPECT_EQ(actor->job_id, e.job_id) << e.id;
    EXPECT_EQ(actor->level, e.level) << e.id;
    EXPECT_EQ(actor->server_id, 1001) << e.id;
    EXPECT_EQ(actor->dbid, 281756451687366656U) << e.id;
  }
  auto job_ids = fight.job_ids;
  std::sort(job_ids.begin(), job_ids.end());
  EXPECT_EQ(job_ids, (std::vector<std::int32_t>{11, 14, 17}));
  EXPECT_EQ(fight.jobs.size(), 3U);

  // The last hit plus exactly 10000 ms, the first moment at which the fight counts as finished.
  const std::int64_t finished_ms = fight.start_time_ms + fight.duration_ms + 10'000;
  const auto finished = fights_at(w, finished_ms, false);
  ASSERT_EQ(finished.size(), 1U);
  EXPECT_EQ(finished[0].id, fight.id);
  EXPECT_EQ(w.calc.saved_targets.count(boss), 1U);
  EXPECT_TRUE(fights_at(w, finished_ms + 30'000, true).empty());
}

// --- The actor table and summaries, on details rows made for them ----------------------

DetailSkillEntry skill_row(std::int32_t actor, std::uint32_t code, std::string job) {
  DetailSkillEntry row;
  row.actor_id = actor;
  row.code = static_cast<std::int32_t>(code);
  row.job = std::move(job);
  return row;
}

// The job and its id are found separately. The job is taken from the first row that yields one, by
// its own text or else by the class of its code. The id comes from the code of the first row with
// a job text. So a row with kGladiatorSkill and no text, followed by "Y" on kTemplarSkill, gives
// the gladiator name with id 12.
TEST(BossFightActors, TableTakesNamesAndJobsFromTheRows) {
  struct Case {
    const char* name;
    std::vector<DetailSkillEntry> skills;
    std::string display_name;
    std::string job;
    std::int32_t job_id;
  };
  const std::string gladiator = class_name(kGladiatorSkill);
  const std::string templar = class_name(kTemplarSkill);
  const std::vector<Case> cases = {
      {"job on the first row", {skill_row(5, kGladiatorSkill, "X")}, "Named", "X", 11},
      {"no job: the class of the code", {skill_row(5, kGladiatorSkill, "")}, "Named", gladiator, 0},
      {"classless first row, job later",
       {skill_row(5, kClasslessSkill, ""), skill_row(5, kTemplarSkill, "Y")},
       "Named",
       "Y",
       12},
      {"class from the first code, jobId from the first row with a job",
       {skill_row(5, kGladiatorSkill, ""), skill_row(5, kTemplarSkill, "Y")},
       "Named",
       gladiator,
       12},
      {"later jobs do not replace one",
       {skill_row(5, kTemplarSkill, "A"), skill_row(5, kGladiatorSkill, "B")},
       "Named",
       "A",
       12},
      {"nothing known", {skill_row(5, kClasslessSkill, "")}, "Named", "", 0},
  };
  const NicknameMap nicknames = {{5, "Named"}};
  for (const Case& c : cases) {
    const FightActorTable table = fight_actor_table(c.skills, nicknames, {});
    ASSERT_EQ(table.size(), 1U) << c.name;
    const FightActor& actor = table.at(5);
    EXPECT_EQ(actor.display_name, c.display_name) << c.name;
    EXPECT_EQ(actor.job, c.job) << c.name;
    const store::TargetMap targets;
    const PartyRowMap party;
    // The job id is checked on the summary, where it is 0 if no row carried a job text, even when
    // the code has a class.
    const auto summary = fight_actor_summary(5, actor, {targets, party, nullptr, nullptr, 5});
    EXPECT_EQ(summary.job_id, c.job_id) << c.name;
    EXPECT_EQ(summary.job, c.job) << c.name;
  }
}

// Actor 7 has three-row neighbours but a single entry for its own two rows. 8 has no nickname and
// takes that of its owner 1, although 1 has no row. 9 has neither nickname nor owner and is named
// by its id.
TEST(BossFightActors, TableNamesByOwnerThenIdAndHoldsEachActorOnce) {
  const std::vector<DetailSkillEntry> skills = {skill_row(7, 1, ""), skill_row(8, 1, ""),
                                                skill_row(7, 2, ""), skill_row(9, 3, "")};
  const NicknameMap nicknames = {{7, "Seven"}, {1, "Master"}};
  const store::OwnerMap owners = {{8, 1}};
  const FightActorTable table = fight_actor_table(skills, nicknames, owners);
  ASSERT_EQ(table.size(), 3U);
  EXPECT_EQ(table.at(7).display_name, "Seven");
  EXPECT_EQ(table.at(8).display_name, "Master");
  EXPECT_EQ(table.at(9).display_name, "9");
}

// Both name and id must match, so a test sees whether the summary passes on the party row's dbid
// as well as the name. The roster itself is not looked at.
bool test_supporter(const store::SupporterRoster&, std::string_view name, std::uint64_t id) {
  return name == "Ally" && id == 77;
}

// Amounts are summed over the targets the actor appears on: party_heal is 100 + 5 and
// damage_received is 1000 + 7. The party row is found by display name and supplies dbid, server,
// level, gear score and combat power, which are 0 without one.
TEST(BossFightActors, SummaryAddsUpEveryTargetAndReadsThePartyRow) {
  store::TargetMap targets;
  store::ActorRow on_boss;
  on_boss.party_heal = 100;
  on_boss.regen = 10;
  on_boss.damage_received = 1000;
  // The largest 32-bit value, so that adding the 3 from the other target wraps around to 2.
  on_boss.hits_received = 0xFFFF'FFFFU;
  store::ActorRow on_add;
  on_add.party_heal = 5;
  on_add.regen = 1;
  on_add.damage_received = 7;
  on_add.hits_received = 3;
  targets[1].actors[42] = on_boss;
  targets[2].actors[42] = on_add;
  targets[3].actors[43] = on_add;  // someone else's row is not added

  store::PartyRow ally;
  ally.name = "Ally";
  ally.dbid = 77;
  ally.server_id = 2015;
  ally.level = 45;
  ally.gear_score = 3100;
  ally.combat_power = 123456;
  const PartyRowMap party = {{"Ally", ally}};
  // The roster is left empty because the membership function alone decides; with no function,
  // nobody is a supporter.
  auto roster = std::make_shared<const store::SupporterRoster>();

  struct Case {
    const char* name;
    std::string display_name;
    SupporterMembership membership;
    bool party_row;
    bool supporter;
  };
  const std::vector<Case> cases = {
      {"party member and supporter", "Ally", test_supporter, true, true},
      {"no membership test", "Ally", nullptr, true, false},
      {"not in the party: dbid 0", "Stranger", test_supporter, false, false},
  };
  for (const Case& c : cases) {
    const FightActor actor{c.display_name, "", std::nullopt};
    // The -1 stands where the local player's id goes and matches no actor here.
    const auto summary = fight_actor_summary(42, actor, {targets, party, roster, c.membership, -1});
    EXPECT_EQ(summary.party_heal, 105) << c.name;
    EXPECT_EQ(summary.regen, 11) << c.name;
    EXPECT_EQ(summary.damage_received, 1007) << c.name;
    EXPECT_EQ(summary.hits_received, 2) << c.name;  // 32-bit wrap
    EXPECT_EQ(summary.is_supporter, c.supporter) << c.name;
    EXPECT_EQ(summary.dbid, c.party_row ? 77U : 0U) << c.name;
    EXPECT_EQ(summary.server_id, c.party_row ? 2015 : 0) << c.name;
    EXPECT_EQ(summary.level, c.party_row ? 45 : 0) << c.name;
    EXPECT_EQ(summary.gear_score, c.party_row ? 3100 : 0) << c.name;
    EXPECT_EQ(summary.combat_power, c.party_row ? 123456 : 0) << c.name;
    EXPECT_NE(summary.nickname, c.display_name) << c.name;  // masked: not the local player
  }
}

// Jobs come back in ascending order without repeats, so B, A, B gives A, B. An empty job and the
// exact text "Unknown" are dropped, and so is job id 0. The two lists are filtered separately: the
// last row yields the job "unknown" but no id.
TEST(BossFightActors, JobSetsDropUnknownEmptyAndRepeats) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::int32_t>> actors;
    std::vector<std::string> jobs;
    std::vector<std::int32_t> job_ids;
  };
  const std::vector<Case> cases = {
      {"only unknown and empty", {{"Unknown", 0}, {"", 0}}, {}, {}},
      {"repeats fold", {{"B", 12}, {"A", 11}, {"B", 12}}, {"A", "B"}, {11, 12}},
      {"unknown among known", {{"Unknown", 0}, {"A", 11}}, {"A"}, {11}},
      {"lower-case unknown is a job", {{"unknown", 0}}, {"unknown"}, {}},
  };
  for (const Case& c : cases) {
    std::vector<DetailsActorSummary> actors;
    for (const auto& [job, job_id] : c.actors) {
      DetailsActorSummary actor;
      actor.job = job;
      actor.job_id = job_id;
      actors.push_back(actor);
    }
    EXPECT_EQ(collect_fight_jobs(actors), c.jobs) << c.name;
    EXPECT_EQ(collect_fight_job_ids(actors), c.job_ids) << c.name;
  }
}

}  // namespace
}  // namespace korvane::stats
