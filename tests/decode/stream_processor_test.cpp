/*
 * Checks the pieces a stream processor works with one at a time, without feeding it a stream. The
 * buffer tests pin down sharing: a region tells by position whether bytes belong to it, and bytes
 * someone still holds must not change when a level decodes again. Event numbers come from a
 * counter that outlives a single test, so the tests compare numbers with each other and not with
 * fixed values. The signature tests cover eviction order and the independence of copies.
 */
#include "decode/stream_processor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>
#include <vector>

#include "base/replay_clock.h"
#include "decode/damage_sequence.h"
#include "decode/damage_signatures.h"
#include "support/frames.h"

namespace korvane::decode {

using wire::ByteView;

namespace {

using testing::Bytes;

TEST(StreamProcessorTest, StartsEmptyWithTheGivenHandles) {
  auto store = store::new_data_storage();
  i18n::SkillNames skills;
  i18n::load_skill_names(skills, R"({"11020000": "Test Strike"})");
  const StreamProcessor processor = new_stream_processor(store, skills, i18n::NpcTable{});
  EXPECT_FALSE(processor.packet_time);
  EXPECT_EQ(processor.seen_signatures.size(), 0u);
  EXPECT_EQ(processor.signature_limit, 16384u);
  // The same store object, not an equal one: events written through the processor must be visible
  // to the caller.
  EXPECT_EQ(processor.store, store);
  EXPECT_EQ(processor.skill_names.table(), skills.table()) << "shares the caller's table";
  EXPECT_TRUE(processor.dot_skill_ids.empty());
  EXPECT_EQ(processor.skill_hint_set, 0u);
}

TEST(FrameRegionTest, HoldsOnlyFramesInsideItAndKeepsOneCopy) {
  const Bytes chunk = testing::hex("05 04 38 AA BB 03 01 02");
  const ByteView bytes(chunk);
  FrameRegion region(bytes.subspan(1, 6));
  struct Case {
    std::size_t start;
    std::size_t size;
    bool held;
  };
  // The region covers offsets 1 to 6, so its end is 7. An empty frame at 7 still counts as inside,
  // while {6, 2} would end at 8 and {8, 0} starts past the end.
  const Case cases[] = {
      {1, 6, true},  {1, 0, true},  {3, 4, true},  {7, 0, true},
      {0, 2, false}, {6, 2, false}, {8, 0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(region.holds(bytes.subspan(c.start, c.size)), c.held) << c.start << "+" << c.size;
  }
  // Counted from the region's start, not the chunk's: 3 - 1 = 2.
  EXPECT_EQ(region.offset_of(bytes.subspan(3, 2)), 2u);
  const Bytes outside = testing::hex("04 38 AA");
  EXPECT_FALSE(region.holds(outside)) << "equal bytes elsewhere";
  EXPECT_FALSE(FrameRegion().holds(bytes.subspan(1, 0))) << "an empty region holds nothing";

  const auto& kept = region.kept();
  EXPECT_EQ(*kept, testing::hex("04 38 AA BB 03 01"));
  EXPECT_EQ(region.kept().get(), kept.get()) << "copied once";
}

// Bytes that lie in a shared buffer are kept as they are, offsets counted from its start.
TEST(FrameRegionTest, KeepsASharedBufferInPlaceOfACopy) {
  const auto owner =
      std::make_shared<const std::vector<std::uint8_t>>(testing::hex("FF 05 04 38 AA BB 03 01 02"));
  const ByteView bytes(*owner);
  FrameRegion region(bytes.subspan(2, 5), owner);
  EXPECT_TRUE(region.holds(bytes.subspan(3, 4)));
  EXPECT_FALSE(region.holds(bytes.subspan(1, 2)));
  // With an owner the offset counts from the owner's first byte, so this is 3 and not 3 - 2 = 1.
  // It has to match the buffer that kept() returns.
  EXPECT_EQ(region.offset_of(bytes.subspan(3, 2)), 3u);
  EXPECT_EQ(region.kept().get(), owner.get());
}

// A level's decode buffer is reused while nothing else holds it; one that a frame text still
// keeps stays as it is, and the level decodes into a new one.
TEST(BundleScratchTest, ABufferStillKeptIsNeverWrittenAgain) {
  BundleScratch scratch;
  std::vector<std::uint8_t>& first = scratch.buffer(1);
  first.assign({1, 2, 3});
  EXPECT_EQ(&scratch.buffer(1), &first) << "nothing holds it: reused";
  EXPECT_NE(&scratch.buffer(2), &first) << "each level has its own";

  const std::shared_ptr<const std::vector<std::uint8_t>> kept = scratch.kept_buffer(1);
  // Also shows that asking for level 2 did not move level 1's buffer.
  ASSERT_EQ(kept.get(), &first);
  std::vector<std::uint8_t>& second = scratch.buffer(1);
  EXPECT_NE(&second, kept.get());
  second.assign({9, 9});
  EXPECT_EQ(*kept, (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_EQ(scratch.kept_buffer(1).get(), &second);
}

TEST(DamageSequenceTest, EveryEventTakesTheNextNumber) {
  const store::DamageEvent first = new_damage_event();
  const store::DamageEvent second = new_damage_event();
  EXPECT_GE(first.sequence, 1u);
  // Holds only while no other thread takes a number between the two calls.
  EXPECT_EQ(second.sequence, first.sequence + 1);
  EXPECT_TRUE(second.hit_flags.empty());
  EXPECT_TRUE(second.frame_hex.empty());
  EXPECT_EQ(second.damage, 0);
  EXPECT_FALSE(second.is_dot);
}

TEST(DamageSequenceTest, NumbersStayUniqueAcrossThreads) {
  constexpr int kThreads = 4;
  constexpr int kEach = 2000;
  std::vector<std::vector<std::uint64_t>> taken(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The index is captured by value because the loop goes on changing it. Each thread appends to
    // its own list, and the outer vector already has its full size, so no lock is needed.
    threads.emplace_back([&taken, t] {
      for (int i = 0; i < kEach; ++i) taken[t].push_back(new_damage_event().sequence);
    });
  }
  for (auto& thread : threads) thread.join();
  std::set<std::uint64_t> all;
  for (const auto& list : taken) all.insert(list.begin(), list.end());
  EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads * kEach));
  // 8000 distinct numbers must span exactly 8000 values, so a gap would make the span larger than
  // the count.
  EXPECT_EQ(*all.rbegin() - *all.begin() + 1, all.size()) << "no number skipped";
}

TEST(DamageSequenceTest, TimeComesFromTheReplayClockWhenSet) {
  {
    base::ReplayClockScope clock(42'000);
    EXPECT_EQ(new_damage_event().time_ms, 42'000);
  }
  // The scope has ended, so the replay time of 42'000 must no longer apply. The bound is in
  // milliseconds since the Unix epoch and falls in 2020.
  EXPECT_GT(new_damage_event().time_ms, 1'600'000'000'000) << "the system clock";
}

TEST(SeenSignaturesTest, ForgetsTheOldestFirst) {
  SeenSignatures seen;
  const Bytes a{1}, b{2}, c{3}, d{4};
  seen.remember(a, 3);
  seen.remember(b, 3);
  // Seeing a signature again does not renew its age. If it did, the order would be 2, 1, 3 and
  // adding d would evict b instead of a.
  seen.remember(a, 3);  // already listed: no change, no eviction
  seen.remember(c, 3);
  EXPECT_EQ(seen.entries(), (std::deque<std::string>{"\x01", "\x02", "\x03"}));
  seen.remember(d, 3);
  EXPECT_FALSE(seen.contains(a));
  EXPECT_TRUE(seen.contains(b));
  EXPECT_TRUE(seen.contains(d));
  EXPECT_EQ(seen.entries(), (std::deque<std::string>{"\x02", "\x03", "\x04"}));
}

TEST(SeenSignaturesTest, CopiesAndMovesKeepTheirOwnIndex) {
  // Long signatures live on the heap, short ones inside the string: both must survive.
  const Bytes long_one(64, 0x38);
  const Bytes short_one{0x04, 0x38};
  auto original = std::make_unique<SeenSignatures>();
  original->remember(long_one, 10);
  original->remember(short_one, 10);

  SeenSignatures copy = *original;
  SeenSignatures assigned;
  assigned = *original;
  SeenSignatures moved = std::move(*original);
  // The source is destroyed before the checks, so an index still pointing into its strings would
  // be caught here.
  original.reset();
  for (const SeenSignatures* s : {&copy, &assigned, &moved}) {
    EXPECT_TRUE(s->contains(long_one));
    EXPECT_TRUE(s->contains(short_one));
    // A prefix of the short signature is not a match.
    EXPECT_FALSE(s->contains(Bytes{0x04}));
  }
  // The copy holds two entries, so a third under a limit of 2 pushes out the oldest, the long one.
  copy.remember(Bytes{9}, 2);
  EXPECT_FALSE(copy.contains(long_one));
  EXPECT_TRUE(moved.contains(long_one)) << "the copy's eviction leaves the others alone";
}

}  // namespace
}  // namespace korvane::decode
