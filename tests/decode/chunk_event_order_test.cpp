// The order of a chunk's damage events: they wait among the chunk's events and take their
// sequence numbers when they go to the store, yet the store must see the numbers and the
// log lines it would have seen had each event gone on its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "decode/damage_records.h"
#include "decode/damage_sequence.h"
#include "decode/frame_handlers.h"
#include "decode/frame_name_scan.h"
#include "decode/record_builders.h"
#include "decode/stream_chunk.h"
#include "decode/stream_processor.h"
#include "i18n/lookup.h"
#include "store/data_storage.h"
#include "support/frames.h"
#include "support/log_capture.h"
#include "support/store_dump.h"

namespace korvane::decode {
namespace {

using logging::Level;
using testing::Bytes;
using testing::concat;
using testing::damage_frame;
using testing::damage_record;
using testing::DamageRecord;
using testing::LogCapture;
using testing::over_time_frame;

constexpr std::int32_t kActor = 100;
constexpr std::uint32_t kStrike = 11'020'000;
constexpr std::uint32_t kDotSkill = 12'345;
constexpr std::int64_t kPacketTime = 1'700'000'000'000;

DamageRecord strike_on(std::uint32_t target, std::uint32_t damage = 1500) {
  return testing::plain_hit(kActor, target, kStrike, damage);
}

// A decoder of its own over a fresh store, its clock the packet time.
struct Decoder {
  Decoder() {
    i18n::load_skill_names(skills, R"({"11020000": "Test Strike"})");
    processor = new_stream_processor(store, skills, i18n::NpcTable{});
    processor.dot_skill_ids = {kDotSkill};
    processor.packet_time = kPacketTime;
  }

  // The target -> last event sequence map, numbers counted from base.
  std::map<std::int32_t, std::int64_t> sequences(std::uint64_t base) const {
    std::map<std::int32_t, std::int64_t> out;
    for (const auto& [id, target] : store->snapshot_targets()) {
      out[id] = target.last_event_seq - static_cast<std::int64_t>(base);
    }
    return out;
  }

  std::shared_ptr<store::DataStorage> store = store::new_data_storage();
  i18n::SkillNames skills;
  StreamProcessor processor;
};

// Each frame hits a target of its own, so each target's last sequence is one event's.
std::vector<Bytes> mixed_frames() {
  return {
      damage_frame({strike_on(5001), strike_on(5002), strike_on(5003)}),
      over_time_frame(5004, 2, kActor, kDotSkill * 100, 800),
      testing::frame(0x0102,
                     concat({Bytes{0x11, 0x22, 0x04, 0x38}, damage_record(strike_on(5005))})),
      // A heal waits among the events, in its place.
      over_time_frame(5006, 1, kActor, kDotSkill * 100, 300),
      over_time_frame(5007, 10, kActor, kDotSkill * 100, 700),
      damage_frame({strike_on(5008)}),
  };
}

TEST(ChunkEventOrder, EventsOfAChunkAreNumberedInStreamOrder) {
  const std::vector<Bytes> frames = mixed_frames();
  const std::map<std::int32_t, std::int64_t> in_order = {{5001, 1}, {5002, 2}, {5003, 3}, {5004, 4},
                                                         {5005, 5}, {5007, 6}, {5008, 7}};

  Decoder one_chunk;
  const std::uint64_t base = take_sequence_numbers(1);
  Bytes chunk;
  for (const Bytes& frame : frames) chunk.insert(chunk.end(), frame.begin(), frame.end());
  ASSERT_EQ(process_stream_chunk(one_chunk.processor, chunk), chunk.size());
  EXPECT_EQ(one_chunk.sequences(base), in_order);
  const std::string dump =
      testing::with_relative_sequences(testing::dump_store(*one_chunk.store), base);

  // The records one chunk each: a record list frame split into one frame per record.
  Decoder chunk_each;
  std::vector<Bytes> single_frames;
  for (std::uint32_t target : {5001, 5002, 5003}) {
    single_frames.push_back(damage_frame({strike_on(target)}));
  }
  single_frames.insert(single_frames.end(), frames.begin() + 1, frames.end());
  const std::uint64_t base_each = take_sequence_numbers(1);
  for (const Bytes& frame : single_frames) {
    ASSERT_EQ(process_stream_chunk(chunk_each.processor, frame), frame.size());
  }
  EXPECT_EQ(chunk_each.sequences(base_each), in_order);
  EXPECT_EQ(testing::with_relative_sequences(testing::dump_store(*chunk_each.store), base_each),
            dump);

  // Outside any chunk each event goes to the store as it is made.
  Decoder no_chunk;
  const std::uint64_t base_none = take_sequence_numbers(1);
  for (const Bytes& frame : frames) handle_game_frame(no_chunk.processor, frame);
  EXPECT_EQ(no_chunk.sequences(base_none), in_order);
  EXPECT_EQ(testing::with_relative_sequences(testing::dump_store(*no_chunk.store), base_none),
            dump);
}

TEST(ChunkEventOrder, AnEventOutsideAChunkTakesItsNumberAtOnce) {
  Decoder decoder;
  const std::uint64_t before = take_sequence_numbers(1);
  ASSERT_TRUE(parse_damage_frame(decoder.processor, damage_frame({strike_on(5001)}), true, false));
  EXPECT_EQ(decoder.sequences(before).at(5001), 1);
  handle_game_frame(decoder.processor, over_time_frame(5002, 2, kActor, kDotSkill * 100, 800));
  EXPECT_EQ(decoder.sequences(before).at(5002), 2);
  EXPECT_EQ(take_sequence_numbers(1), before + 3) << "one number per event, none held back";
}

// Over-time ticks that are not counted write a line; the events before them must reach the
// store, and write theirs, first. A counted tick writes nothing and waits with the rest.
TEST(ChunkEventOrder, LinesOfOverTimeTicksFollowTheStoreLinesOfEarlierHits) {
  constexpr std::int32_t kTarget = 5000;
  struct Case {
    const char* name;
    Bytes tick;
    Level level;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"a tick of a skill that is no DOT", over_time_frame(kTarget, 2, kActor, 999 * 100, 800),
       Level::Trace, "DOT: skill 999 not in dot_ids (set size=1)"},
      {"a tick of self-damage", over_time_frame(kActor, 2, kActor, kDotSkill * 100, 800),
       Level::Debug, "DOT: bad actor or self-damage"},
  };
  const Bytes first_hit = damage_frame({strike_on(kTarget)});
  // 31 s later: the hit resets the target (an idle gap), which the store logs.
  const Bytes later_hit = damage_frame({strike_on(kTarget, 1600)});
  const std::string idle_line = "Idle reset: target 5000 — gap 31000ms";
  const std::string store_target(store::kDataStorageTarget);
  const std::string decoder_target(kStreamProcessorTarget);

  for (const Case& c : cases) {
    // Nothing else in the chunk sends the waiting events on before the tick's handler.
    ASSERT_EQ(frame_name_passes(later_hit), 0) << c.name;
    ASSERT_EQ(frame_name_passes(c.tick), 0) << c.name;
    const Bytes chunk = concat({later_hit, c.tick});

    const auto run = [&](Level capture_level, std::vector<std::string>& lines) {
      Decoder decoder;
      LogCapture logs(capture_level);
      const std::uint64_t base = take_sequence_numbers(1);
      process_stream_chunk(decoder.processor, first_hit);
      decoder.processor.packet_time = kPacketTime + 31'000;
      process_stream_chunk(decoder.processor, chunk);
      for (const auto& line : logs.lines()) {
        if (line.target == store_target || line.target == decoder_target) {
          lines.push_back(line.text);
        }
      }
      return testing::with_relative_sequences(testing::dump_store(*decoder.store), base);
    };

    std::vector<std::string> traced;
    const std::string traced_dump = run(c.level, traced);
    const auto idle = std::find(traced.begin(), traced.end(), idle_line);
    const auto tick = std::find(traced.begin(), traced.end(), c.line);
    ASSERT_NE(idle, traced.end()) << c.name;
    ASSERT_NE(tick, traced.end()) << c.name;
    EXPECT_LT(idle - traced.begin(), tick - traced.begin()) << c.name;

    std::vector<std::string> quiet;
    EXPECT_EQ(run(Level::Info, quiet), traced_dump) << c.name;
    EXPECT_EQ(quiet, std::vector<std::string>{idle_line}) << c.name;
  }
}

}  // namespace
}  // namespace korvane::decode
