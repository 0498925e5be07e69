/*
 * Builds damage frames byte by byte, parses them into a store and compares the resulting rows,
 * heal totals and events with what the bytes should mean. The fixture holds a store and a
 * processor that writes to it; tests change one default record at a time, wrap it in a frame and
 * read the outcome back through a snapshot or the store's state. Parsing leaves traces in both
 * objects: rows and actor values in the store, remembered signatures and the skill hint in the
 * processor. A table test therefore resets or replaces whichever of them its cases could disturb,
 * and a replaced store must also reach the processor.
 */
#include "decode/damage_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "base/replay_clock.h"
#include "decode/stream_processor.h"
#include "i18n/lookup.h"
#include "store/data_storage.h"
#include "support/frames.h"
#include "support/store_state_access.h"

namespace korvane::decode {

using wire::ByteView;

namespace {

using store::SkillRow;
using store::TargetMap;
using testing::Bytes;
using testing::damage_frame;
using testing::damage_record;
using testing::DamageRecord;

// Both ids lie above the range that has to be remembered first: records with them are taken by a
// fresh store, while ids such as 7, 42 and 50 are refused until the store knows them.
constexpr std::int32_t kTarget = 5000;
constexpr std::int32_t kActor = 100;
// Named in the fixture table; its variants 11 02x xxx are not.
constexpr std::uint32_t kStrike = 11'020'000;
// A second named skill, different from the default one, so a heal or a hinted skill can be told
// apart from an ordinary hit's row.
constexpr std::uint32_t kBurst = 11'030'000;

// What is absent matters as much as what is listed: 11020130 has no entry and so falls back to
// 11020000, while 11040010 has one and keeps its own row. 12000000 is left out for the tests that
// need a skill without a name.
constexpr char kSkillTable[] = R"({
  "11020000": "Test Strike",
  "11030000": "Test Burst",
  "11040000": "Test Sweep",
  "11040010": "Test Sweep Variant",
  "30500001": "Test Gem",
  "99745942": "Test Placeholder"
})";

// The first value is D and the second S, which is normally the damage. The default D of 1 is below
// 1 000, the lowest value noted for an actor, so a default hit leaves no actor value behind.
DamageRecord hit(std::vector<std::uint32_t> values = {1, 1500}) {
  DamageRecord record;
  record.target = kTarget;
  record.actor = kActor;
  record.skill = kStrike;
  record.values = std::move(values);
  return record;
}

// The store's view of one hit: the skill row's counters after exactly one event.
struct Expected {
  // The defaults describe the default record, so a case names only what its change affects; {}
  // means the change must have no visible effect.
  std::uint32_t skill = kStrike;
  // What is left of the damage once the parts are taken off. It is checked against the row's
  // minimum and maximum, which are equal after a single hit.
  std::int32_t base = 1500;
  std::int32_t multi_hits = 0;        // parts counted
  std::int32_t multi_damage = 0;      // their sum
  std::vector<std::uint8_t> codes{};  // hit-type codes present
  std::array<bool, 5> specs{};
  std::int32_t regen = 0;
};

// Returns -1 for a code without a counter, which matches neither 0 nor 1, so asking about such a
// code fails the check instead of passing as an absent hit type. The size test comes first and
// keeps both the shift and the index in range.
std::int32_t counter_of(const SkillRow& row, std::uint8_t code) {
  // Only the codes with a counter have one.
  const bool counted =
      code < row.hit_counts.size() && ((store::hit_code::kCounted >> code) & 1u) != 0;
  return counted ? row.hit_counts[code] : -1;
}

// The store and the processor are tied together: the processor writes to the store it was given. A
// test that assigns a new store_ must also set processor_.store or build a new processor, or it
// would read one store while the parser fills another.
class DamageRecordsTest : public ::testing::Test {
 protected:
  // The names have to be loaded before the processor is built from them. store_ already exists
  // here, because member initializers run before the constructor's body.
  DamageRecordsTest() {
    i18n::load_skill_names(skills_, kSkillTable);
    processor_ = new_stream_processor(store_, skills_, i18n::NpcTable{});
  }

  // The defaults are the lenient mode with the search for embedded records switched on. The result
  // tells whether anything was taken, which is not the same as a stored hit: a self-record of a
  // non-player returns true and adds nothing.
  bool parse(const Bytes& frame, bool scan_embedded = true, bool strict = false) {
    return parse_damage_frame(processor_, frame, scan_embedded, strict);
  }

  TargetMap targets() const { return store_->snapshot_targets(); }

  // Looks through a snapshot of its own and returns the row by value, so the result stays valid
  // after the snapshot is gone. A missing target, actor or skill gives an empty result, which lets
  // tests assert absence as well as presence.
  std::optional<SkillRow> row(std::int32_t target, std::int32_t actor, std::uint32_t skill) const {
    const TargetMap map = targets();
    const auto t = map.find(target);
    if (t == map.end()) return std::nullopt;
    const auto a = t->second.actors.find(actor);
    if (a == t->second.actors.end()) return std::nullopt;
    const auto s = a->second.skills.find({skill, false});
    if (s == a->second.skills.end()) return std::nullopt;
    return s->second;
  }

  // Exactly one hit of kActor on kTarget, as `expected` says.
  void expect_one_hit(const Expected& expected, const std::string& name) const {
    const TargetMap map = targets();
    // A failed ASSERT leaves only this function, so the calling loop goes on with its next case.
    // The size checks also catch a record that was booked on a wrong target or actor in addition
    // to the right one.
    ASSERT_EQ(map.size(), 1u) << name;
    ASSERT_EQ(map.begin()->second.actors.size(), 1u) << name;
    const std::optional<SkillRow> r = row(kTarget, kActor, expected.skill);
    ASSERT_TRUE(r) << name << ": no row for skill " << expected.skill;
    EXPECT_EQ(r->hits, 1) << name;
    EXPECT_EQ(r->min_damage, expected.base) << name;
    EXPECT_EQ(r->max_damage, expected.base) << name;
    // The row's damage is the base plus the parts. For 5000 with parts of 2100 the base is 2900
    // and the total is 5000 again; where the parts are kept but not deducted, the total exceeds
    // the damage in the record.
    EXPECT_EQ(r->damage, expected.base + expected.multi_damage) << name;
    EXPECT_EQ(r->multi_hit_hits, expected.multi_hits) << name;
    EXPECT_EQ(r->multi_hit_damage, expected.multi_hits > 0 ? expected.multi_damage : 0) << name;
    // Codes that are not expected must stand at 0, so a flag that sets one hit type too many fails
    // here too.
    for (std::uint8_t code : {0, 1, 2, 3, 4, 5, 8, 9}) {
      const bool wanted =
          std::find(expected.codes.begin(), expected.codes.end(), code) != expected.codes.end();
      EXPECT_EQ(counter_of(*r, code), wanted ? 1 : 0) << name << ": hit code " << int(code);
    }
    EXPECT_EQ(r->specs, expected.specs) << name;
    EXPECT_EQ(r->regen, expected.regen) << name;
  }

  // Declared before the processor, so it is created first and destroyed last.
  std::shared_ptr<store::DataStorage> store_ = store::new_data_storage();
  i18n::SkillNames skills_;
  StreamProcessor processor_;
};

struct HitCase {
  std::string name;
  DamageRecord record;
  Expected expected;
};

// Takes the record by value and returns the changed copy, so a shared record such as a test's
// second or placeholder can be the base of several variants without one change leaking into the
// next.
DamageRecord with(DamageRecord record, auto&& change) {
  change(record);
  return record;
}

// Each case differs from the default record in as few fields as its rule needs, and many sit right
// on a limit or one step beyond it. Read a case as its bytes on the left and the single resulting
// row on the right.
TEST_F(DamageRecordsTest, RecordsOneHitAsTheRecordSays) {
  const std::vector<HitCase> cases = {
      {"plain hit", hit(), {}},
      {"kind 3 is a critical hit", with(hit(), [](auto& r) { r.kind = 3; }), {.codes = {1}}},
      {"kind 0x103 counts by its low byte",
       with(hit(), [](auto& r) { r.kind = 0x103; }),
       {.codes = {1}}},
      {"type 5 flags parry and powershard with a crit",
       with(hit(),
            [](auto& r) {
              // Three sources add up: the two bits set in 0x42 give codes 2 and 8, and kind 3
              // gives code 1 independently of the flags byte.
              r.type = 0x05;
              r.flags = 0x42;
              r.kind = 3;
            }),
       {.codes = {2, 8, 1}}},
      {"type 6 flags perfect, double, smite and frontal",
       with(hit(),
            [](auto& r) {
              // 0x2C has the bits 0x20, 0x08 and 0x04 set, which give three codes; the fourth,
              // code 5, comes from the direction and not from the flags.
              r.type = 0x06;
              r.flags = 0x2C;
              r.direction = 0x02;
            }),
       {.codes = {3, 4, 9, 5}}},
      {"type 7 from behind",
       with(hit(),
            [](auto& r) {
              r.type = 0x07;
              r.direction = 0x01;
            }),
       {.codes = {0}}},
      {"type 4 has no flags byte", with(hit(), [](auto& r) { r.type = 0x04; }), {}},
      {"skill 3 050 000 becomes 30 500 001",
       with(hit(), [](auto& r) { r.skill = 3'050'000; }),
       {.skill = 30'500'001}},
      {"a variant without a name of its own counts under its base, flags from the variant",
       with(hit(), [](auto& r) { r.skill = 11'020'130; }),
       {.skill = kStrike, .specs = {true, false, true, false, false}}},
      {"a variant with its own name stays",
       with(hit(), [](auto& r) { r.skill = 11'040'010; }),
       {.skill = 11'040'010, .specs = {true, false, false, false, false}}},
      {"digits 3, 4 and 5 set three flags",
       with(hit(), [](auto& r) { r.skill = 11'023'450; }),
       {.skill = kStrike, .specs = {false, false, true, true, true}}},
      {"a digit 6 clears every flag",
       with(hit(), [](auto& r) { r.skill = 11'023'460; }),
       {.skill = kStrike}},
      {"a zero digit below the top clears every flag",
       with(hit(), [](auto& r) { r.skill = 11'020'100; }),
       {.skill = kStrike}},
      {"codes below 10 in the last four digits carry no flags",
       with(hit(), [](auto& r) { r.skill = 11'020'005; }),
       {.skill = kStrike}},
      {"gem codes carry no flags",
       with(hit(), [](auto& r) { r.skill = 3'001'234; }),
       {.skill = 30'012'341}},
      {"value pair 0, Y without a third value: Y is the damage", hit({0, 1234}), {.base = 1234}},
      {"value pair 0, D, S: S is the damage", hit({0, 2000, 1500}), {}},
      {"kind 3 type 6: D is the damage and S the hit count",
       with(hit({40'000, 3}),
            [](auto& r) {
              // D is 40 000 and S is 3, within both limits, so the roles swap and the base is 40
              // 000. S adds no multi-hits: the row's part count stays 0.
              r.type = 0x06;
              r.kind = 3;
            }),
       {.base = 40'000, .codes = {1}}},
      {"kind 3 type 6 with D above 5 000 000: S is the damage",
       with(hit({6'000'000, 20}),
            [](auto& r) {
              // S is 20 and would do as a hit count, but D is over its limit of 5 000 000. One
              // failed limit is enough to return to the usual reading, with S as the damage.
              r.type = 0x06;
              r.kind = 3;
            }),
       {.base = 20, .codes = {1}}},
      {"kind 3 type 6 with S above 25: S is the damage",
       with(hit({40'000, 26}),
            [](auto& r) {
              // The other limit alone: D would pass, but S is one above 25, the largest hit count.
              r.type = 0x06;
              r.kind = 3;
            }),
       {.base = 26, .codes = {1}}},
      {"three parts come off the damage",
       with(hit({1, 5000}),
            [](auto& r) {
              // 600 + 700 + 800 = 2100, and 5000 - 2100 leaves a base of 2900.
              r.hits = 3;
              r.parts = {600, 700, 800};
            }),
       {.base = 2900, .multi_hits = 3, .multi_damage = 2100}},
      {"parts are read only up to the hit count",
       with(hit({1, 5000}),
            [](auto& r) {
              // The count of 2 stops the reading after 600 and 700, so 1300 comes off and the base
              // is 3700. The 800 that follows is neither added nor a reason to refuse the record.
              r.hits = 2;
              r.parts = {600, 700, 800};
            }),
       {.base = 3700, .multi_hits = 2, .multi_damage = 1300}},
      {"a first part of 49 gives no multi-hits",
       with(hit({1, 5000}),
            [](auto& r) {
              // 49 is one below the smallest first part. The whole list is dropped with it,
              // including the 600 behind it that would pass by itself, so nothing is deducted.
              r.hits = 2;
              r.parts = {49, 600};
            }),
       {.base = 5000}},
      {"a first part of 50 is taken",
       with(hit({1, 5000}),
            [](auto& r) {
              r.hits = 1;
              r.parts = {50};
            }),
       {.base = 4950, .multi_hits = 1, .multi_damage = 50}},
      {"a later part above the cap keeps the count and zeroes the sum",
       with(hit({1, 5000}),
            [](auto& r) {
              // The first part is counted, then 500 001 exceeds the cap and ends the list. The
              // count stays at 1 but the sum falls to 0, so the 600 is not deducted and the base
              // remains 5000.
              r.hits = 3;
              r.parts = {600, 500'001};
            }),
       {.base = 5000, .multi_hits = 1, .multi_damage = 0}},
      {"a part equal to the cap is taken",
       with(hit({1, 5000}),
            [](auto& r) {
              // The part passes the cap test but is far above the damage of 5000, so it is kept
              // without being deducted. The row's total becomes 505 000.
              r.hits = 1;
              r.parts = {500'000};
            }),
       {.base = 5000, .multi_hits = 1, .multi_damage = 500'000}},
      {"the cap is the damage when it is above 500 000",
       with(hit({1, 900'000}),
            [](auto& r) {
              // The cap is the larger of 500 000 and the damage, here 900 000, so a part of 800
              // 000 passes and leaves 100 000.
              r.hits = 1;
              r.parts = {800'000};
            }),
       {.base = 100'000, .multi_hits = 1, .multi_damage = 800'000}},
      {"parts at least the damage are kept but not deducted",
       with(hit({1, 1000}),
            [](auto& r) {
              // The parts add up to 1200, which is not below 1000. Subtracting them would make the
              // base negative, so it stays at 1000 and the row's total is 2200.
              r.hits = 2;
              r.parts = {600, 600};
            }),
       {.base = 1000, .multi_hits = 2, .multi_damage = 1200}},
      {"parts end at a 04 38 pair",
       with(hit({1, 5000}),
            [](auto& r) {
              // The count promises three parts, but the pair that opens another record list ends
              // them after one. Only the 600 is counted and deducted: 5000 - 600 = 4400.
              r.hits = 3;
              r.parts = {600};
              r.tail = {0x04, 0x38, 0x10};
            }),
       {.base = 4400, .multi_hits = 1, .multi_damage = 600}},
      {"parts end at an x 00 pair",
       with(hit({1, 5000}),
            [](auto& r) {
              r.hits = 3;
              r.parts = {600};
              r.tail = {0x05, 0x00, 0x10};
            }),
       {.base = 4400, .multi_hits = 1, .multi_damage = 600}},
      {"a hit count of 26 or more before an x 00 pair is no count",
       with(hit({1, 5000}),
            [](auto& r) {
              r.hits = 30;
              r.tail = {0x02, 0x00};
            }),
       {.base = 5000}},
      {"a hit count of 26 or more is replaced by a small one after it",
       with(hit({1, 5000}),
            [](auto& r) {
              // 30 is too large to be a count, so the 2 behind it takes its place and the
              // following two values are the parts: 1200 comes off 5000.
              r.hits = 30;
              r.parts = {2, 600, 600};
            }),
       {.base = 3800, .multi_hits = 2, .multi_damage = 1200}},
      {"two large hit counts are no count",
       with(hit({1, 5000}),
            [](auto& r) {
              // The value after 30 is 40, again above 25, so there is no count at all and the 600
              // is not read as a part.
              r.hits = 30;
              r.parts = {40, 600};
            }),
       {.base = 5000}},
      {"after two large hit counts reading goes back to the first",
       with(hit({1, 5000}),
            [](auto& r) {
              // The 77 must not turn up as regeneration. With reading back at the 30, the 03 00
              // that introduces the value is not where the parser looks for it, so the expected
              // regen stays 0.
              r.hits = 30;
              r.parts = {40};
              r.extra = 77;
            }),
       {.base = 5000}},
      {"an x 00 pair where the hit count would be gives none",
       with(hit({1, 5000}),
            [](auto& r) {
              // Read as varints, 02 and E8 07 are 2 and 1000, which would look like a count and a
              // part. The pair in front of them has to end the search first.
              r.tail = {0x01, 0x00, 0x02, 0xE8, 0x07};
            }),
       {.base = 5000}},
      {"type 0x36 with nine equal parts becomes one part",
       with(hit({1, 5000}),
            [](auto& r) {
              // Nine parts of 500 make 4500, and 5000 - 4500 is 500 as well, so the base equals
              // one part whichever way it is reached.
              r.type = 0x36;
              r.type_extra = 0;
              r.hits = 9;
              r.parts = std::vector<std::uint32_t>(9, 500);
            }),
       {.base = 500, .multi_hits = 9, .multi_damage = 4500}},
      {"type 0x36 with ten equal parts becomes one part",
       with(hit({1, 5000}),
            [](auto& r) {
              // Here the parts add up to the full 5000, which plain deduction would leave
              // untouched. The base must become one part, 500, and the row's total 5500.
              r.type = 0x36;
              r.type_extra = 0;
              r.hits = 10;
              r.parts = std::vector<std::uint32_t>(10, 500);
            }),
       {.base = 500, .multi_hits = 10, .multi_damage = 5000}},
      {"type 0x36 with S a little above ten parts also becomes one part",
       with(hit({1, 5009}),
            [](auto& r) {
              // Plain deduction would leave 5009 - 5000 = 9. The excess is still small enough for
              // the ten-part rule, so the base is 500; the next case, one higher, is past it.
              r.type = 0x36;
              r.type_extra = 0;
              r.hits = 10;
              r.parts = std::vector<std::uint32_t>(10, 500);
            }),
       {.base = 500, .multi_hits = 10, .multi_damage = 5000}},
      {"type 0x36 whose S is not ten parts keeps its damage",
       with(hit({1, 5010}),
            [](auto& r) {
              // At 5010 the rule no longer applies and the ordinary deduction does: 5010 - 5000 =
              // 10.
              r.type = 0x36;
              r.type_extra = 0;
              r.hits = 10;
              r.parts = std::vector<std::uint32_t>(10, 500);
            }),
       {.base = 10, .multi_hits = 10, .multi_damage = 5000}},
      {"type 0x36 with three equal parts keeps its damage",
       with(hit({1, 5000}),
            [](auto& r) {
              r.type = 0x36;
              r.type_extra = 0;
              r.hits = 3;
              r.parts = {500, 500, 500};
            }),
       {.base = 3500, .multi_hits = 3, .multi_damage = 1500}},
      {"type 0x36 with one part stands for all its hits",
       with(hit({1, 5000}),
            [](auto& r) {
              // Four hits share the one listed part: the count is 4, the sum is 4 x 500 = 2000,
              // and 5000 - 2000 leaves 3000.
              r.type = 0x36;
              r.type_extra = 0;
              r.hits = 4;
              r.parts = {500};
            }),
       {.base = 3000, .multi_hits = 4, .multi_damage = 2000}},
      {"type 0x36 with unequal parts keeps its damage",
       with(hit({1, 5000}),
            [](auto& r) {
              // One part of 510 among eight of 500 is enough to break the equality. The sum is
              // 4510 and plain deduction leaves 490.
              r.type = 0x36;
              r.type_extra = 0;
              r.hits = 9;
              r.parts = {500, 500, 500, 500, 500, 500, 500, 500, 510};
            }),
       {.base = 490, .multi_hits = 9, .multi_damage = 4510}},
      {"type 0x36 skips the varint before the hit count",
       with(hit({1, 5000}),
            [](auto& r) {
              r.type = 0x36;
              r.type_extra = 300;
              r.hits = 2;
              r.parts = {700, 800};
            }),
       {.base = 3500, .multi_hits = 2, .multi_damage = 1500}},
      {"a regeneration value after 03 00",
       with(hit(), [](auto& r) { r.extra = 1234; }),
       {.regen = 1234}},
      {"a regeneration value above 9 999 999 is none",
       with(hit(), [](auto& r) { r.extra = 10'000'000; }),
       {}},
      {"a regeneration value after multi-hit parts",
       with(hit({1, 5000}),
            [](auto& r) {
              // Regeneration is looked for where the parts end, so this case fails if the reader
              // stops short of the last part or runs past it.
              r.hits = 1;
              r.parts = {600};
              r.extra = 77;
            }),
       {.base = 4400, .multi_hits = 1, .multi_damage = 600, .regen = 77}},
  };
  for (const HitCase& c : cases) {
    // Without the reset the hits of earlier cases would pile up in the same row, and the checks
    // for exactly one hit would fail from the second case on.
    store_->reset_combat_data();
    EXPECT_TRUE(parse(damage_frame({c.record}))) << c.name;
    expect_one_hit(c.expected, c.name);
  }
}

// Every case must both return false and leave no target behind, so a record is tested completely
// before anything of it is stored. The type needs bit 0x04 set and bit 0x08 clear: 0x08 fails both
// conditions, 0x0C only the second.
TEST_F(DamageRecordsTest, StopsRecordsThatFailATest) {
  const std::vector<std::pair<std::string, DamageRecord>> cases = {
      {"unknown low target", with(hit(), [](auto& r) { r.target = 42; })},
      {"unknown low actor", with(hit(), [](auto& r) { r.actor = 7; })},
      {"target 0", with(hit(), [](auto& r) { r.target = 0; })},
      {"type without bit 0x04", with(hit(), [](auto& r) { r.type = 0x08; })},
      {"type with bit 0x08", with(hit(), [](auto& r) { r.type = 0x0C; })},
      {"skill 0", with(hit(), [](auto& r) { r.skill = 0; })},
      {"monster skill 5 000 000", with(hit(), [](auto& r) { r.skill = 5'000'000; })},
      {"skill 3 100 000 is a monster skill", with(hit(), [](auto& r) { r.skill = 3'100'000; })},
      {"skill above 299 999 999", with(hit(), [](auto& r) { r.skill = 300'000'000; })},
      {"damage above 99 999 999", hit({1, 100'000'000})},
      {"no value pair", hit({})},
      {"half a value pair", hit({1})},
  };
  for (const auto& [name, record] : cases) {
    store_->reset_combat_data();
    EXPECT_FALSE(parse(damage_frame({record}))) << name;
    EXPECT_TRUE(targets().empty()) << name;
  }
}

// The record has a flags byte and a critical kind so that its optional fields are cut through as
// well. The store is not reset between cuts, so one check after the loop shows that none of them
// stored anything.
TEST_F(DamageRecordsTest, AFrameCutAnywhereTakesNothing) {
  const Bytes whole = damage_frame({with(hit({1, 5000}), [](auto& r) {
    r.type = 0x05;
    r.kind = 3;
    r.flags = 0x02;
  })});
  // The prefixes run from the empty frame up to two bytes short of the whole. Adding 1 to the
  // index instead of subtracting from the size avoids unsigned wrap-around.
  for (std::size_t cut = 0; cut + 1 < whole.size(); ++cut) {
    const Bytes part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
    EXPECT_FALSE(parse(part)) << "cut at " << cut;
  }
  EXPECT_TRUE(targets().empty());
  EXPECT_TRUE(parse(whole));
}

// The same bytes are refused and then taken; only the store's memory of id 50 has changed in
// between, so the decision depends on the store and not on the frame.
TEST_F(DamageRecordsTest, SmallIdsCountOnceRemembered) {
  DamageRecord record = with(hit(), [](auto& r) { r.target = 50; });
  EXPECT_FALSE(parse(damage_frame({record})));
  store_->remember_low_entity_id(50);
  EXPECT_TRUE(parse(damage_frame({record})));
  EXPECT_TRUE(row(50, kActor, kStrike));
}

// The range for D is 1 000 to 200 000, both tried near their edges. The last case has a D inside
// it but a damage over the limit, so the value may be noted only once the record has passed its
// other tests.
TEST_F(DamageRecordsTest, NotesTheActorValueOnlyForTakenRecords) {
  const auto actor_values = [&] {
    return testing::read_state(*store_, [](const store::detail::StoreState& s) {
      const auto it = s.actor_values.find(kActor);
      return it == s.actor_values.end() ? std::unordered_set<std::int32_t>{} : it->second;
    });
  };
  struct Case {
    std::string name;
    DamageRecord record;
    std::unordered_set<std::int32_t> noted;
  };
  const std::vector<Case> cases = {
      {"D of 150 000 is noted", hit({150'000, 1500}), {150'000}},
      {"D of 1 000 is noted", hit({1000, 1500}), {1000}},
      {"D of 999 is not", hit({999, 1500}), {}},
      {"D of 200 001 is not", hit({200'001, 1500}), {}},
      {"0, 1 234 without a third value notes nothing", hit({0, 1234}), {}},
      {"0, D, S notes D", hit({0, 2000, 1500}), {2000}},
      {"D read as the damage is not noted",
       with(hit({40'000, 3}),
            [](auto& r) {
              r.type = 0x06;
              r.kind = 3;
            }),
       {}},
      {"a record that stops later notes nothing", hit({150'000, 100'000'000}), {}},
  };
  for (const Case& c : cases) {
    // The values noted by one case must not be seen by the next, so each gets a fresh store, and
    // the processor is pointed at it as well. The parse result is not checked because the last
    // case is meant to be refused.
    store_ = store::new_data_storage();
    processor_.store = store_;
    parse(damage_frame({c.record}));
    EXPECT_EQ(actor_values(), c.noted) << c.name;
  }
}

// The second record has its own actor and a damage of 700, so it shows both as a row and in the
// target's total: 1500 + 700 = 2200.
TEST_F(DamageRecordsTest, RecordsAfterTheFirstNeedTheSeparator) {
  DamageRecord second = with(hit({1, 700}), [](auto& r) { r.actor = 101; });
  EXPECT_TRUE(parse(damage_frame({hit(), second})));
  EXPECT_TRUE(row(kTarget, kActor, kStrike));
  EXPECT_TRUE(row(kTarget, 101, kStrike));
  EXPECT_EQ(targets().at(kTarget).total_damage, 2200);

  store_->reset_combat_data();
  // The same two records without the 01 00 between them. The second is not found by other means
  // either, since a 04 38 frame is not searched for embedded records.
  const Bytes joined =
      testing::frame(0x0438, testing::concat({damage_record(hit()), damage_record(second)}));
  EXPECT_TRUE(parse(joined));
  EXPECT_TRUE(row(kTarget, kActor, kStrike));
  EXPECT_FALSE(row(kTarget, 101, kStrike));

  store_->reset_combat_data();
  const Bytes broken_second = damage_frame({hit(), with(second, [](auto& r) { r.type = 0x08; })});
  EXPECT_TRUE(parse(broken_second)) << "the first record stays taken";
  EXPECT_EQ(targets().at(kTarget).total_damage, 1500);

  store_->reset_combat_data();
  const Bytes leading_separator =
      testing::frame(0x0438, testing::concat({Bytes{0x01, 0x00}, damage_record(hit())}));
  EXPECT_TRUE(parse(leading_separator));
  EXPECT_TRUE(row(kTarget, kActor, kStrike));
}

// The steps build on each other: the self-record is parsed before and after the actor becomes a
// player, and the heal total must change only the second time.
TEST_F(DamageRecordsTest, SelfRecordsAreHealsOfPlayers) {
  // An absent entity or skill yields an empty total, so a heal that was never counted and one that
  // was ignored compare the same way.
  const auto heal_of = [&](std::int32_t entity, std::uint32_t skill) {
    return testing::read_state(*store_, [&](const store::detail::StoreState& s) {
      const auto it = s.heal_totals.find(entity);
      if (it == s.heal_totals.end()) return store::HealTotal{};
      const auto h = it->second.find({skill, false});
      return h == it->second.end() ? store::HealTotal{} : h->second;
    });
  };
  const DamageRecord self = with(hit({1, 500}), [](auto& r) {
    r.target = kActor;
    r.skill = kBurst;
  });

  EXPECT_TRUE(parse(damage_frame({self}))) << "taken even when the actor is no player";
  EXPECT_EQ(heal_of(kActor, kBurst), store::HealTotal{});

  ASSERT_TRUE(parse(damage_frame({hit()})));  // a player skill makes the actor a player
  ASSERT_TRUE(store_->is_player(kActor));
  // Taken after the ordinary hit, which changes the store itself, so the comparison below covers
  // the self-heal alone.
  const std::uint64_t revision = store_->revision();
  EXPECT_TRUE(parse(damage_frame({self})));
  EXPECT_EQ(heal_of(kActor, kBurst), (store::HealTotal{500, 1}));
  EXPECT_EQ(store_->revision(), revision) << "a self-heal is no damage event";
  EXPECT_FALSE(row(kActor, kActor, kBurst));

  EXPECT_TRUE(parse(damage_frame({with(self, [](auto& r) { r.values = {1, 1}; })})));
  EXPECT_EQ(heal_of(kActor, kBurst), (store::HealTotal{500, 1})) << "a heal of 1 is ignored";
}

// The kind is judged by its low byte and must be 1, 2 or 3: 0x102 passes as 2, while 0 and 4 fall
// just outside. The search for embedded records is off, so strictness alone decides.
TEST_F(DamageRecordsTest, StrictModeTakesOnlyRealHits) {
  struct Case {
    std::string name;
    DamageRecord record;
    bool taken;
  };
  const std::vector<Case> cases = {
      {"known skill, kind 1", hit(), true},
      {"kind 3", with(hit(), [](auto& r) { r.kind = 3; }), true},
      {"kind 0x102 by its low byte", with(hit(), [](auto& r) { r.kind = 0x102; }), true},
      {"kind 0", with(hit(), [](auto& r) { r.kind = 0; }), false},
      {"kind 4", with(hit(), [](auto& r) { r.kind = 4; }), false},
      {"actor is target", with(hit(), [](auto& r) { r.target = kActor; }), false},
      {"no damage", hit({1, 0}), false},
      {"skill without a name", with(hit(), [](auto& r) { r.skill = 12'000'000; }), false},
      {"gem skill needs no name", with(hit(), [](auto& r) { r.skill = 3'060'000; }), true},
  };
  for (const Case& c : cases) {
    store_->reset_combat_data();
    EXPECT_EQ(parse(damage_frame({c.record}), false, true), c.taken) << c.name;
    EXPECT_EQ(targets().size(), c.taken ? 1u : 0u) << c.name;
    // Parsing the same record leniently proves that strict mode was what refused it. This has to
    // follow the target count, because it stores the hit itself; the next case's reset removes it
    // again.
    EXPECT_EQ(parse(damage_frame({c.record}), false, false), true) << c.name << " (lenient)";
  }
}

// The hint applies only if the hinted actor uses the placeholder skill with at least two parts
// that were deducted from the damage. Using it moves the hit to the hinted skill and clears the
// hint; in the other cases the hit keeps its own skill and the hint stays for a later record.
TEST_F(DamageRecordsTest, TheSkillHintNamesThePlaceholderSkill) {
  const DamageRecord placeholder = with(hit({1, 5000}), [](auto& r) {
    r.skill = 99'745'942;
    r.hits = 2;
    r.parts = {600, 600};
  });
  struct Case {
    std::string name;
    std::int32_t hint_entity;
    DamageRecord record;
    std::uint32_t skill;
    std::int32_t base;
    std::int32_t multi_damage;
    bool hint_left;
  };
  const std::vector<Case> cases = {
      {"the hinted actor", kActor, placeholder, kBurst, 3800, 1200, false},
      {"another actor", 101, placeholder, 99'745'942, 3800, 1200, true},
      {"one hit only", kActor,
       with(placeholder,
            [](auto& r) {
              r.hits = 1;
              r.parts = {600};
            }),
       99'745'942, 4400, 600, true},
      {"no parts", kActor,
       with(placeholder,
            [](auto& r) {
              r.hits = 2;
              r.parts = {};
            }),
       99'745'942, 5000, 0, true},
      {"parts not below the damage", kActor,
       with(placeholder,
            [](auto& r) {
              // The parts equal the damage, 1200, so they are not deducted, and that alone keeps
              // the hint from being used although actor, skill and part count fit.
              r.values = {1, 1200};
            }),
       99'745'942, 1200, 1200, true},
      {"another skill", kActor, with(placeholder, [](auto& r) { r.skill = kStrike; }), kStrike,
       3800, 1200, true},
  };
  for (const Case& c : cases) {
    store_->reset_combat_data();
    // The hint is set again for each case, since the first one uses it up.
    processor_.skill_hint_set = 1;
    processor_.hint_entity = c.hint_entity;
    processor_.hint_skill = kBurst;
    ASSERT_TRUE(parse(damage_frame({c.record}))) << c.name;
    const std::optional<SkillRow> r = row(kTarget, kActor, c.skill);
    ASSERT_TRUE(r) << c.name;
    EXPECT_EQ(r->max_damage, c.base) << c.name;
    EXPECT_EQ(r->multi_hit_damage, c.multi_damage) << c.name;
    EXPECT_EQ(processor_.skill_hint_set, c.hint_left ? 1u : 0u) << c.name;
  }
}

// One hit is stamped with the packet time, the next, without one, with the clock. The sequence is
// compared only by its step of 1, since the first number depends on what was numbered before.
TEST_F(DamageRecordsTest, EventsCarryPacketTimeAndSequence) {
  // The snapshot leaves the hit times out; read them from the store itself.
  const auto hit_times = [&] {
    return testing::read_state(*store_, [](const store::detail::StoreState& s) {
      return s.targets.at(kTarget).actors.at(kActor).skills.at({kStrike, false}).hit_timestamps;
    });
  };
  processor_.packet_time = 1'700'000'000'123;
  ASSERT_TRUE(parse(damage_frame({hit()})));
  EXPECT_EQ(hit_times(), (std::vector<std::int64_t>{1'700'000'000'123}));
  const std::int64_t first_seq = targets().at(kTarget).last_event_seq;
  EXPECT_GE(first_seq, 1);

  processor_.packet_time.reset();
  {
    // The replay clock holds for this block only, and the parse must happen inside it to receive
    // the fixed time.
    base::ReplayClockScope clock(1'700'000'000'456);
    ASSERT_TRUE(parse(damage_frame({hit()})));
  }
  EXPECT_EQ(hit_times(), (std::vector<std::int64_t>{1'700'000'000'123, 1'700'000'000'456}));
  EXPECT_EQ(targets().at(kTarget).last_event_seq, first_seq + 1);
}

// --- Records inside frames of other codes ---------------------------------------------

Bytes embedding_frame(const DamageRecord& record, const Bytes& before = {0x11, 0x22},
                      const Bytes& after = {}) {
  // The code is not 04 38, so the record can be reached only by the search inside the frame. The
  // bytes before it shift its position and those after it fall into its signature, which lets
  // tests vary either one.
  return testing::frame(0x0102,
                        testing::concat({before, Bytes{0x04, 0x38}, damage_record(record), after}));
}

// A repeat is recognised by the bytes from the 04 38 on, so different bytes in front of it do not
// make the record new. A damage of 1501 instead of 1500 does, and only then does the hit count
// rise.
TEST_F(DamageRecordsTest, EmbeddedRecordsAreTakenOnce) {
  const Bytes carrier = embedding_frame(hit());
  EXPECT_TRUE(parse(carrier));
  EXPECT_EQ(row(kTarget, kActor, kStrike)->hits, 1);
  EXPECT_FALSE(parse(carrier)) << "seen before";
  EXPECT_FALSE(parse(embedding_frame(hit(), {0x33, 0x44, 0x55}))) << "seen in another frame";
  EXPECT_EQ(row(kTarget, kActor, kStrike)->hits, 1);

  EXPECT_TRUE(parse(embedding_frame(hit({1, 1501}))));
  EXPECT_EQ(row(kTarget, kActor, kStrike)->hits, 2);
  EXPECT_EQ(processor_.seen_signatures.size(), 2u);
}

TEST_F(DamageRecordsTest, EmbeddedScanNeedsStrictRecordsAndItsSwitch) {
  struct Case {
    std::string name;
    Bytes frame;
    bool scan;
    bool taken;
  };
  const std::vector<Case> cases = {
      {"switched off", embedding_frame(hit()), false, false},
      {"unnamed skill", embedding_frame(with(hit(), [](auto& r) { r.skill = 12'000'000; })), true,
       false},
      {"kind 5", embedding_frame(with(hit(), [](auto& r) { r.kind = 5; })), true, false},
      {"frame of 5 bytes", testing::frame(0x0102, {0x04, 0x38}), true, false},
      {"record right after the code",
       testing::frame(0x0102, testing::concat({Bytes{0x04, 0x38}, damage_record(hit())})), true,
       true},
      {"a 04 38 frame is not searched inside",
       testing::frame(0x0438, testing::concat({Bytes{0x09, 0x04, 0x38}, damage_record(hit())})),
       true, false},
  };
  for (const Case& c : cases) {
    store_ = store::new_data_storage();
    // Signatures live in the processor, so a new store alone would not do: a record taken by one
    // case would be refused as already seen in another.
    processor_ = new_stream_processor(store_, skills_, i18n::NpcTable{});
    EXPECT_EQ(parse(c.frame, c.scan), c.taken) << c.name;
    EXPECT_EQ(targets().size(), c.taken ? 1u : 0u) << c.name;
  }
}

TEST_F(DamageRecordsTest, EmbeddedSignatureIsTheFirst64Bytes) {
  const DamageRecord record = hit();
  // Counts from the 04 38, whose two bytes belong to the signature. The assertion below also keeps
  // 70 - record_bytes from wrapping around.
  const std::size_t record_bytes = 2 + damage_record(record).size();
  ASSERT_LT(record_bytes, 64u);
  // Same first 64 bytes from the 04 38 on, different bytes after them.
  Bytes pad_a(70 - record_bytes, 0xAA);
  // Padding brings the stretch from the 04 38 on to 70 bytes. The last one, at index 69, is beyond
  // the signature, so changing it leaves the record a repeat.
  Bytes pad_b = pad_a;
  pad_b.back() = 0xBB;
  EXPECT_TRUE(parse(embedding_frame(record, {0x11}, pad_a)));
  EXPECT_FALSE(parse(embedding_frame(record, {0x11}, pad_b)));
  // A difference inside the first 64 bytes makes another signature.
  Bytes pad_c = pad_a;
  // The first padding byte sits at index record_bytes, which the assertion above has shown to be
  // under 64, so this change does reach the signature.
  pad_c.front() = 0xCC;
  EXPECT_TRUE(parse(embedding_frame(record, {0x11}, pad_c)));
  EXPECT_EQ(row(kTarget, kActor, kStrike)->hits, 2);
}

// With room for two, the memory goes from a, b to b, c when c arrives. Taking a again drops b and
// leaves c, a, and taking b again then drops c. The checks change the memory themselves, so their
// order matters.
TEST_F(DamageRecordsTest, OldestSignatureIsForgottenFirst) {
  processor_.signature_limit = 2;
  const Bytes a = embedding_frame(hit({1, 1001}));
  const Bytes b = embedding_frame(hit({1, 1002}));
  const Bytes c = embedding_frame(hit({1, 1003}));
  EXPECT_TRUE(parse(a));
  EXPECT_TRUE(parse(b));
  EXPECT_TRUE(parse(c));
  EXPECT_EQ(processor_.seen_signatures.size(), 2u);
  EXPECT_FALSE(parse(b)) << "still remembered";
  EXPECT_FALSE(parse(c)) << "still remembered";
  EXPECT_TRUE(parse(a)) << "evicted, so taken again";
  EXPECT_FALSE(parse(c)) << "c is still remembered after a's return";
  EXPECT_TRUE(parse(b)) << "b was the oldest when a came back";
}

// 05 00 is not the separator, so the first list ends there and the second record is found through
// its own 04 38. The 04 38 04 at the end is too short for a record and must add neither a hit nor
// a signature.
TEST_F(DamageRecordsTest, EveryEmbeddedRecordOfAFrameIsTried) {
  const DamageRecord second = with(hit({1, 700}), [](auto& r) { r.actor = 101; });
  const Bytes carrier = testing::frame(
      0x0102,
      testing::concat({Bytes{0x04, 0x38}, damage_record(hit()), Bytes{0x05, 0x00, 0x04, 0x38},
                       damage_record(second), Bytes{0x04, 0x38, 0x04}}));
  EXPECT_TRUE(parse(carrier));
  EXPECT_TRUE(row(kTarget, kActor, kStrike));
  EXPECT_TRUE(row(kTarget, 101, kStrike));
  EXPECT_EQ(processor_.seen_signatures.size(), 2u);
}

// The second record has no 04 38 of its own and is reached only because the list continues over
// the 01 00, as in a plain damage frame. The total of 1500 + 700 shows that both were taken.
TEST_F(DamageRecordsTest, EmbeddedSeparatedRecordsAreTakenTogether) {
  const DamageRecord second = with(hit({1, 700}), [](auto& r) { r.actor = 101; });
  const Bytes carrier =
      testing::frame(0x0102, testing::concat({Bytes{0x00}, Bytes{0x04, 0x38}, damage_record(hit()),
                                              Bytes{0x01, 0x00}, damage_record(second)}));
  EXPECT_TRUE(parse(carrier));
  EXPECT_EQ(targets().at(kTarget).total_damage, 2200);
}

// Each event keeps the bytes of its frame from its record list on: the whole frame for a damage
// frame, "FF 01" and the bytes from the 04 38 on for an embedded record. The frame's bytes come
// from the region being decoded when it lies there, else from a copy of its own.
TEST_F(DamageRecordsTest, EventsKeepTheirFramesFromTheRecordListOn) {
  const DamageRecord second = with(hit({1, 700}), [](auto& r) { r.actor = 101; });
  const Bytes one = damage_frame({hit()});
  const Bytes separated = damage_frame({hit(), second});
  const Bytes two_embedded = testing::frame(
      0x0102, testing::concat({Bytes{0x11, 0x04, 0x38}, damage_record(hit()), Bytes{0x05, 0x00},
                               Bytes{0x04, 0x38}, damage_record(second)}));
  // Where the two record lists of two_embedded start.
  const std::size_t first_list = 4;
  // The first list begins after the length byte, the two code bytes and the 0x11, at index 4. The
  // second follows its 04 38, the record and the 05 00, hence the two added twice; the assertion
  // checks the result.
  const std::size_t second_list = first_list + 2 + damage_record(hit()).size() + 2;
  ASSERT_EQ(two_embedded[second_list], 0x04);
  // Writes the expected text independently of the code under test: two upper-case hex digits per
  // byte, separated by single spaces, from the given index to the end.
  auto text_of = [](const Bytes& bytes, std::size_t from) {
    std::string out;
    for (std::size_t i = from; i < bytes.size(); ++i) {
      static constexpr char kDigits[] = "0123456789ABCDEF";
      if (i != from) out += ' ';
      out += kDigits[bytes[i] >> 4];
      out += kDigits[bytes[i] & 0x0F];
    }
    return out;
  };
  struct Case {
    std::string name;
    Bytes frame;
    std::vector<std::string> texts;
  };
  const std::vector<Case> cases = {
      {"one record", one, {text_of(one, 0)}},
      {"two records, one frame", separated, {text_of(separated, 0), text_of(separated, 0)}},
      {"two embedded records",
       two_embedded,
       {"FF 01 " + text_of(two_embedded, first_list),
        "FF 01 " + text_of(two_embedded, second_list)}},
  };
  for (const Case& c : cases) {
    for (const bool in_region : {true, false}) {
      const std::string name = c.name + (in_region ? ", in the region" : ", a frame of its own");
      store_ = store::new_data_storage();
      processor_ = new_stream_processor(store_, skills_, i18n::NpcTable{});
      // The frame among other bytes, as in a chunk.
      const Bytes chunk = testing::concat({Bytes{0x00, 0x07}, c.frame, Bytes{0x09}});
      // Skips the two leading bytes, so the frame is a view into the chunk and does not start
      // where the chunk does. An offset taken from the wrong start would show up in the text.
      const ByteView frame = ByteView(chunk).subspan(2, c.frame.size());
      // Inside a chunk the events wait in pending_events, where the test can look at them before
      // they go to the store. The clock reading is set by hand so that the state matches a chunk
      // already under way.
      detail::decoder_state(processor_).in_chunk = true;
      detail::decoder_state(processor_).chunk_clock = 5;
      if (in_region) detail::decoder_state(processor_).frame_region = FrameRegion(chunk);
      EXPECT_TRUE(parse_damage_frame(processor_, frame, true, false)) << name;
      ASSERT_EQ(detail::decoder_state(processor_).pending_events.size(), c.texts.size()) << name;
      for (std::size_t i = 0; i < c.texts.size(); ++i) {
        EXPECT_EQ(detail::decoder_state(processor_).pending_events[i].event.frame_hex.text(),
                  c.texts[i])
            << name << ", event " << i;
      }
      if (c.texts.size() == 2) {
        // Both events must share the same frame bytes, even for the embedded records, whose texts
        // start at different places in them.
        EXPECT_EQ(detail::decoder_state(processor_).pending_events[0].event.frame_hex.frame,
                  detail::decoder_state(processor_).pending_events[1].event.frame_hex.frame)
            << name << ": one copy for the frame";
      }
      // Nothing in this test hands the waiting events on, so they are dropped here and the chunk
      // state is closed before the next round replaces the processor.
      detail::decoder_state(processor_).pending_events.clear();
      detail::decoder_state(processor_).in_chunk = false;
    }
  }
}

}  // namespace
}  // namespace korvane::decode
