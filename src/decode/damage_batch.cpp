#include "decode/damage_batch.h"

#include <utility>

#include "decode/damage_sequence.h"
#include "store/data_storage.h"
#include "store/replay_clock.h"

namespace korvane::decode {

std::optional<std::int64_t> chunk_event_clock(StreamProcessor& processor) {
  if (processor.in_chunk && !processor.chunk_clock) processor.chunk_clock = store::now_ms();
  return processor.chunk_clock;
}

store::DamageEvent new_chunk_event(StreamProcessor& processor) {
  return new_ingest_event(processor.packet_time, chunk_event_clock(processor), !processor.in_chunk);
}

void hand_damage_event(StreamProcessor& processor, store::DamageEvent&& event,
                       std::optional<std::int32_t> actor_value) {
  if (processor.in_chunk) {
    processor.pending_events.emplace_back(std::move(event), actor_value);
    return;
  }
  processor.store->ingest_damage_event(std::move(event), actor_value, processor.chunk_clock);
}

void flush_damage_events(StreamProcessor& processor) {
  if (processor.pending_events.empty()) return;
  std::uint64_t sequence = take_sequence_numbers(processor.pending_events.size());
  for (store::DamageIngest& item : processor.pending_events) item.event.sequence = sequence++;
  processor.store->ingest_damage_events(processor.pending_events, processor.chunk_clock);
}

}  // namespace korvane::decode
