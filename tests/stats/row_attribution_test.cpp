/*
 * Checks how attribute_unowned_rows folds rows without an owner into the rows of players. A row
 * can move because a single named row has its class, or because exactly one qualifying player
 * shares one of its power-scalar values. The helper run builds both the meter rows and the
 * target's actors from one list, lets the case add players and scalars to the store, and then
 * takes the target snapshot that it passes to the call. Results are judged by the amounts left per
 * key and by the debug lines, which appear for power-scalar matches but not for class matches.
 */
#include "stats/row_attribution.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "stats/dps_calculator.h"
#include "stats/dps_world.h"
#include "support/log_capture.h"

namespace korvane::stats {
namespace {

using logging::Level;
using testing::DpsWorld;

constexpr std::int32_t kTarget = 100;
const std::string kGladiator = "검성";
const std::string kRanger = "궁성";

// Each entry becomes both a meter row and an actor on the target under the same key, so the two
// views cannot drift apart within a case.
struct RowIn {
  std::int32_t key;
  std::string job;
  double amount;
  std::size_t skills = 0;  // distinct skill codes on the target
};

// Codes count up from 11010000, so they are distinct: a count of 3 gives 11010000, 11010001 and
// 11010002. Zero gives an empty list, which the n = 0 case needs.
std::vector<std::uint32_t> skill_codes(std::size_t count) {
  std::vector<std::uint32_t> codes;
  for (std::size_t i = 0; i < count; ++i) codes.push_back(11010000 + static_cast<std::uint32_t>(i));
  return codes;
}

// The nicknames map decides which rows count as named. The row's own nickname does not, since run
// fills it for every row.
struct Case {
  const char* name;
  std::vector<RowIn> rows;
  NicknameMap nicknames;
  store::OwnerMap owners;
  std::function<void(DpsWorld&)> store;
  // key -> amount after the step
  std::map<std::int32_t, double> expected;
  std::vector<std::string> debug_lines = {};
};

void run(const Case& c) {
  DpsWorld w;
  MeterRowMap rows;
  std::vector<testing::RowSpec> specs;
  for (const RowIn& in : c.rows) {
    records::MeterRow row;
    row.job = in.job;
    row.amount = in.amount;
    // Every row gets its key as text, so even an unnamed row has a nickname here and may still be
    // moved.
    row.nickname = std::to_string(in.key);
    rows.emplace(in.key, row);
    specs.push_back({.actor = in.key, .damage = 1, .skills = skill_codes(in.skills)});
  }
  w.target(kTarget, 0, 10, specs);
  // Cases that need nothing in the store pass nullptr, and calling an empty std::function would
  // throw. The hook runs before the snapshot, so the snapshot and the store passed to the call
  // describe the same world.
  if (c.store) c.store(w);
  const store::TargetMap targets = w.store->snapshot_targets();
  const std::vector<std::int32_t> selected = {kTarget};

  // Created only after the setup, right before the call, so that the captured lines come from the
  // attribution.
  testing::LogCapture logs;
  attribute_unowned_rows(rows, targets, selected, c.owners, c.nicknames, *w.store);

  std::map<std::int32_t, double> amounts;
  // A moved row has to disappear as well as add its amount: 100 and 40 must become a single 140,
  // with key 2 absent.
  for (const auto& [key, row] : rows) amounts[key] = row.amount;
  EXPECT_EQ(amounts, c.expected) << c.name;
  std::vector<std::string> debug;
  for (const auto& line : logs.lines_of(kDpsCalculatorTarget)) {
    // Lines of other levels are left out of the comparison, so a case says nothing about them.
    if (line.level == Level::Debug) debug.push_back(line.text);
  }
  EXPECT_EQ(debug, c.debug_lines) << c.name;
}

// Cases come in near pairs that differ in one condition, such as whether the row belongs to a
// player or how many skills the candidate has. When changing a rule, read both halves of a pair to
// see which condition decides.
TEST(RowAttribution, ClassTestThenPowerScalars) {
  const std::vector<Case> cases = {
      {"summon with a class and one named row of that class",
       {{1, kGladiator, 100}, {2, kGladiator, 40}, {3, kRanger, 70}},
       {{1, "Kim"}, {3, "Lee"}},
       {},
       nullptr,
       {{1, 140}, {3, 70}}},
      {"two named rows of the class: the power scalar picks the player sharing a value",
       {{1, kGladiator, 100}, {2, kGladiator, 40, 1}, {4, kGladiator, 60}},
       {{1, "Kim"}, {4, "Park"}},
       {},
       [](DpsWorld& w) {
         // Row 2 shares 5000 with player 4 and nothing with player 1, so its 40 goes to row 4,
         // making 60 + 40 = 100. Class alone could not decide, as both named rows have it.
         w.players({1, 4}).scalars(2, {5000}).scalars(4, {5000, 7}).scalars(1, {9});
       },
       {{1, 100}, {4, 100}},
       {"Summon 2 attributed to owner 4 by power scalar {5000}"}},
      {"two named rows of the class and no shared value: nothing moves",
       {{1, kGladiator, 100}, {2, kGladiator, 40, 1}, {4, kGladiator, 60}},
       {{1, "Kim"}, {4, "Park"}},
       {},
       [](DpsWorld& w) {
         // 5000 and 6000 do not overlap, so neither route finds an owner and all three amounts
         // stay.
         w.players({1, 4}).scalars(2, {5000}).scalars(4, {6000});
       },
       {{1, 100}, {2, 40}, {4, 60}}},
      {"jobless non-player merges into the one player sharing a value, whatever its job",
       {{1, kRanger, 100}, {2, "", 40, 2}, {3, kGladiator, 10}},
       {{1, "Kim"}, {3, "Lee"}},
       {},
       [](DpsWorld& w) {
         // Actor 2 is not among the players and has no job, so class plays no part. Row 1 shares
         // 1500 and receives 40, giving 140.
         w.players({1, 3}).scalars(2, {1500}).scalars(1, {1500});
       },
       {{1, 140}, {3, 10}},
       {"Summon 2 attributed to owner 1 by power scalar {1500}"}},
      {"jobless row of a player is never moved",
       {{1, kRanger, 100}, {2, "", 40, 2}},
       {{1, "Kim"}},
       {},
       [](DpsWorld& w) {
         // The scalars equal those of the case before, but actor 2 is now a player, and that alone
         // keeps its row in place.
         w.players({1, 2}).scalars(2, {1500}).scalars(1, {1500});
       },
       {{1, 100}, {2, 40}}},
      {"unnamed player, n = 4: a candidate with 11 skills does not qualify",
       {{1, kRanger, 100, 11}, {2, kRanger, 40, 4}},
       {{1, "Kim"}},
       {},
       [](DpsWorld& w) {
         // With 4 skills on the unnamed player, the candidate needs 12, three times as many, so 11
         // falls just short.
         w.players({1, 2}).scalars(2, {1500}).scalars(1, {1500});
       },
       {{1, 100}, {2, 40}}},
      {"unnamed player, n = 4: a candidate with 12 skills does, without the class test",
       {{1, kRanger, 100, 12}, {2, kRanger, 40, 4}},
       {{1, "Kim"}},
       {},
       [](DpsWorld& w) {
         // The same values as above with one more skill on the candidate, which now reaches the
         // limit and takes the 40.
         w.players({1, 2}).scalars(2, {1500}).scalars(1, {1500});
       },
       {{1, 140}},
       {"Summon 2 attributed to owner 1 by power scalar {1500}"}},
      {"unnamed player with one named row of its class: the class test does not apply",
       {{1, kRanger, 100, 2}, {2, kRanger, 40, 4}},
       {{1, "Kim"}},
       {},
       [](DpsWorld& w) { w.players({2}); },
       {{1, 100}, {2, 40}}},
      {"no skill rows on the selection (n = 0): no power-scalar attribution",
       {{1, kRanger, 100, 3}, {2, "", 40, 0}},
       {{1, "Kim"}},
       {},
       [](DpsWorld& w) { w.players({1}).scalars(2, {1500}).scalars(1, {1500}); },
       {{1, 100}, {2, 40}}},
      {"no power-scalar value: no attribution",
       {{1, kRanger, 100, 3}, {2, "", 40, 2}},
       {{1, "Kim"}},
       {},
       [](DpsWorld& w) { w.players({1}).scalars(1, {1500}); },
       {{1, 100}, {2, 40}}},
      {"two candidates sharing a value: nothing moves, nothing is logged",
       {{1, kRanger, 100}, {2, "", 40, 2}, {3, kGladiator, 30}},
       {{1, "Kim"}, {3, "Lee"}},
       {},
       [](DpsWorld& w) {
         // Players 1 and 3 both have 1500. A tie is left alone instead of being settled by class
         // or amount.
         w.players({1, 3}).scalars(2, {1500}).scalars(1, {1500}).scalars(3, {1500});
       },
       {{1, 100}, {2, 40}, {3, 30}}},
      {"a candidate that is not a player does not count",
       {{1, kRanger, 100}, {2, "", 40, 2}, {3, kGladiator, 30}},
       {{1, "Kim"}, {3, "Lee"}},
       {},
       [](DpsWorld& w) { w.players({1}).scalars(2, {1500}).scalars(1, {1500}).scalars(3, {1500}); },
       {{1, 140}, {3, 30}},
       {"Summon 2 attributed to owner 1 by power scalar {1500}"}},
      {"named rows and rows of known summons are never moved",
       {{1, kGladiator, 100}, {2, kGladiator, 40}, {5, kGladiator, 7}},
       {{1, "Kim"}, {2, "Kim2"}},
       {{5, 77}},
       nullptr,
       {{1, 100}, {2, 40}, {5, 7}}},
      {"chain (1, 2) then (2, 3): everything ends in 3",
       {{1, kGladiator, 10, 1}, {2, kGladiator, 20, 1}, {3, kGladiator, 30, 3}},
       {},
       {},
       [](DpsWorld& w) {
         // Pairs are applied in key order, so 10 goes to row 2 first and 30 then goes to row 3,
         // giving 60. Actor 2 is an unnamed player with 1 skill, and actor 3 has the 3 it needs to
         // qualify. The log prints all values of the moved row, here 1000 and 2000, not only the
         // shared one.
         w.players({2, 3}).scalars(1, {1000}).scalars(2, {1000, 2000}).scalars(3, {2000});
       },
       {{3, 60}},
       {"Summon 1 attributed to owner 2 by power scalar {1000}",
        "Summon 2 attributed to owner 3 by power scalar {1000, 2000}"}},
      {"chain (2, 3) then (5, 2): 5 is dropped because 2 is gone",
       {{5, kGladiator, 10, 1}, {2, kGladiator, 20, 1}, {3, kGladiator, 30, 3}},
       {},
       {},
       [](DpsWorld& w) {
         // Row 2 moves first and is erased, giving 20 + 30 = 50. When row 5 is handled its owner
         // is gone, so its 10 is in no total, though its debug line is still written.
         w.players({2, 3}).scalars(5, {1000}).scalars(2, {1000, 2000}).scalars(3, {2000});
       },
       {{3, 50}},
       {"Summon 2 attributed to owner 3 by power scalar {1000, 2000}",
        "Summon 5 attributed to owner 2 by power scalar {1000}"}},
  };
  for (const Case& c : cases) run(c);
}

}  // namespace
}  // namespace korvane::stats
