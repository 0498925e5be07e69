#include "decode/damage_batch.h"

#include <utility>

#include "store/data_storage.h"
#include "store/replay_clock.h"

namespace korvane::decode {

std::optional<std::int64_t> chunk_event_clock(StreamProcessor& processor) {
  if (processor.in_chunk && !processor.chunk_clock) processor.chunk_clock = store::now_ms();
  return processor.chunk_clock;
}

void hand_damage_event(StreamProcessor& processor, store::DamageEvent event,
                       std::optional<std::int32_t> actor_value) {
  if (processor.in_chunk) {
    processor.pending_events.push_back(store::DamageIngest{std::move(event), actor_value});
    return;
  }
  processor.store->ingest_damage_event(std::move(event), actor_value, processor.chunk_clock);
}

void flush_damage_events(StreamProcessor& processor) {
  if (processor.pending_events.empty()) return;
  processor.store->ingest_damage_events(processor.pending_events, processor.chunk_clock);
}

}  // namespace korvane::decode
