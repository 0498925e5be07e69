#include "decode/stream_chunk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "decode/record_builders.h"
#include "decode/stream_processor.h"
#include "i18n/lookup.h"
#include "store/data_storage.h"
#include "support/frames.h"
#include "support/log_capture.h"
#include "support/store_state_access.h"
#include "support/stream_bundles.h"

namespace korvane::decode {
namespace {

using store::detail::StoreState;
using testing::Bytes;
using testing::concat;
using testing::DamageRecord;
using testing::hex;
using testing::max_hp_frame;
using testing::stream_bundle;

constexpr std::int32_t kTarget = 5000;
constexpr std::int32_t kActor = 100;
constexpr std::uint32_t kPlaceholder = 99'745'942;
constexpr std::uint32_t kBurst = 12'340'000;

class StreamChunkTest : public ::testing::Test {
 protected:
  StreamChunkTest() {
    i18n::load_skill_names(skills_, R"({"12340000": "Test Burst"})");
    processor_ = new_stream_processor(store_, skills_, i18n::NpcTable{});
  }

  std::size_t process(const Bytes& bytes) { return process_stream_chunk(processor_, bytes); }

  std::optional<std::int32_t> max_hp(std::int32_t entity) const {
    return store_->get_max_hp(entity);
  }

  // The damage of one direct skill row of kActor on kTarget.
  std::optional<std::int32_t> skill_damage(std::uint32_t skill) const {
    const store::TargetMap targets = store_->snapshot_targets();
    auto t = targets.find(kTarget);
    if (t == targets.end()) return std::nullopt;
    auto a = t->second.actors.find(kActor);
    if (a == t->second.actors.end()) return std::nullopt;
    auto r = a->second.skills.find({skill, false});
    if (r == a->second.skills.end()) return std::nullopt;
    return r->second.damage;
  }

  std::shared_ptr<store::DataStorage> store_ = store::new_data_storage();
  i18n::SkillNames skills_;
  StreamProcessor processor_;
};

// A chunk's hits reach the store together, yet a later frame of the same chunk (on the
// stream or in a bundle) that asks the store finds every hit before it already counted.
TEST_F(StreamChunkTest, LaterFramesOfAChunkSeeItsEarlierHits) {
  DamageRecord hit;
  hit.target = kTarget;
  hit.actor = kActor;
  hit.skill = kBurst;
  hit.values = {1, 900};
  // Hitting itself, the actor (a player since its first hit) heals.
  DamageRecord self_hit = hit;
  self_hit.target = kActor;
  self_hit.values = {1, 700};
  // A lone tagged name is set only for an entity in combat (the target, hit), else parked.
  const Bytes tagged_name = testing::frame(
      0x1234, concat({testing::varint(kTarget), hex("F0 A3 04"), testing::text("Abcd")}));
  const Bytes hit_frame = testing::damage_frame({hit});
  const Bytes self_frame = testing::damage_frame({self_hit});
  struct Case {
    const char* name;
    Bytes chunk;
    std::int64_t heal;
    std::optional<std::string> nickname;
    // A named target counts as a player, and the row of a player on a player goes.
    std::optional<std::int32_t> damage;
  };
  const Case cases[] = {
      {"self hit on the stream", concat({hit_frame, self_frame}), 700, std::nullopt, 900},
      {"self hit in one bundle", stream_bundle(concat({hit_frame, self_frame})), 700, std::nullopt,
       900},
      {"self hit after a bundle", concat({stream_bundle(hit_frame), self_frame}), 700, std::nullopt,
       900},
      {"name on the stream", concat({hit_frame, tagged_name}), 0, "Abcd", std::nullopt},
      {"name in one bundle", stream_bundle(concat({hit_frame, tagged_name})), 0, "Abcd",
       std::nullopt},
      {"name after a bundle", concat({stream_bundle(hit_frame), tagged_name}), 0, "Abcd",
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store_ = store::new_data_storage();
    processor_ = new_stream_processor(store_, skills_, i18n::NpcTable{});
    process(c.chunk);
    EXPECT_EQ(skill_damage(kBurst), c.damage);
    EXPECT_EQ(store_->revision(), 1u);
    const auto heals = store_->heal_totals();
    const auto actor_heals = heals.find(kActor);
    EXPECT_EQ(actor_heals == heals.end() ? 0 : actor_heals->second.at({kBurst, false}).sum, c.heal);
    EXPECT_EQ(store_->get_nickname(kTarget), c.nickname);
  }
}

TEST_F(StreamChunkTest, ReturnsTheOffsetOfAnIncompleteFrameAndScansItsBytes) {
  const Bytes complete = max_hp_frame(1285, 500);
  const Bytes incomplete = testing::truncated(
      testing::frame(0x1234, concat({testing::hp_record(1286, 77), testing::zeros(20)})), 25);
  EXPECT_EQ(process(concat({complete, incomplete})), complete.size());
  EXPECT_EQ(max_hp(1285), 500);
  EXPECT_EQ(store_->get_current_hp(1286), 77) << "the scanners see the incomplete tail";
}

TEST_F(StreamChunkTest, ZerosAndJunkAreConsumed) {
  EXPECT_EQ(process(testing::zeros(40)), 40u);
  const Bytes junk_then_frame = concat({hex("00 01 02 03 00"), max_hp_frame(1285, 500)});
  EXPECT_EQ(process(junk_then_frame), junk_then_frame.size());
  EXPECT_EQ(max_hp(1285), 500);
}

TEST_F(StreamChunkTest, AnIncompleteFirstFrameKeepsEveryByte) {
  const Bytes frame = max_hp_frame(1285, 500);
  const Bytes head(frame.begin(), frame.end() - 2);
  const Bytes rest(frame.end() - 2, frame.end());
  PacketAccumulator accumulator;
  EXPECT_FALSE(accumulator_feed(accumulator, head, processor_));
  EXPECT_EQ(accumulator.size(), head.size());
  EXPECT_FALSE(max_hp(1285));
  EXPECT_TRUE(accumulator_feed(accumulator, rest, processor_));
  EXPECT_TRUE(accumulator.empty());
  EXPECT_EQ(max_hp(1285), 500);
}

TEST_F(StreamChunkTest, FeedingKeepsOnlyTheIncompleteTail) {
  const Bytes first = max_hp_frame(1285, 500);
  const Bytes second = max_hp_frame(1286, 600);
  PacketAccumulator accumulator;
  EXPECT_TRUE(
      accumulator_feed(accumulator, concat({first, testing::truncated(second, 2)}), processor_));
  EXPECT_EQ(accumulator.size(), 2u);
  EXPECT_EQ(max_hp(1285), 500);
  EXPECT_TRUE(accumulator_feed(accumulator, {second.begin() + 2, second.end()}, processor_));
  EXPECT_TRUE(accumulator.empty());
  EXPECT_EQ(max_hp(1286), 600);
}

TEST_F(StreamChunkTest, BundlesAreOpenedDownToTheFourthLevel) {
  for (std::size_t levels = 1; levels <= 6; ++levels) {
    store_ = store::new_data_storage();
    processor_.store = store_;
    const Bytes stream = testing::nested_bundle(max_hp_frame(1285, 500), levels);
    EXPECT_EQ(process(stream), stream.size()) << levels;
    EXPECT_EQ(max_hp(1285).has_value(), levels <= 4) << levels << " levels";
  }
}

// A bundle bomb on one segment must not keep the decoder busy for minutes: its stream bundle
// opens, the bundles inside it are charged to the chunk's budget and dropped past it (one
// WARN line), and the frames after it are still read.
TEST_F(StreamChunkTest, ABundleBombStopsAtTheDecodeBudget) {
  const Bytes stream = concat({testing::bundle_bomb(3), max_hp_frame(1286, 600)});
  for (int call = 0; call < 2; ++call) {
    testing::LogCapture logs;
    EXPECT_EQ(process(stream), stream.size());
    const auto lines = logs.lines_of(kStreamProcessorTarget);
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_EQ(lines[0].level, logging::Level::Warn);
    EXPECT_TRUE(lines[0].text.starts_with("Dropped ")) << lines[0].text;
    EXPECT_TRUE(lines[0].text.ends_with(" nested in other bundles, past their decode budget of " +
                                        std::to_string(16 * stream.size()) + " bytes"))
        << lines[0].text;
  }
  EXPECT_EQ(max_hp(1286), 600);
  // The next chunk has a budget of its own.
  const Bytes next = testing::nested_bundle(max_hp_frame(1285, 500), 2);
  EXPECT_EQ(process(next), next.size());
  EXPECT_EQ(max_hp(1285), 500);
}

// The decode budget bounds what nesting multiplies, never a bundle of the stream itself:
// whatever plain frames come before it, whatever it declares, however many share the payload,
// a stream bundle opens and its records reach the store, and nothing is logged as dropped.
TEST(StreamChunkBundles, EveryStreamBundleOpens) {
  for (const testing::StreamBundleCase& c : testing::stream_bundle_cases(2000)) {
    auto store = store::new_data_storage();
    StreamProcessor processor = new_stream_processor(store, i18n::SkillNames{}, i18n::NpcTable{});
    testing::LogCapture logs;
    EXPECT_EQ(process_stream_chunk(processor, c.payload), c.payload.size()) << c.name;
    for (const auto& [entity, hp] : c.max_hp) {
      EXPECT_EQ(store->get_max_hp(static_cast<std::int32_t>(entity)), hp)
          << c.name << " " << entity;
    }
    EXPECT_TRUE(logs.lines_of(kStreamProcessorTarget).empty()) << c.name;
    // Fed through a connection's buffer in segments as live capture does, the same.
    auto fed = store::new_data_storage();
    StreamProcessor live = new_stream_processor(fed, i18n::SkillNames{}, i18n::NpcTable{});
    PacketAccumulator accumulator;
    for (std::size_t from = 0; from < c.payload.size(); from += 1400) {
      const std::size_t count = std::min<std::size_t>(1400, c.payload.size() - from);
      accumulator_feed(accumulator, std::span(c.payload).subspan(from, count), live);
    }
    for (const auto& [entity, hp] : c.max_hp) {
      EXPECT_EQ(fed->get_max_hp(static_cast<std::int32_t>(entity)), hp) << c.name << " " << entity;
    }
  }
}

TEST_F(StreamChunkTest, AFrameAfterANestedBundleIsStillRead) {
  // The nested bundle decodes to more bytes than its parent holds; each level keeps its own
  // buffer, so the parent's remaining frames survive it.
  const Bytes big_inner =
      concat({max_hp_frame(1285, 500), testing::frame(0x1234, testing::zeros(3000))});
  const Bytes stream =
      stream_bundle(concat({testing::inner_bundle(big_inner), max_hp_frame(1286, 600)}));
  process(stream);
  EXPECT_EQ(max_hp(1285), 500);
  EXPECT_EQ(max_hp(1286), 600);
}

TEST_F(StreamChunkTest, BundleContentsGoThroughTheScanners) {
  process(stream_bundle(testing::frame(0x1234, testing::hp_record(1286, 77))));
  EXPECT_EQ(store_->get_current_hp(1286), 77);
}

DamageRecord placeholder_hit() {
  DamageRecord record;
  record.target = kTarget;
  record.actor = kActor;
  record.skill = kPlaceholder;
  record.values = {1, 5000};
  record.hits = 2;
  record.parts = {600, 600};
  return record;
}

// 08 3D 38 00 00, later 38, the entity, one byte, the skill code.
Bytes hint_frame(std::uint32_t entity, std::uint32_t skill) {
  return testing::frame(0x1234, concat({hex("08 3D 38 00 00 AA 38"), testing::varint(entity),
                                        hex("00"), testing::le32(skill)}));
}

TEST_F(StreamChunkTest, TheSkillHintHoldsInsideOneBundle) {
  const Bytes hint = hint_frame(kActor, kBurst);
  const Bytes hit = testing::damage_frame({placeholder_hit()});
  const struct {
    const char* name;
    Bytes stream;
    std::uint32_t skill;
  } cases[] = {
      {"hint and hit in one bundle", stream_bundle(concat({hint, hit})), kBurst},
      {"the same frames on the stream", concat({hint, hit}), kPlaceholder},
      {"hit on the stream after the bundle", concat({stream_bundle(hint), hit}), kPlaceholder},
      {"hit in the next bundle", concat({stream_bundle(hint), stream_bundle(hit)}), kPlaceholder},
      {"hint for another entity", stream_bundle(concat({hint_frame(101, kBurst), hit})),
       kPlaceholder},
      {"hint naming an unknown skill", stream_bundle(concat({hint_frame(kActor, 55'550'000), hit})),
       kPlaceholder},
      {"hint whose 32-bit value is unknown but whose 24-bit one is known",
       stream_bundle(concat(
           {testing::frame(0x1234, concat({hex("08 3B 38 00 00 AA 38"), testing::varint(kActor),
                                           hex("00"), testing::le32(kBurst | 0x0100'0000)})),
            hit})),
       kBurst},
      {"hint with only the 24-bit form",
       stream_bundle(
           concat({testing::frame(
                       0x1234, concat({hex("08 3B 38 00 00 AA 38"), testing::varint(kActor),
                                       hex("00"), testing::truncated(testing::le32(kBurst), 3)})),
                   hit})),
       kBurst},
  };
  for (const auto& c : cases) {
    store_ = store::new_data_storage();
    processor_ = new_stream_processor(store_, skills_, i18n::NpcTable{});
    process(c.stream);
    EXPECT_TRUE(skill_damage(c.skill).has_value()) << c.name;
    EXPECT_EQ(processor_.skill_hint_set, 0u) << c.name;
  }
  // A hint left over from elsewhere is cleared when a bundle starts.
  store_ = store::new_data_storage();
  processor_ = new_stream_processor(store_, skills_, i18n::NpcTable{});
  processor_.skill_hint_set = 1;
  processor_.hint_entity = kActor;
  processor_.hint_skill = kBurst;
  process(stream_bundle(hit));
  EXPECT_TRUE(skill_damage(kPlaceholder).has_value());
}

// A bundle is looked at whole before its frames are: names and skill hints are still found
// in a frame among many without any, after a nested bundle without any (the look of the
// level around it holds again), and in a nested bundle inside a level without any.
TEST_F(StreamChunkTest, NamesAndHintsAmongBundleFramesWithoutAnyAreFound) {
  const DamageRecord hit = testing::plain_hit(kActor, kTarget, kBurst, 900);
  Bytes hits;
  for (int k = 0; k < 6; ++k) hits = concat({hits, testing::damage_frame({hit})});
  const Bytes inner_hits = testing::inner_bundle(hits);
  // Entity 1285, then a name by each of the three passes.
  const Bytes names[] = {
      testing::frame(0x1234, concat({hex("36 85 0A 00 07 05"), testing::text("Alice")})),
      testing::frame(0x1234, concat({hex("85 0A F0 A3 05"), testing::text("Alice")})),
      testing::frame(0x1234, concat({hex("85 0A E0 07 05"), testing::text("Alice")})),
  };
  for (std::size_t pass = 0; pass < std::size(names); ++pass) {
    const Bytes& name = names[pass];
    const struct {
      const char* where;
      Bytes stream;
    } cases[] = {
        {"among hits", stream_bundle(concat({hits, name, hits}))},
        {"after a nested bundle of hits", stream_bundle(concat({inner_hits, name}))},
        {"in a nested bundle", stream_bundle(concat({hits, testing::inner_bundle(name), hits}))},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.where) + ", pass " + std::to_string(pass + 1));
      store_ = store::new_data_storage();
      processor_ = new_stream_processor(store_, skills_, i18n::NpcTable{});
      // In combat, so that a lone tagged name is set rather than parked.
      process(testing::damage_frame({testing::plain_hit(1285, kTarget, kBurst, 10)}));
      process(c.stream);
      EXPECT_EQ(store_->get_nickname(1285), "Alice");
      EXPECT_TRUE(detail::decoder_state(processor_).level_may_name);
    }
  }
  const Bytes hint = hint_frame(kActor, kBurst);
  const Bytes placeholder = testing::damage_frame({placeholder_hit()});
  const struct {
    const char* where;
    Bytes stream;
  } hints[] = {
      {"hint among hits", stream_bundle(concat({hits, hint, hits, placeholder}))},
      {"hint after a nested bundle of hits",
       stream_bundle(concat({inner_hits, hint, placeholder}))},
      {"hint in a nested bundle",
       stream_bundle(concat({hits, testing::inner_bundle(concat({hint, placeholder}))}))},
  };
  for (const auto& c : hints) {
    SCOPED_TRACE(c.where);
    store_ = store::new_data_storage();
    processor_ = new_stream_processor(store_, skills_, i18n::NpcTable{});
    process(c.stream);
    EXPECT_EQ(skill_damage(kPlaceholder), std::nullopt);
    EXPECT_TRUE(skill_damage(kBurst).has_value());
  }
}

TEST_F(StreamChunkTest, BlocksInsidePlainFramesReachOnlyThePlayerAndPartyScanners) {
  testing::PlayerRecord bob;
  bob.code = 0x44;
  bob.entity = 1285;
  bob.name = "Bob";
  testing::PlayerRecord carl = bob;
  carl.entity = 1286;
  carl.name = "Carl";
  const Bytes block_of_bob = stream_bundle(
      concat({testing::frame_of(testing::player_record(bob)), max_hp_frame(1290, 500)}));
  // Random bytes do not compress: the block's length needs two or three bytes.
  const Bytes two_byte_block =
      stream_bundle(concat({testing::frame_of(testing::player_record(carl)),
                            testing::frame(0x1234, testing::random_bytes(200, 7))}));
  const Bytes three_byte_block =
      stream_bundle(concat({testing::frame_of(testing::player_record(carl)),
                            testing::frame(0x1234, testing::random_bytes(16'400, 7))}));
  ASSERT_EQ(two_byte_block[1] & 0x80, 0);
  ASSERT_NE(two_byte_block[0] & 0x80, 0);
  ASSERT_NE(three_byte_block[1] & 0x80, 0);
  const struct {
    const char* name;
    Bytes frame;
    std::vector<std::int32_t> named;
  } cases[] = {
      {"one-byte length",
       testing::frame(0x1234, concat({hex("01 02"), block_of_bob, hex("03 04")})),
       {1285}},
      {"two-byte length",
       testing::frame(0x1234, concat({hex("01"), two_byte_block, hex("03")})),
       {1286}},
      {"three-byte length", testing::frame(0x1234, concat({three_byte_block, hex("03")})), {1286}},
      {"two blocks in one frame",
       testing::frame(0x1234, concat({hex("01"), block_of_bob, two_byte_block, hex("03")})),
       {1285, 1286}},
  };
  for (const auto& c : cases) {
    store_ = store::new_data_storage();
    processor_.store = store_;
    EXPECT_EQ(process(c.frame), c.frame.size()) << c.name;
    for (std::int32_t id : c.named) EXPECT_TRUE(store_->get_nickname(id)) << c.name << " " << id;
    EXPECT_FALSE(max_hp(1290)) << c.name << ": no frame handler sees the block";
  }
}

TEST_F(StreamChunkTest, ASixByteChunkIsScannedForSpawns) {
  EXPECT_EQ(process(hex("40 36 84 07 00 00")), 0u);
  EXPECT_TRUE(testing::read_state(
      *store_, [](const StoreState& s) { return s.summon_spawn_ids.contains(900); }));
}

}  // namespace
}  // namespace korvane::decode
