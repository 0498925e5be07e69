#include "decode/frame_handlers.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/replay_clock.h"
#include "decode/record_builders.h"
#include "decode/stream_processor.h"
#include "i18n/lookup.h"
#include "store/data_storage.h"
#include "support/frames.h"
#include "support/log_capture.h"
#include "support/store_state_access.h"

namespace korvane::decode {
namespace {

using logging::Level;
using store::HealTotal;
using store::detail::StoreState;
using testing::Bytes;
using testing::concat;
using testing::DamageRecord;
using testing::hex;
using testing::LogCapture;
using testing::text;

constexpr std::int32_t kTarget = 5000;
constexpr std::int32_t kActor = 1285;
constexpr std::uint32_t kStrike = 11'020'000;
constexpr std::uint32_t kDotSkill = 12'345;

class FrameHandlersTest : public ::testing::Test {
 protected:
  FrameHandlersTest() {
    i18n::load_skill_names(skills_, R"({"11020000": "Test Strike"})");
    processor_ = new_stream_processor(store_, skills_, npcs_);
  }

  void handle(const Bytes& frame) { handle_game_frame(processor_, frame); }

  std::optional<HealTotal> heal(std::int32_t entity, std::uint32_t skill, bool regen) const {
    return testing::read_state(*store_, [&](const StoreState& s) -> std::optional<HealTotal> {
      auto by_entity = s.heal_totals.find(entity);
      if (by_entity == s.heal_totals.end()) return std::nullopt;
      auto it = by_entity->second.find({skill, regen});
      if (it == by_entity->second.end()) return std::nullopt;
      return it->second;
    });
  }

  // The damage and hit count of one skill row, absent when there is none.
  std::optional<std::pair<std::int32_t, std::int32_t>> skill_row(std::int32_t target,
                                                                 std::int32_t actor,
                                                                 std::uint32_t skill,
                                                                 bool dot) const {
    const store::TargetMap targets = store_->snapshot_targets();
    auto t = targets.find(target);
    if (t == targets.end()) return std::nullopt;
    auto a = t->second.actors.find(actor);
    if (a == t->second.actors.end()) return std::nullopt;
    auto r = a->second.skills.find({skill, dot});
    if (r == a->second.skills.end()) return std::nullopt;
    return std::pair{r->second.damage, r->second.hits};
  }

  void make_player(std::int32_t id) {
    testing::write_state(*store_, [&](StoreState& s) { s.players.insert(id); });
  }

  std::shared_ptr<store::DataStorage> store_ = store::new_data_storage();
  i18n::SkillNames skills_;
  i18n::NpcTable npcs_;
  StreamProcessor processor_;
};

DamageRecord strike() {
  DamageRecord record;
  record.target = kTarget;
  record.actor = 100;
  record.skill = kStrike;
  record.values = {1, 1500};
  return record;
}

struct OverTimeCase {
  const char* name;
  Bytes frame;
  std::optional<HealTotal> heal;  // of kActor under kDotSkill
  bool heal_regen = false;
  std::optional<std::pair<std::int32_t, std::int32_t>> dot = std::nullopt;  // damage, hits
  std::optional<std::pair<Level, std::string>> log = std::nullopt;
};

TEST_F(FrameHandlersTest, OverTimeRecordsBecomeHealsOrDotEvents) {
  using testing::over_time_frame;
  const std::uint32_t field = kDotSkill * 100;
  const std::vector<OverTimeCase> cases = {
      {"kind 11 is a heal with regeneration", over_time_frame(kTarget, 11, kActor, field, 800),
       HealTotal{800, 1}, true},
      {"kind 9 is a heal without it", over_time_frame(kTarget, 9, kActor, field, 800),
       HealTotal{800, 1}},
      {"kind 1 is a heal", over_time_frame(kTarget, 1, kActor, field, 800), HealTotal{800, 1}},
      {"a heal of oneself is credited", over_time_frame(kActor, 1, kActor, field, 800),
       HealTotal{800, 1}},
      {"the skill field's last two digits are dropped",
       over_time_frame(kTarget, 1, kActor, field + 99, 800), HealTotal{800, 1}},
      {"kind 3 is no over-time record", over_time_frame(kTarget, 3, kActor, field, 800),
       std::nullopt},
      {"kind 2 with a DOT skill is a DOT event", over_time_frame(kTarget, 2, kActor, field, 800),
       std::nullopt, false, std::pair{800, 1}},
      {"kind 10 with a DOT skill is a DOT event", over_time_frame(kTarget, 10, kActor, field, 700),
       std::nullopt, false, std::pair{700, 1}},
      {"kind 2 with another skill is only traced",
       over_time_frame(kTarget, 2, kActor, 54'321 * 100, 800), std::nullopt, false, std::nullopt,
       std::pair{Level::Trace, "DOT: skill 54321 not in dot_ids (set size=1)"}},
      {"kind 10 on oneself", over_time_frame(kActor, 10, kActor, field, 800), std::nullopt, false,
       std::nullopt, std::pair{Level::Debug, "DOT: bad actor or self-damage"}},
      {"missing actor", testing::frame(0x0538, concat({testing::varint(kTarget), Bytes{2}})),
       std::nullopt, false, std::nullopt, std::pair{Level::Debug, "DOT: bad actor or self-damage"}},
      {"skill 0", over_time_frame(kTarget, 1, kActor, 99, 800), std::nullopt},
      {"negative skill field", over_time_frame(kTarget, 1, kActor, 0xFFFF'FF9C, 800), std::nullopt},
      {"amount 99 999 999 is the largest", over_time_frame(kTarget, 1, kActor, field, 99'999'999),
       HealTotal{99'999'999, 1}},
      {"amount 100 000 000", over_time_frame(kTarget, 1, kActor, field, 100'000'000), std::nullopt},
      {"amount 0", over_time_frame(kTarget, 1, kActor, field, 0), std::nullopt},
      {"skill field cut short",
       testing::truncated(over_time_frame(kTarget, 1, kActor, field, 800), 9), std::nullopt},
  };
  processor_.dot_skill_ids = {kDotSkill};
  for (const OverTimeCase& c : cases) {
    SCOPED_TRACE(c.name);
    store_ = store::new_data_storage();
    processor_.store = store_;
    LogCapture logs;
    handle(c.frame);
    EXPECT_EQ(heal(kActor, kDotSkill, c.heal_regen), c.heal);
    EXPECT_EQ(skill_row(kTarget, kActor, kDotSkill, true), c.dot);
    if (c.log) {
      EXPECT_TRUE(logs.contains(c.log->first, c.log->second)) << c.log->second;
    }
  }
}

TEST_F(FrameHandlersTest, DotEventsCarryThePacketTime) {
  processor_.dot_skill_ids = {kDotSkill};
  processor_.packet_time = 1'700'000'000'000;
  handle(testing::over_time_frame(kTarget, 2, kActor, kDotSkill * 100, 800));
  const store::TargetMap targets = store_->snapshot_targets();
  ASSERT_TRUE(targets.contains(kTarget));
  EXPECT_EQ(targets.at(kTarget).first_hit_ms, 1'700'000'000'000);
}

struct GateCase {
  const char* name;
  Bytes tail;  // after the over-time fields
  std::function<void(store::DataStorage&)> setup;
  bool heal_added;
};

TEST_F(FrameHandlersTest, EarlierHandlersKeepTheFrameFromTheOverTimeDecoder) {
  const std::vector<GateCase> cases = {
      {"nothing else in the frame", {}, [](store::DataStorage&) {}, true},
      {"an embedded damage record", concat({hex("04 38"), testing::damage_record(strike())}),
       [](store::DataStorage&) {}, false},
      {"a name the name scan applied", concat({hex("85 0A E2 07 03"), text("Abc")}),
       [](store::DataStorage& s) {
         testing::write_state(s, [](StoreState& st) { st.players.insert(kActor); });
       },
       false},
      {"a name the name scan only parked", concat({hex("85 0A F0 A3 04"), text("Abcd")}),
       [](store::DataStorage&) {}, true},
  };
  for (const GateCase& c : cases) {
    SCOPED_TRACE(c.name);
    store_ = store::new_data_storage();
    processor_.store = store_;
    c.setup(*store_);
    handle(testing::over_time_frame(kTarget, 9, kActor, kDotSkill * 100, 800, c.tail));
    EXPECT_EQ(heal(kActor, kDotSkill, false).has_value(), c.heal_added);
  }
  // The embedded record was taken (a new processor: this one remembers having taken it).
  store_ = store::new_data_storage();
  processor_ = new_stream_processor(store_, skills_, npcs_);
  handle(testing::over_time_frame(kTarget, 9, kActor, kDotSkill * 100, 800,
                                  concat({hex("04 38"), testing::damage_record(strike())})));
  EXPECT_EQ(skill_row(kTarget, 100, kStrike, false), (std::pair{1500, 1}));
}

struct OwnershipCase {
  const char* name;
  Bytes frame;
  std::optional<std::int32_t> owner_of_1234;
  std::int32_t named;  // the entity the record's name would go to
  std::optional<std::string> expected_name;
};

TEST_F(FrameHandlersTest, OwnershipRecordsLinkConfirmedSummonsAndNameTheOwner) {
  using testing::ownership_frame;
  const std::vector<OwnershipCase> cases = {
      {"owner differs from the confirmed summon", ownership_frame(1234, 5678, "Alice"), 5678, 5678,
       "Alice"},
      {"summon equal to owner is ignored entirely", ownership_frame(5678, 5678, "Alice"), 42, 5678,
       std::nullopt},
      {"summon below 100", ownership_frame(99, 5678, "Alice"), 42, 5678, std::nullopt},
      {"owner below 100", ownership_frame(1234, 99, "Alice"), 42, 99, std::nullopt},
      {"name too long for the record", ownership_frame(1234, 5678, std::string(37, 'a')), 5678,
       5678, std::nullopt},
      {"frame cut inside the unread bytes", testing::frame(0x048D, hex("D2 09 01 02 03")), 42, 5678,
       std::nullopt},
  };
  for (const OwnershipCase& c : cases) {
    SCOPED_TRACE(c.name);
    store_ = store::new_data_storage();
    processor_.store = store_;
    store_->confirm_summon(1234, 42);
    make_player(5678);
    make_player(99);
    handle(c.frame);
    EXPECT_EQ(testing::read_state(*store_,
                                  [](const StoreState& s) -> std::optional<std::int32_t> {
                                    auto it = s.summon_owners.find(1234);
                                    if (it == s.summon_owners.end()) return std::nullopt;
                                    return it->second;
                                  }),
              c.owner_of_1234);
    EXPECT_EQ(store_->get_nickname(c.named), c.expected_name);
  }
  // Without a confirmed summon nothing is linked, but the owner is still named.
  store_ = store::new_data_storage();
  processor_.store = store_;
  make_player(5678);
  handle(ownership_frame(1234, 5678, "Alice"));
  EXPECT_FALSE(store_->is_summon(1234));
  EXPECT_EQ(store_->get_nickname(5678), "Alice");
}

TEST_F(FrameHandlersTest, MaximumHpRecordsHaveBounds) {
  using testing::max_hp_frame;
  const struct {
    std::uint32_t entity;
    std::uint32_t hp;
    bool stored;
  } cases[] = {
      {1285, 50'000'000, true}, {1285, 50'000'001, false}, {1285, 1, true},
      {1285, 0, false},         {99, 500, false},          {100, 500, true},
      {9'999'999, 500, true},   {10'000'000, 500, false},
  };
  for (const auto& c : cases) {
    store_ = store::new_data_storage();
    processor_.store = store_;
    handle(max_hp_frame(c.entity, c.hp));
    const auto entity = static_cast<std::int32_t>(c.entity);
    EXPECT_EQ(store_->get_max_hp(entity).has_value(), c.stored) << c.entity << " " << c.hp;
  }
}

TEST_F(FrameHandlersTest, EntityListHoldsAtMostTenThousandIds) {
  testing::write_state(*store_, [](StoreState& s) {
    for (std::int32_t id = 0; id < 9'999; ++id) s.loot_eligible_entities.insert(200'000 + id);
  });
  handle(testing::frame(0x0638, concat({testing::varint(1285), Bytes{0}})));
  handle(testing::frame(0x0638, concat({testing::varint(1286), Bytes{0}})));
  testing::read_state(*store_, [](const StoreState& s) {
    EXPECT_EQ(s.loot_eligible_entities.size(), 10'000u);
    EXPECT_TRUE(s.loot_eligible_entities.contains(1285));
    EXPECT_FALSE(s.loot_eligible_entities.contains(1286));
  });
}

TEST_F(FrameHandlersTest, EntityListRecordsNeedTwoBodyBytesAndAnIdInRange) {
  const struct {
    const char* name;
    Bytes frame;
    bool added;
  } cases[] = {
      {"one-byte body", testing::frame(0x0638, {0x64}), false},
      {"two-byte body", testing::frame(0x0638, {0x64, 0x00}), true},
      {"id 99", testing::frame(0x0638, {0x63, 0x00}), false},
  };
  for (const auto& c : cases) {
    store_ = store::new_data_storage();
    processor_.store = store_;
    handle(c.frame);
    EXPECT_EQ(testing::read_state(
                  *store_, [](const StoreState& s) { return !s.loot_eligible_entities.empty(); }),
              c.added)
        << c.name;
  }
}

TEST_F(FrameHandlersTest, DeathRecordsMarkEntitiesKilledInCombat) {
  using testing::death_frame;
  LogCapture logs;
  handle(death_frame(0x4236, 1285, 3));
  handle(death_frame(0x4236, 1286, 2));
  handle(death_frame(0x4136, 1287, 3));
  EXPECT_TRUE(store_->was_killed(1285));
  EXPECT_FALSE(store_->was_killed(1286));
  EXPECT_TRUE(store_->was_killed(1287));
  EXPECT_TRUE(logs.contains(Level::Trace, "Death event: entity 1285 killed in combat"));
  // 41 36 is also a summon spawn.
  EXPECT_TRUE(testing::read_state(
      *store_, [](const StoreState& s) { return s.summon_spawn_ids.contains(1287); }));
}

TEST_F(FrameHandlersTest, ZoneChangeRecordsClearTheSegment) {
  const auto hit_at = [&](std::int64_t t) {
    base::ReplayClockScope clock(t);
    store::DamageEvent event;
    event.actor_id = 100;
    event.target_id = kTarget;
    event.damage = 10;
    event.skill_code = kStrike;
    event.time_ms = t;
    store_->ingest_damage_event(std::move(event));
  };
  hit_at(1'000'000);
  {
    base::ReplayClockScope clock(1'002'000);
    handle(testing::frame(0x2336, {0x01}));
  }
  EXPECT_EQ(store_->snapshot_targets().size(), 1u) << "23 36 01 is no zone change";
  {
    base::ReplayClockScope clock(1'002'000);
    handle(testing::frame(0x2336, {0x00}));
  }
  EXPECT_TRUE(store_->snapshot_targets().empty());
}

TEST_F(FrameHandlersTest, PlayerSpawnFramesNameTheirEntity) {
  handle(testing::frame_of(testing::player_spawn(1285, "Bob")));
  EXPECT_EQ(store_->get_nickname(1285), "Bob");
}

}  // namespace
}  // namespace korvane::decode
