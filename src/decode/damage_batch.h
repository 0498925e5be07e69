#pragma once
// Damage events on their way to the store. While a chunk is decoded (process_stream_chunk) its
// events wait in the processor and go to the store together, under one
// lock, before anything else asks or changes the store or writes a log line: the store and
// the logs see the same things in the same order as if each had gone at once. Outside a
// chunk each event goes at once.

#include <cstdint>
#include <optional>

#include "decode/stream_processor.h"
#include "store/damage_event.h"

namespace korvane::decode {

// The clock reading a new event of the chunk being decoded is stamped with: read at the
// chunk's first event, kept for the rest. None outside a chunk (the store reads the clock).
std::optional<std::int64_t> chunk_event_clock(StreamProcessor& processor);

// The processor's next event, stamped with the packet time when set, else the chunk's clock,
// else left for the store to stamp on ingest (store::kStampOnIngest, saving a second clock
// read), with the value to note for its actor: fill it in (with nothing that may throw), then
// end_damage_event hands it over.
// Inside a chunk it is made in place among the waiting events and numbered when they go to
// the store, in the order they were begun: the numbers are those one by one would give.
inline store::DamageEvent& begin_damage_event(
    StreamProcessor& processor, const std::optional<std::int32_t>& actor_value = std::nullopt);
inline void end_damage_event(StreamProcessor& processor);

// A heal for the store (store::DataStorage::add_heal): inside a chunk it waits among the
// events, in its place; outside it goes at once.
void queue_heal(StreamProcessor& processor, std::int32_t entity, std::uint32_t skill,
                std::int64_t amount, bool regen);

// Hands the waiting events (with their heals, then the HP readings) to the store; call before any
// other store operation or log line while a chunk is decoded.
void flush_damage_events(StreamProcessor& processor);

namespace detail {

// Stamps an event just made as begin_damage_event says and returns it.
inline store::DamageEvent& stamp_event(store::DamageIngest& item, const StreamProcessor& processor,
                                       std::optional<std::int64_t> clock,
                                       const std::optional<std::int32_t>& actor_value) {
  item.event.time_ms = processor.packet_time ? *processor.packet_time
                       : clock               ? *clock
                                             : store::kStampOnIngest;
  // Member by member: copied whole, the optional's value and flag, just written one by one,
  // would be read back as one wider word, which waits for both stores to retire.
  if (actor_value.has_value()) {
    item.actor_value.emplace(*actor_value);
  } else {
    item.actor_value.reset();
  }
  return item.event;
}

// begin_damage_event for an event outside a chunk or the first of one.
store::DamageEvent& begin_lone_or_first_event(StreamProcessor& processor,
                                              const std::optional<std::int32_t>& actor_value);
// end_damage_event outside a chunk.
void hand_over_lone_event(StreamProcessor& processor);

}  // namespace detail

// Nearly every event is one of a chunk whose clock has been read: that case is made where the
// decoder can inline it.
inline store::DamageEvent& begin_damage_event(StreamProcessor& processor,
                                              const std::optional<std::int32_t>& actor_value) {
  detail::DecoderState& state = detail::decoder_state(processor);
  if (state.in_chunk && state.chunk_clock) {
    return detail::stamp_event(state.pending_events.emplace_back(), processor, state.chunk_clock,
                               actor_value);
  }
  return detail::begin_lone_or_first_event(processor, actor_value);
}

// An event of a chunk waits where it is.
inline void end_damage_event(StreamProcessor& processor) {
  if (!detail::decoder_state(processor).in_chunk) detail::hand_over_lone_event(processor);
}

}  // namespace korvane::decode
