/*
 * Builds small fights in a DetailsWorld and checks the response of build_target_details: skill and
 * heal entries, fight-wide numbers, ping history and the effect of an actor list. Names,
 * ownership, heals and hits are put into the world first, and a single call then reads them. Most
 * lists are compared as text made by describe, which also fixes their order; where every field
 * matters, whole objects are compared. Passing std::nullopt shows all actors, while a list, even
 * an empty one, narrows the entries.
 */
#include "stats/target_details.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "stats/details_world.h"
#include "support/store_state_access.h"

namespace korvane::stats {
namespace {

using records::DetailSkillEntry;
using records::PingPoint;
using records::TargetDetailsResponse;
using testing::describe;
using testing::DetailsWorld;
using testing::SkillSpec;

constexpr std::int32_t kTarget = 100;
// Far above the 32-bit range, so start_time must keep 64 bits. Hit times and pings in the response
// are offsets from it.
constexpr std::int64_t kFirst = 1'700'000'000'000;
// Serves both as the ceiling for saturated sums and as the starting minimum of a row that has no
// direct hits.
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// The gaps matter: 11020020 and 11030000 are absent, and 11040000 is present but empty. Together
// with the repeated "Slash" they separate the cases where a code folds into its base, the code
// with its last four digits zeroed, from those where it stays.
constexpr std::string_view kNames = R"({
  "11020000": "Slash", "11020010": "Slash", "11020030": "Slash II",
  "11030010": "Rend", "11040000": "", "11040010": "Gash",
  "14020000": "Arrow", "17010000": "Heal", "17020000": "Mend"
})";

// The damage is the row's total and is not derived from hits, min or max, so a case can pass
// figures that do not add up when only the merging is of interest.
store::SkillRow skill(std::uint32_t code, std::int32_t hits, std::int32_t damage, std::int32_t min,
                      std::int32_t max, bool dot = false) {
  store::SkillRow row;
  row.code = code;
  row.is_dot = dot;
  row.hits = hits;
  row.damage = damage;
  row.min_damage = min;
  row.max_damage = max;
  return row;
}

// The range kMax to 0 is what a row holds before any direct hit narrows it. The expected entries
// show 0 for both, so the large minimum must not reach the response.
store::SkillRow dot(std::uint32_t code, std::int32_t hits, std::int32_t damage) {
  return skill(code, hits, damage, kMax, 0, true);
}

// The expected lines are in output order. A null store hook means that the case needs only its
// rows.
struct EntryCase {
  const char* name;
  std::vector<SkillSpec> rows;
  std::function<void(DetailsWorld&)> store;
  std::vector<std::string> expected;
};

// Skills, a heal, a ping and even hit points for the requested id are present, yet only the id may
// come back. Without hits recorded on that target, nothing else is filled in.
TEST(BuildTargetDetails, AnUnknownTargetGivesItsIdZerosAndEmptyLists) {
  DetailsWorld w;
  w.skills_on(kTarget, kFirst, kFirst + 500, {{1, skill(11020000, 1, 10, 10, 10)}});
  w.heal(1, 17010000, false, 50, 1).ping_at(kFirst + 100, 40).hp(kTarget + 1, 900, 900);
  TargetDetailsResponse expected;
  expected.target_id = kTarget + 1;
  EXPECT_EQ(build_target_details(w.calc, kTarget + 1, std::nullopt), expected);
}

TEST(BuildTargetDetails, EntriesAreFiledByDisplayActorAndRowCode) {
  // In the merging case, 11020010 with one hit for 10 and 11020020 with two for 50 become 11020000
  // with three for 60, range 10 to 30. 11020030 has a name of its own and stays apart. Direct
  // entries come before over-time ones, and codes rise within each group, so 11030020 appears
  // twice at different places.
  const std::vector<EntryCase> cases = {
      {"direct hits and damage over time of one skill",
       {{1, skill(11020000, 2, 100, 40, 60)}, {1, dot(11020000, 3, 30)}},
       [](DetailsWorld& w) { w.name(1, "Ann"); },
       {"actor 1 code 11020000 'Slash' job '검성' x2 dmg 100 min 40 max 60",
        "actor 1 code 11020000 'Slash - DOT' job '검성' over-time x3 dmg 30 min 0 max 0"}},
      {"codes that only repeat their base's name merge into the base",
       {{1, skill(11020010, 1, 10, 10, 10)},
        {1, skill(11020020, 2, 50, 20, 30)},
        {1, skill(11020030, 1, 70, 70, 70)}},
       nullptr,
       {"actor 1 code 11020000 'Slash' job '검성' x3 dmg 60 min 10 max 30",
        "actor 1 code 11020030 'Slash II' job '검성' x1 dmg 70 min 70 max 70"}},
      {"a base without a name, or with an empty one, keeps the code",
       {{1, skill(11030010, 1, 5, 5, 5)},
        {1, skill(11030020, 1, 6, 6, 6)},
        {1, dot(11030020, 1, 7)},
        {1, skill(11040020, 1, 8, 8, 8)}},
       nullptr,
       {"actor 1 code 11030010 'Rend' job '검성' x1 dmg 5 min 5 max 5",
        "actor 1 code 11030020 '' job '검성' x1 dmg 6 min 6 max 6",
        "actor 1 code 11040020 '' job '검성' x1 dmg 8 min 8 max 8",
        "actor 1 code 11030020 '' job '검성' over-time x1 dmg 7 min 0 max 0"}},
      {"actors whose id is not above 0 are left out",
       {{0, skill(11020000, 1, 5, 5, 5)},
        {-5, skill(11020000, 1, 5, 5, 5)},
        {2, skill(14020000, 1, 9, 9, 9)}},
       nullptr,
       {"actor 2 code 14020000 'Arrow' job '궁성' x1 dmg 9 min 9 max 9"}},
      {"one name under two ids is shown under the user's own id",
       {{1, skill(11020000, 1, 10, 10, 10)}, {7, skill(11020000, 2, 30, 12, 18)}},
       [](DetailsWorld& w) { w.name(1, "Ann").name(7, "Ann").identity(7); },
       {"actor 7 code 11020000 'Slash' job '검성' x3 dmg 40 min 10 max 18"}},
      {"a summon's skills are its owner's",
       {{1, skill(11020000, 1, 10, 10, 10)}, {50, skill(999, 1, 4, 4, 4)}},
       [](DetailsWorld& w) { w.name(1, "Ann").own(50, 1); },
       {"actor 1 code 999 '' job '' x1 dmg 4 min 4 max 4",
        "actor 1 code 11020000 'Slash' job '검성' x1 dmg 10 min 10 max 10"}},
      {"an unnamed actor of the one named actor's class is credited to it",
       {{1, skill(11020000, 1, 10, 10, 10), 0}, {60, skill(11020000, 1, 20, 20, 20)}},
       [](DetailsWorld& w) { w.name(1, "Ann"); },
       {"actor 1 code 11020000 'Slash' job '검성' x2 dmg 30 min 10 max 20"}},
      {"an unnamed actor without candidates keeps its own entries",
       {{1, skill(11020000, 1, 10, 10, 10), 0}, {61, skill(999, 1, 3, 3, 3)}},
       [](DetailsWorld& w) { w.name(1, "Ann"); },
       {"actor 1 code 11020000 'Slash' job '검성' x1 dmg 10 min 10 max 10",
        "actor 61 code 999 '' job '' x1 dmg 3 min 3 max 3"}},
  };
  for (const EntryCase& c : cases) {
    DetailsWorld w;
    w.skill_names(kNames).skills_on(kTarget, kFirst, kFirst + 1000, c.rows);
    // Runs after the hits are in place and before the call, so names, owners and the user's own id
    // are known when the display actor is chosen.
    if (c.store) c.store(w);
    const TargetDetailsResponse details = build_target_details(w.calc, kTarget, std::nullopt);
    EXPECT_EQ(describe(details.skills), c.expected) << c.name;
    // No case adds a heal, so an entry here would mean that a damage row had been filed as
    // healing.
    EXPECT_TRUE(details.heal_skills.empty()) << c.name;
  }
}

// Two rows of one actor fold into 11020000. Damage and regen stop at the 32-bit maximum, while hit
// and crit counts wrap around, so the two kinds of sum must not share one adding routine.
TEST(BuildTargetDetails, SumsSaturateCountsWrapAndHitTimesAreFromTheFirstHit) {
  store::SkillRow a = skill(11020010, 2'000'000'000, 2'000'000'000, 300, 900);
  a.hit_counts[store::hit_code::kCrit] = 2'000'000'000;
  a.hit_counts[store::hit_code::kBack] = 1;
  a.multi_hit_count = 2'000'000'000;
  a.multi_hit_damage = 2'000'000'000;
  a.multi_hit_hits = 5;
  a.regen = 2'000'000'000;
  // Deliberately out of order, to show that the times are taken as stored and not sorted.
  a.hit_timestamps = {kFirst + 30, kFirst};
  a.specs = {true, false, false, false, false};
  store::SkillRow b = skill(11020020, 2'000'000'000, 2'000'000'000, 200, 800);
  b.hit_counts[store::hit_code::kCrit] = 2'000'000'000;
  b.hit_counts[store::hit_code::kParry] = 2;
  b.hit_counts[store::hit_code::kFrontal] = 3;
  b.hit_counts[store::hit_code::kPerfect] = 4;
  b.hit_counts[store::hit_code::kDouble] = 5;
  b.hit_counts[store::hit_code::kSmite] = 6;
  b.hit_counts[store::hit_code::kPowershard] = 7;
  b.multi_hit_count = 2'000'000'000;
  b.multi_hit_damage = 2'000'000'000;
  b.multi_hit_hits = 6;
  b.regen = 2'000'000'000;
  b.hit_timestamps = {kFirst + 10};
  // Set at another position than in the first row. The merged entry has both positions true, so
  // specs are combined one by one and not overwritten.
  b.specs = {false, false, false, true, false};
  DetailsWorld w;
  w.skill_names(kNames).skills_on(kTarget, kFirst, kFirst + 30, {{1, a}, {1, b}});

  DetailSkillEntry expected;
  expected.actor_id = 1;
  expected.code = 11020000;
  expected.name = "Slash";
  expected.job = "검성";
  // The sum of 4'000'000'000 less 2^32 (4'294'967'296) is -294'967'296. It is worked out in 64
  // bits, since the sum itself does not fit in 32.
  constexpr std::int32_t kWrapped = static_cast<std::int32_t>(4'000'000'000LL - (1LL << 32));
  expected.time = kWrapped;
  // 4'000'000'000 is above 2'147'483'647, so the total stops there.
  expected.dmg = kMax;
  expected.multi_hit_count = kWrapped;
  expected.multi_hit_damage = kMax;
  expected.multi_hit_hits = 11;
  // The smaller of 300 and 200, while max_dmg below is the larger of 900 and 800.
  expected.min_dmg = 200;
  expected.max_dmg = 900;
  expected.crit = kWrapped;
  expected.back = 1;
  expected.parry = 2;
  expected.frontal = 3;
  expected.perfect = 4;
  expected.double_ = 5;
  expected.smite = 6;
  expected.powershard = 7;
  expected.regen = kMax;
  // The row with the lower code is added first; times are not re-sorted after a merge.
  expected.hit_timestamps = {30, 0, 10};
  expected.specs = {true, false, false, true, false};
  const TargetDetailsResponse details = build_target_details(w.calc, kTarget, std::nullopt);
  // Guards the index below, and fails if the two codes were not merged.
  ASSERT_EQ(details.skills.size(), 1u);
  EXPECT_EQ(details.skills[0], expected);
}

// Healing amounts are limited to the 32-bit maximum, but heal counts wrap: two counts of
// 2'000'000'000 give -294967296. Direct and over-time healing with one code stay separate entries.
TEST(BuildTargetDetails, HealEntriesCapEachAmountAndKeepHealOverTimeApart) {
  DetailsWorld w;
  // One hit makes the target known; without it the response would hold no heals either.
  w.skill_names(kNames).skills_on(kTarget, kFirst, kFirst + 10, {{1, skill(11020000, 1, 1, 1, 1)}});
  // Ids 1 and 4 share a name and 1 is the user's own, so both heals with 17020000 are shown under
  // actor 1.
  w.name(1, "Ann").name(4, "Ann").name(3, "Cleo").identity(1);
  // Healing needs no hit on the target, so Cleo is listed with heals alone. The last two calls use
  // ids 0 and -3, which are left out just as they are for skills.
  w.heal(3, 17010000, false, 500, 5)              // never hit the target
      .heal(3, 17010000, true, 3'000'000'000, 2)  // one amount above the 32-bit range
      .heal(1, 17020000, false, 2'000'000'000, 2'000'000'000)
      .heal(4, 17020000, false, 2'000'000'000, 2'000'000'000)  // same name: one entry
      .heal(0, 17010000, false, 9, 1)
      .heal(-3, 17010000, false, 9, 1);
  const TargetDetailsResponse details = build_target_details(w.calc, kTarget, std::nullopt);
  const std::vector<std::string> expected = {
      "actor 1 code 17020000 'Mend' job '치유성' x-294967296 dmg 2147483647 min 0 max 0",
      "actor 3 code 17010000 'Heal' job '치유성' x5 dmg 500 min 0 max 0",
      "actor 3 code 17010000 'Heal - HoT' job '치유성' over-time x2 dmg 2147483647 min 0 max 0",
  };
  EXPECT_EQ(describe(details.heal_skills), expected);
  // Heal entries carry neither hit times nor specs, so both must be empty and not filled with
  // placeholder values.
  for (const DetailSkillEntry& e : details.heal_skills) {
    EXPECT_TRUE(e.hit_timestamps.empty() && e.specs.empty()) << describe(e);
  }
}

TEST(BuildTargetDetails, ScalarFieldsAndTheInclusivePingWindow) {
  // The last hit and the expected pings are offsets from kFirst, not absolute times.
  struct Case {
    const char* name;
    std::int64_t last_offset;
    std::vector<PingPoint> pings;
    std::int64_t battle_time;
  };
  // With a last hit at offset 0, the window is the single instant kFirst and still holds one ping.
  // At offset -5 it is empty, and the battle time is 0 rather than negative.
  const std::vector<Case> cases = {
      {"a fight of four seconds", 4000, {{0, 41}, {2000, 42}, {4000, 43}}, 4000},
      {"a target hit once", 0, {{0, 41}}, 0},
      {"a last hit before the first", -5, {}, 0},
  };
  for (const Case& c : cases) {
    DetailsWorld w;
    w.skills_on(kTarget, kFirst, kFirst + c.last_offset, {{1, skill(999, 1, 5, 5, 5)}});
    // Written straight into the state to get a total above 32 bits beside a skill row of only 5.
    // 2^32 + 5 keeps its low 32 bits, so 5 is expected and not the maximum.
    testing::write_state(*w.store, [](store::detail::StoreState& s) {
      s.targets[kTarget].total_damage = (1LL << 32) + 5;
    });
    w.hp(kTarget, 123456, 1);
    // Pings sit one millisecond outside and exactly on each end of the four-second fight, so an
    // exclusive bound or one that is off by one changes the result.
    w.ping_at(kFirst - 1, 40)
        .ping_at(kFirst, 41)
        .ping_at(kFirst + 2000, 42)
        .ping_at(kFirst + 4000, 43)
        .ping_at(kFirst + 4001, 44);
    const TargetDetailsResponse details = build_target_details(w.calc, kTarget, std::nullopt);
    EXPECT_EQ(details.target_id, kTarget) << c.name;
    EXPECT_EQ(details.max_hp, 123456) << c.name;
    EXPECT_EQ(details.total_target_damage, 5) << c.name;
    EXPECT_EQ(details.start_time, kFirst) << c.name;
    EXPECT_EQ(details.battle_time, c.battle_time) << c.name;
    EXPECT_EQ(details.ping_history, c.pings) << c.name;
  }
}

TEST(BuildTargetDetails, AnActorListShowsTheRequestedActorsAndWhatIsCreditedToThem) {
  struct Case {
    const char* name;
    std::vector<std::int32_t> actors;
    std::vector<std::string> skills;
    std::vector<std::string> heals;
  };
  // Asking for 1 brings in 7, which has the same name, and 60, an unnamed actor credited to them:
  // 10 + 20 + 30 = 60, shown under 7. Asking for 60 alone gives only its 30, still under 7. Its
  // heal is missing there because heals are tested by display actor, and 7 was not asked for.
  const std::vector<Case> cases = {
      {"an empty list shows nothing", {}, {}, {}},
      {"a member of a name group brings the group and its credited actor",
       {1},
       {"actor 7 code 11020000 'Slash' job '검성' x3 dmg 60 min 10 max 30"},
       {"actor 7 code 17010000 'Heal' job '치유성' x1 dmg 11 min 0 max 0"}},
      {"a named actor brings its summon",
       {2},
       {"actor 2 code 999 '' job '' x1 dmg 4 min 4 max 4",
        "actor 2 code 14020000 'Arrow' job '궁성' x1 dmg 9 min 9 max 9"},
       {"actor 2 code 17020000 'Mend' job '치유성' x1 dmg 22 min 0 max 0"}},
      {"a healer that never hit the target",
       {3},
       {},
       {"actor 3 code 17010000 'Heal' job '치유성' x1 dmg 33 min 0 max 0"}},
      {"a credited actor asked for alone keeps its display actor; its heal is tested there",
       {60},
       {"actor 7 code 11020000 'Slash' job '검성' x1 dmg 30 min 30 max 30"},
       {}},
  };
  for (const Case& c : cases) {
    DetailsWorld w;
    w.skill_names(kNames).skills_on(kTarget, kFirst, kFirst + 1000,
                                    {{1, skill(11020000, 1, 10, 10, 10), 0},
                                     {7, skill(11020000, 1, 20, 20, 20), 0},
                                     {60, skill(11020000, 1, 30, 30, 30)},
                                     {2, skill(14020000, 1, 9, 9, 9), 2},
                                     {50, skill(999, 1, 4, 4, 4)}});
    // Id 7 is the user's own, so it stands for both "Ann" ids. Actor 50 is Bob's summon, and actor
    // 60 is left unnamed on purpose, so that it has to be credited by class.
    w.name(1, "Ann").name(7, "Ann").identity(7).name(2, "Bob").own(50, 2).name(3, "Cleo");
    w.heal(60, 17010000, false, 11, 1).heal(2, 17020000, false, 22, 1);
    w.heal(3, 17010000, false, 33, 1).ping_at(kFirst + 10, 40);
    // The span only points into c.actors, which outlives the call. For the empty list it is still
    // a present value, which shows nothing, unlike std::nullopt.
    const TargetDetailsResponse details =
        build_target_details(w.calc, kTarget, std::span<const std::int32_t>(c.actors));
    EXPECT_EQ(describe(details.skills), c.skills) << c.name;
    EXPECT_EQ(describe(details.heal_skills), c.heals) << c.name;
    // The list narrows entries only. Battle time and pings describe the whole fight, and stay the
    // same even for the empty list.
    EXPECT_EQ(details.battle_time, 1000) << c.name;
    EXPECT_EQ(details.ping_history, (std::vector<PingPoint>{{10, 40}})) << c.name;
  }
}

}  // namespace
}  // namespace korvane::stats
