/*
 * Routes decoded events and heals to the store by one of two paths, chosen by the decoder state's
 * in_chunk. Outside a chunk a single reused item is filled and handed over alone; inside one,
 * events and heals gather in pending lists until flush_damage_events passes them on in one call.
 * Events of a chunk share its clock reading and stay unnumbered until that flush.
 */
#include "decode/damage_batch.h"

#include <utility>

#include "base/replay_clock.h"
#include "decode/damage_sequence.h"
#include "store/data_storage.h"

namespace korvane::decode {

std::optional<std::int64_t> chunk_event_clock(StreamProcessor& processor) {
  detail::DecoderState& state = detail::decoder_state(processor);
  if (state.in_chunk && !state.chunk_clock) state.chunk_clock = base::now_ms();
  return state.chunk_clock;
}

store::DamageEvent& detail::begin_lone_or_first_event(
    StreamProcessor& processor, const std::optional<std::int32_t>& actor_value) {
  DecoderState& state = decoder_state(processor);
  // Assigning {} wipes what the previous lone event left in the reused item.
  store::DamageIngest& item =
      state.in_chunk ? state.pending_events.emplace_back() : (state.lone_event = {});
  if (!state.in_chunk) item.event.sequence = take_sequence_numbers(1);
  return stamp_event(item, processor, chunk_event_clock(processor), actor_value);
}

void detail::hand_over_lone_event(StreamProcessor& processor) {
  DecoderState& state = decoder_state(processor);
  store::DamageIngest& item = state.lone_event;
  processor.store->ingest_damage_event(std::move(item.event), item.actor_value, state.chunk_clock);
}

void queue_heal(StreamProcessor& processor, std::int32_t entity, std::uint32_t skill,
                std::int64_t amount, bool regen) {
  detail::DecoderState& state = detail::decoder_state(processor);
  if (!state.in_chunk) {
    processor.store->add_heal(entity, skill, amount, regen);
    return;
  }
  // The count of events waiting marks the heal's place: one queued after three events carries 3.
  state.pending_heals.push_back(
      store::HealIngest{state.pending_events.size(), entity, skill, amount, regen});
}

void flush_damage_events(StreamProcessor& processor) {
  detail::DecoderState& state = detail::decoder_state(processor);
  // Heals or HP readings alone still go to the store, but take no sequence numbers.
  if (state.pending_events.empty() && state.pending_heals.empty() &&
      state.pending_hp_updates.empty()) {
    return;
  }
  if (!state.pending_events.empty()) {
    // One block covers the batch: three events starting at 10 become 10, 11 and 12.
    std::uint64_t sequence = take_sequence_numbers(state.pending_events.size());
    for (store::DamageIngest& item : state.pending_events) item.event.sequence = sequence++;
  }
  processor.store->ingest_damage_events(state.pending_events, state.pending_heals,
                                        state.pending_hp_updates, state.chunk_clock);
}

}  // namespace korvane::decode
