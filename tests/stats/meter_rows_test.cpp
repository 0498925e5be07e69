/*
 * Drives finish_dps_snapshot over hand-built worlds and checks how it completes a snapshot's rows.
 * Two effects are covered: party members without a row get one, and rows get their supporter flag
 * set from the roster. Each test fixes the replay clock at kNow before building the world, because
 * a roster's age is measured against it, and then fills the world before the single call under
 * test. The supporter tests plug their own lookup function into the calculator, so they depend on
 * which name or id is passed to it and not on real key hashing.
 */
#include "stats/meter_rows.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/replay_clock.h"
#include "stats/dps_calculator.h"
#include "stats/dps_world.h"

namespace korvane::stats {
namespace {

using records::DpsSnapshot;
using records::MeterRow;
using testing::DpsWorld;

// The fixed present in milliseconds. It is large enough that kNow - 600'000 stays positive, so age
// cases never use a negative update time.
constexpr std::int64_t kNow = 10'000'000;
constexpr std::uint8_t kSorcerer = 4;

// One amount fills both amount and dps, and the contribution is 100, so a row that was already in
// the snapshot differs clearly from one made by party_row.
MeterRow row(std::string job, double amount, std::string nickname, bool supporter = false) {
  MeterRow r;
  r.job = std::move(job);
  r.amount = amount;
  r.dps = amount;
  r.damage_contribution = 100;
  r.nickname = std::move(nickname);
  r.is_supporter = supporter;
  return r;
}

// Amount, dps and contribution stay at their defaults. Since whole rows are compared, a case using
// this also checks that an added member shows no damage.
MeterRow party_row(std::string job, std::string nickname, std::int64_t combat_power) {
  MeterRow r;
  r.job = std::move(job);
  r.nickname = std::move(nickname);
  r.combat_power = combat_power;
  return r;
}

// The whole expected map is given, so a row that is added, dropped or changed without being listed
// fails the case.
struct Case {
  const char* name;
  std::function<void(DpsWorld&)> setup;
  std::map<std::int32_t, MeterRow> rows;
  std::map<std::int32_t, MeterRow> expected;
};

// Checks the rows first, then everything else in the snapshot by putting the old rows back and
// comparing the whole object.
void run(const Case& c) {
  base::ReplayClockScope clock(kNow);
  DpsWorld w;
  c.setup(w);
  DpsSnapshot snapshot;
  snapshot.map = c.rows;
  // A value other than the default, so that a call which reset the name would be noticed.
  snapshot.target_name = "kept";
  const DpsSnapshot before = snapshot;
  finish_dps_snapshot(w.calc, snapshot);
  EXPECT_EQ(snapshot.map, c.expected) << c.name;
  // This must stay below the comparison with c.expected; moved above it, that check would look at
  // the input rows instead of the result.
  snapshot.map = before.map;
  EXPECT_EQ(snapshot, before) << c.name << ": only the rows may change";
}

// A roster must be younger than 600'000 ms to count. A member with no known entity gets the key
// 90'000'000 plus its index, with the index capped at 64: index 3 gives 90'000'003 and index 70
// gives 90'000'064. A known entity id replaces that key unless another name already holds the row,
// as with 555 in the table.
TEST(MeterRows, PartyMembersWithoutRows) {
  const std::vector<Case> cases = {
      {"roster updated 599 999 ms ago adds the member",
       [](DpsWorld& w) { w.member("Kim", 0, kSorcerer, 1234, kNow - 599'999); },
       {},
       {{90'000'000, party_row("마도성", "Kim", 1234)}}},
      {"roster updated 600 000 ms ago adds nothing",
       [](DpsWorld& w) { w.member("Kim", 0, kSorcerer, 1234, kNow - 600'000); },
       {},
       {}},
      {"stale roster adds nothing",
       [](DpsWorld& w) {
         // The update time is the present, so age cannot be what blocks the row; only the stale
         // mark can.
         w.member("Kim", 0, kSorcerer, 1234, kNow);
         w.store->mark_roster_stale();
       },
       {},
       {}},
      {"a member whose name matches a row after trimming gets no row",
       [](DpsWorld& w) { w.member(" Kim ", 1, kSorcerer, 5, kNow); },
       {{7, row("검성", 10, "Kim  ")}},
       {{7, row("검성", 10, "Kim  ")}}},
      {"members without entity are keyed by their index, capped at 64",
       [](DpsWorld& w) { w.member("Kim", 3, 0, 1, kNow).member("Lee", 70, 1, 2, kNow); },
       {},
       {{90'000'003, party_row("검성", "Kim", 1)}, {90'000'064, party_row("수호성", "Lee", 2)}}},
      {"a member whose entity is known is keyed by it",
       [](DpsWorld& w) { w.member("Kim", 2, 2, 9, kNow).name(555, "Kim"); },
       {},
       {{555, party_row("궁성", "Kim", 9)}}},
      {"a member whose entity already has a row under another name takes the base key",
       [](DpsWorld& w) { w.member("Kim", 2, 2, 9, kNow).name(555, "Kim"); },
       {{555, row("궁성", 10, "Other")}},
       {{555, row("궁성", 10, "Other")}, {90'000'002, party_row("궁성", "Kim", 9)}}},
      {"class 9 takes the remembered job",
       [](DpsWorld& w) {
         // The member is "Kim" but the job is stored under "kim", so the case also shows that the
         // lookup does not use the name's original case.
         w.member("Kim", 0, store::kClassNone, 0, kNow);
         w.calc.remembered_jobs["kim"] = "마도성";
       },
       {},
       {{90'000'000, party_row("마도성", "Kim", 0)}}},
      {"class 9 without a remembered job is Unknown",
       [](DpsWorld& w) { w.member("Kim", 0, store::kClassNone, 0, kNow); },
       {},
       {{90'000'000, party_row("Unknown", "Kim", 0)}}},
      {"the name is kept untrimmed",
       [](DpsWorld& w) { w.member(" Kim", 0, 0, 0, kNow); },
       {},
       {{90'000'000, party_row("검성", " Kim", 0)}}},
  };
  for (const Case& c : cases) run(c);
}

// Indexes 64 and 65 both end up at 64 after the cap, so both members want key 90'000'064. Either
// name is accepted, as the test fixes only that one row results.
TEST(MeterRows, TwoMembersOnOneKeyGiveOneRow) {
  base::ReplayClockScope clock(kNow);
  DpsWorld w;
  w.member("Kim", 64, 0, 1, kNow).member("Lee", 65, 0, 1, kNow);
  DpsSnapshot snapshot;
  finish_dps_snapshot(w.calc, snapshot);
  // Stops the test here on a wrong size, because the next line dereferences begin(), which is not
  // allowed on an empty map.
  ASSERT_EQ(snapshot.map.size(), 1u);
  const auto& [key, only] = *snapshot.map.begin();
  EXPECT_EQ(key, 90'000'064);
  EXPECT_TRUE(only.nickname == "Kim" || only.nickname == "Lee") << only.nickname;
}

// The roster's keys stand for lower-cased names (by name) or character ids (by id).
std::uint64_t fake_key(std::string_view name) {
  // The text is hashed exactly as passed, so a key made from "Kim" matches " Kim " only if the
  // caller trims the name first.
  return std::hash<std::string_view>{}(name);
}
// Id 0 and the empty name are refused even when the roster holds a matching key. The cases put 0
// and fake_key("") into the roster to make use of this.
bool fake_is_supporter(const store::SupporterRoster& roster, std::string_view name,
                       std::uint64_t id) {
  if (roster.key_mode == store::SupporterKeyMode::ById) {
    return id != 0 && roster.key_hashes.count(id) != 0;
  }
  return !name.empty() && roster.key_hashes.count(fake_key(name)) != 0;
}

// With keys in the roster, flags are written both ways: "Lee" comes in as true and leaves as
// false. An empty roster or a blank nickname leaves the flag as it came.
TEST(MeterRows, SupporterMarks) {
  struct SupporterCase {
    const char* name;
    store::SupporterKeyMode mode;
    std::vector<std::uint64_t> keys;
    std::function<void(DpsWorld&)> setup;
    std::map<std::int32_t, MeterRow> rows;
    std::map<std::int32_t, bool> expected;
  };
  // The stale mark keeps Kim from getting a row of its own, so only the listed rows come out. Its
  // id 4242 is still found by name, which the by-id case relies on.
  const auto stale_party = [](DpsWorld& w) {
    w.member("Kim", 0, 0, 0, 0, 4242);
    w.store->mark_roster_stale();
  };
  const std::vector<SupporterCase> cases = {
      {"empty roster leaves every flag",
       store::SupporterKeyMode::ByName,
       {},
       stale_party,
       {{1, row("검성", 1, "Kim", true)}, {2, row("검성", 1, "Lee", false)}},
       {{1, true}, {2, false}}},
      {"by name: the trimmed nickname is tested",
       store::SupporterKeyMode::ByName,
       {fake_key("Kim")},
       stale_party,
       {{1, row("검성", 1, " Kim ")}, {2, row("검성", 1, "Lee", true)}},
       {{1, true}, {2, false}}},
      {"by id: the party row's dbid is tested, a row without party row tests 0",
       store::SupporterKeyMode::ById,
       {4242, 0},
       stale_party,
       {{1, row("검성", 1, "Kim ")}, {2, row("검성", 1, "Lee", true)}},
       {{1, true}, {2, false}}},
      {"empty or blank nicknames keep their flag",
       store::SupporterKeyMode::ByName,
       {fake_key("")},
       stale_party,
       {{1, row("검성", 1, "", true)},
        {2, row("검성", 1, "  ", true)},
        {3, row("검성", 1, "", false)}},
       {{1, true}, {2, true}, {3, false}}},
  };
  for (const SupporterCase& c : cases) {
    base::ReplayClockScope clock(kNow);
    DpsWorld w;
    w.calc.is_supporter = fake_is_supporter;
    c.setup(w);
    store::SupporterRoster roster;
    roster.key_mode = c.mode;
    roster.key_hashes.insert(c.keys.begin(), c.keys.end());
    w.store->set_supporter_roster(roster);
    DpsSnapshot snapshot;
    snapshot.map = c.rows;
    finish_dps_snapshot(w.calc, snapshot);
    // Only flags are compared, but by key, so an unexpected extra row still fails the case.
    std::map<std::int32_t, bool> flags;
    for (const auto& [key, r] : snapshot.map) flags[key] = r.is_supporter;
    EXPECT_EQ(flags, c.expected) << c.name;
  }
}

// Here the roster is fresh, so Kim's row is created during the call itself. It can only be flagged
// if marking happens after the party rows are added.
TEST(MeterRows, PartyRowsAreMarkedToo) {
  base::ReplayClockScope clock(kNow);
  DpsWorld w;
  w.calc.is_supporter = fake_is_supporter;
  w.member("Kim", 1, 0, 77, kNow, 4242);
  store::SupporterRoster roster;
  roster.key_mode = store::SupporterKeyMode::ById;
  roster.key_hashes = {4242};
  w.store->set_supporter_roster(roster);
  DpsSnapshot snapshot;
  finish_dps_snapshot(w.calc, snapshot);
  // Needed before at(), which throws when the key is absent.
  ASSERT_EQ(snapshot.map.count(90'000'001), 1u);
  EXPECT_TRUE(snapshot.map.at(90'000'001).is_supporter);
}

}  // namespace
}  // namespace korvane::stats
