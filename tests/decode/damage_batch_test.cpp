#include "decode/damage_batch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/replay_clock.h"
#include "decode/stream_processor.h"
#include "i18n/lookup.h"
#include "store/data_storage.h"

namespace korvane::decode {
namespace {

// Three events begun one after another while the clock moves on: inside a chunk they wait with
// the chunk's one clock reading, the first event's, and no number yet; outside one each takes
// its number at once and is left for the store to stamp. A packet time beats both.
TEST(DamageBatch, EventsAreStampedAsTheyAreBegun) {
  struct Case {
    std::string name;
    bool in_chunk;
    std::optional<std::int64_t> packet_time;
    std::vector<std::int64_t> stamps;
  };
  const std::vector<Case> cases = {
      {"in a chunk", true, std::nullopt, {1'000, 1'000, 1'000}},
      {"in a chunk, with a packet time", true, 77, {77, 77, 77}},
      {"outside a chunk",
       false,
       std::nullopt,
       {store::kStampOnIngest, store::kStampOnIngest, store::kStampOnIngest}},
      {"outside a chunk, with a packet time", false, 77, {77, 77, 77}},
  };
  const std::vector<std::optional<std::int32_t>> actor_values = {5, std::nullopt, 9};
  for (const Case& c : cases) {
    base::ReplayClockScope clock(1'000);
    StreamProcessor processor =
        new_stream_processor(store::new_data_storage(), i18n::SkillNames{}, i18n::NpcTable{});
    detail::decoder_state(processor).in_chunk = c.in_chunk;
    processor.packet_time = c.packet_time;
    std::uint64_t last_sequence = 0;
    for (std::size_t i = 0; i < c.stamps.size(); ++i) {
      const store::DamageEvent& event = begin_damage_event(processor, actor_values[i]);
      EXPECT_EQ(event.time_ms, c.stamps[i]) << c.name << ", event " << i;
      if (c.in_chunk) {
        ASSERT_EQ(detail::decoder_state(processor).pending_events.size(), i + 1) << c.name;
        EXPECT_EQ(&detail::decoder_state(processor).pending_events.back().event, &event) << c.name;
        EXPECT_EQ(detail::decoder_state(processor).pending_events.back().actor_value,
                  actor_values[i])
            << c.name;
        EXPECT_EQ(event.sequence, 0u) << c.name << ": numbered when handed over";
      } else {
        EXPECT_EQ(&detail::decoder_state(processor).lone_event.event, &event) << c.name;
        EXPECT_EQ(detail::decoder_state(processor).lone_event.actor_value, actor_values[i])
            << c.name;
        if (i > 0) {
          EXPECT_EQ(event.sequence, last_sequence + 1) << c.name;
        }
        last_sequence = event.sequence;
      }
      clock.set(2'000 + static_cast<std::int64_t>(i));
    }
    if (c.in_chunk) {
      EXPECT_EQ(detail::decoder_state(processor).chunk_clock, std::optional<std::int64_t>(1'000))
          << c.name << ": read once, at the first event";
      detail::decoder_state(processor).pending_events.clear();
    }
  }
}

}  // namespace
}  // namespace korvane::decode
