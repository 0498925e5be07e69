/*
 * Checks how damage from actors without a nickname is credited to named ones. One table compares
 * two rules that turn a skill code into a class index. The other writes small fights into a
 * DetailsWorld, reads back the target entry, summon owners, nicknames and name groups, and hands
 * them to attribute_unnamed_actors. The expected maps show class deciding when it leaves one
 * candidate, and shared power scalars deciding when class is ambiguous or missing.
 */
#include "stats/details_attribution.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "stats/details_world.h"
#include "store/class_table.h"
#include "support/store_state_access.h"

namespace korvane::stats {
namespace {

using testing::DetailsWorld;
using testing::SkillSpec;

constexpr std::int32_t kTarget = 100;
constexpr std::uint32_t kGladiatorSkill = 11020000;
constexpr std::uint32_t kRangerSkill = 14020000;
// No class follows from this code, so an actor with only this skill can be matched by scalars
// alone.
constexpr std::uint32_t kClasslessSkill = 999;

// The rules part for block 16 with sub-codes the strict rule rejects, such as 16091234 (16, 09,
// 1234) and 16990000. Sub-code 0 is not widened: 16001400 has minor 14, outside 11..13, and both
// reject it. The pairs 103500/103501 and 109362/109363 pin the upper ends of the short ranges.
TEST(LenientClassFromSkillCode, WidensTheSpiritmasterBlockOnly) {
  struct Case {
    std::uint32_t code;
    std::optional<std::uint8_t> lenient;
    std::uint8_t strict;
  };
  const std::vector<Case> cases = {
      {16091234, 6, store::kClassNone},  // block 16, sub-code 9: only the lenient rule knows it
      {16990000, 6, store::kClassNone},
      {16010000, 6, 6},
      {100510, 6, 6},
      {103500, 6, 6},
      {103501, std::nullopt, store::kClassNone},
      {109300, 6, 6},
      {109362, 6, 6},
      {109363, std::nullopt, store::kClassNone},
      {9999999, std::nullopt, store::kClassNone},
      {20000000, std::nullopt, store::kClassNone},
      {16001100, 6, 6},  // sub-code 0 with minor 11..13
      {16001400, std::nullopt, store::kClassNone},
      {11000000, std::nullopt, store::kClassNone},
      {10010000, std::nullopt, store::kClassNone},
      {11010000, 0, 0},
      {12010000, 1, 1},
      {13010000, 3, 3},
      {14010000, 2, 2},
      {15010000, 4, 4},
      {17010000, 5, 5},
      {18010000, 7, 7},
      {19990000, 8, 8},
      {0, std::nullopt, store::kClassNone},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lenient_class_from_skill_code(c.code), c.lenient) << c.code;
    EXPECT_EQ(store::class_index_from_skill_code(c.code), c.strict) << c.code;
  }
}

// With class_index left at kClassNone, skills_on does not set a class on the actor row, so the
// class has to come from the skill code, as for actor 60 in the class cases.
SkillSpec hit(std::int32_t actor, std::uint32_t code,
              std::uint8_t class_index = store::kClassNone) {
  store::SkillRow row;
  row.code = code;
  row.hits = 1;
  row.damage = 10;
  return {actor, row, class_index};
}

// `expected` maps the root id of an unnamed actor to the named actor it is credited to: for summon
// 50 owned by 70 the key is 70. An actor missing from the map stays on its own.
struct Case {
  const char* name;
  std::vector<SkillSpec> rows;
  std::function<void(DetailsWorld&)> store;
  AttributionMap expected;
};

void run(const Case& c) {
  DetailsWorld w;
  w.skills_on(kTarget, 0, 10, c.rows);
  // A case may pass nullptr here, and calling an empty std::function would throw
  // std::bad_function_call.
  if (c.store) c.store(w);
  const store::TargetEntry target = w.store->target_entry(kTarget).value();
  const store::OwnerMap owners = w.store->copy(store::copy_part::kOwners).summon_owners;
  const NicknameMap nicknames = w.store->nicknames();
  AmountMap amounts;
  for (const auto& [actor, row] : target.actors) amounts.emplace(actor, row.damage);
  const NameGroups groups = group_actors_by_name(amounts, owners, nicknames, false, 0);
  EXPECT_EQ(attribute_unnamed_actors(target, owners, nicknames, groups, *w.store), c.expected)
      << c.name;
}

TEST(AttributeUnnamedActors, ByClassThenByPowerScalarsWithOneCandidateOnly) {
  const std::vector<Case> cases = {
      {"no unnamed actors",
       {hit(1, kGladiatorSkill, 0), hit(2, kRangerSkill, 2)},
       [](DetailsWorld& w) { w.name(1, "Ann").name(2, "Bob"); },
       {}},
      {"the one named actor of the class",
       {hit(1, kGladiatorSkill, 0), hit(2, kRangerSkill, 2), hit(60, kGladiatorSkill)},
       [](DetailsWorld& w) { w.name(1, "Ann").name(2, "Bob"); },
       {{60, 1}}},
      {"two named of the class: the scalar picks the player of that class",
       {hit(1, kGladiatorSkill, 0), hit(2, kGladiatorSkill, 0), hit(60, kGladiatorSkill)},
       [](DetailsWorld& w) {
         w.name(1, "Ann").name(2, "Bob").players({1, 2});
         // One shared value is enough: {5000, 6000} meets Ann's {5000} but not Bob's {7000}, so 60
         // goes to 1.
         w.scalars(60, {5000, 6000}).scalars(1, {5000}).scalars(2, {7000});
       },
       {{60, 1}}},
      {"scalars matching two players leave the actor alone",
       {hit(1, kGladiatorSkill, 0), hit(2, kGladiatorSkill, 0), hit(60, kGladiatorSkill)},
       [](DetailsWorld& w) {
         w.name(1, "Ann").name(2, "Bob").players({1, 2});
         w.scalars(60, {5000}).scalars(1, {5000}).scalars(2, {5000});
       },
       {}},
      {"a player of another class does not take a classed actor",
       {hit(1, kGladiatorSkill, 0), hit(2, kGladiatorSkill, 0), hit(3, kRangerSkill, 2),
        hit(60, kGladiatorSkill)},
       [](DetailsWorld& w) {
         w.name(1, "Ann").name(2, "Bob").name(3, "Cid").players({3});
         // Cid is the only player and shares 5000, yet has class 2 while 60 has class 0. Ann and
         // Bob fit the class but are given neither player status nor scalars.
         w.scalars(60, {5000}).scalars(3, {5000});
       },
       {}},
      {"without a class the scalars decide among players of any class",
       {hit(2, kRangerSkill, 2), hit(3, kGladiatorSkill, 0), hit(61, kClasslessSkill)},
       [](DetailsWorld& w) {
         w.name(2, "Bob").name(3, "Cid").players({2, 3});
         w.scalars(61, {4000}).scalars(2, {4000}).scalars(3, {4100});
       },
       {{61, 2}}},
      {"without class or scalars the actor stays alone",
       {hit(1, kGladiatorSkill, 0), hit(61, kClasslessSkill)},
       [](DetailsWorld& w) { w.name(1, "Ann").players({1}).scalars(1, {4000}); },
       {}},
      {"an empty scalar set is no scalar set",
       {hit(2, kRangerSkill, 2), hit(61, kClasslessSkill)},
       [](DetailsWorld& w) {
         w.name(2, "Bob").players({2}).scalars(2, {4000});
         // operator[] creates an entry without values, so 61 is present in the map but has nothing
         // to compare.
         testing::write_state(*w.store, [](store::detail::StoreState& s) { s.actor_values[61]; });
       },
       {}},
      {"never credited to itself",
       {hit(60, kGladiatorSkill, 0)},
       [](DetailsWorld& w) { w.players({9}).scalars(60, {5000}); },
       {}},
      {"a candidate needs a nickname, not only a class",
       {hit(62, kGladiatorSkill, 0), hit(60, kGladiatorSkill)},
       nullptr,
       {}},
      {"16091234 counts as spiritmaster",
       {hit(1, 16010000, 6), hit(60, 16091234)},
       [](DetailsWorld& w) { w.name(1, "Sia"); },
       {{60, 1}}},
      {"a summon with a known owner is handled through its unnamed root",
       {hit(1, kGladiatorSkill, 0), hit(50, kGladiatorSkill), hit(51, kGladiatorSkill)},
       [](DetailsWorld& w) { w.name(1, "Ann").own(50, 70).own(51, 1); },
       {{70, 1}}},
      {"a root that is a player is skipped",
       {hit(1, kGladiatorSkill, 0), hit(80, kGladiatorSkill)},
       [](DetailsWorld& w) { w.name(1, "Ann").players({80}); },
       {}},
  };
  for (const Case& c : cases) run(c);
}

}  // namespace
}  // namespace korvane::stats
