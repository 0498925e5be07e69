// A slice is game traffic a reader can decode again: fed back through the stream decoder,
// the kept frames give the same damage as the traffic they were cut from, with no name left.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/replay_clock.h"
#include "decode/stream_chunk.h"
#include "evidence/slice_builder.h"
#include "logging/packet_log_reader.h"
#include "store/data_storage.h"
#include "support/party_boss_log.h"

namespace korvane::evidence {
namespace {

// Reduces a store to total damage per target in an ordered map, so two runs can be compared with
// ==. Other differences between the stores do not count.
std::map<std::int32_t, std::int64_t> damage_by_target(const store::DataStorage& store) {
  std::map<std::int32_t, std::int64_t> totals;
  for (const auto& [target, entry] : store.snapshot_targets()) totals[target] = entry.total_damage;
  return totals;
}

TEST(EvidenceSliceRoundTrip, KeptFramesDecodeToTheSameDamage) {
  std::vector<capture::JournalEntry> packets;
  const logging::ReadResult read = logging::read_packet_log(
      testing::party_boss_log_path(),
      [&](std::optional<std::int64_t> time_ms, std::span<const std::uint8_t> bytes) {
        // One label for the whole log makes the builder treat it as a single stream. An entry
        // without a time gets 0.
        packets.push_back({"Client:7777", {bytes.begin(), bytes.end()}, time_ms.value_or(0)});
      });
  ASSERT_FALSE(read.error);
  // Keeps the comparison from passing on a nearly empty log, and makes front() and back() below
  // valid.
  ASSERT_GT(packets.size(), 10u);

  // Each run gets its own store and processor, so totals of the first cannot leak into the second.
  // Clock and packet time are both set before each payload, which ties decoding to recorded times.
  const auto decode = [](const auto& payloads) {
    auto store = store::new_data_storage();
    decode::StreamProcessor processor = decode::new_stream_processor(store, {}, {});
    base::ReplayClockScope clock;
    for (const auto& [time_ms, bytes] : payloads) {
      clock.set(time_ms);
      processor.packet_time = time_ms;
      decode::process_stream_chunk(processor, bytes);
    }
    return store;
  };
  std::vector<std::pair<std::int64_t, std::vector<std::uint8_t>>> original;
  for (const auto& packet : packets) original.emplace_back(packet.time_ms, packet.bytes);
  const auto live = decode(original);

  const std::int64_t start = packets.front().time_ms;
  const std::int64_t end = packets.back().time_ms;
  EvidenceSliceResult built =
      build_evidence_slice(packets, start, end, {{"Alice", 0}, {"Bob", 0}, {"Carl", 0}});
  ASSERT_TRUE(std::holds_alternative<EvidenceSlice>(built));
  const EvidenceSlice& slice = std::get<EvidenceSlice>(built);
  std::vector<std::pair<std::int64_t, std::vector<std::uint8_t>>> kept;
  for (const SlicePacket& packet : slice.packets) {
    // Turns the offset back into the absolute time that the first run used.
    kept.emplace_back(start + packet.time_offset_ms, packet.bytes);
    const std::string text(packet.bytes.begin(), packet.bytes.end());
    for (const char* name : {"Alice", "Bob", "Carl"}) {
      EXPECT_EQ(text.find(name), std::string::npos) << name;
    }
  }
  const auto replayed = decode(kept);

  // Two empty maps would also be equal, so the original must have produced damage.
  EXPECT_FALSE(damage_by_target(*live).empty());
  EXPECT_EQ(damage_by_target(*replayed), damage_by_target(*live));
  // Makes sure the log took the slice through bundle unpacking and not just through plain frames.
  EXPECT_GT(slice.bundles_decoded, 0u);
}

}  // namespace
}  // namespace korvane::evidence
