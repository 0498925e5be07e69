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

store::DamageEvent& detail::begin_lone_or_first_event(
    StreamProcessor& processor, const std::optional<std::int32_t>& actor_value) {
  store::DamageIngest& item =
      processor.in_chunk ? processor.pending_events.emplace_back() : (processor.lone_event = {});
  if (!processor.in_chunk) item.event.sequence = take_sequence_numbers(1);
  return stamp_event(item, processor, chunk_event_clock(processor), actor_value);
}

void detail::hand_over_lone_event(StreamProcessor& processor) {
  store::DamageIngest& item = processor.lone_event;
  processor.store->ingest_damage_event(std::move(item.event), item.actor_value,
                                       processor.chunk_clock);
}

void queue_heal(StreamProcessor& processor, std::int32_t entity, std::uint32_t skill,
                std::int64_t amount, bool regen) {
  if (!processor.in_chunk) {
    processor.store->add_heal(entity, skill, amount, regen);
    return;
  }
  processor.pending_heals.push_back(
      store::HealIngest{processor.pending_events.size(), entity, skill, amount, regen});
}

void flush_damage_events(StreamProcessor& processor) {
  if (processor.pending_events.empty() && processor.pending_heals.empty() &&
      processor.pending_hp_updates.empty()) {
    return;
  }
  if (!processor.pending_events.empty()) {
    std::uint64_t sequence = take_sequence_numbers(processor.pending_events.size());
    for (store::DamageIngest& item : processor.pending_events) item.event.sequence = sequence++;
  }
  processor.store->ingest_damage_events(processor.pending_events, processor.pending_heals,
                                        processor.pending_hp_updates, processor.chunk_clock);
}

}  // namespace korvane::decode
