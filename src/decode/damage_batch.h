#pragma once
// Damage events on their way to the store. While a chunk is decoded (process_stream_chunk,
// process_bundle) its events wait in the processor and go to the store together, under one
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

// A new event for the processor: stamped as new_ingest_event does with the chunk's clock.
// Inside a chunk it is numbered when it goes to the store, with the rest of the chunk's
// events, in the order they were handed over: the numbers are those one by one would give.
store::DamageEvent new_chunk_event(StreamProcessor& processor);

void hand_damage_event(StreamProcessor& processor, store::DamageEvent&& event,
                       std::optional<std::int32_t> actor_value = std::nullopt);

// Hands the waiting events to the store; call before any other store operation or log line
// while a chunk is decoded.
void flush_damage_events(StreamProcessor& processor);

}  // namespace korvane::decode
