#pragma once
// Damage records (code 04 38): who hit whom with which skill for how much, with hit-type
// flags and multi-hit parts. Each taken record becomes a DamageEvent for the store, or a
// self-heal when the actor hit itself. Records embedded in frames of other codes are found
// by their 04 38 pairs and taken once, by the memory of their first 64 bytes.

#include <cstddef>
#include <cstdint>
#include <span>

#include "decode/stream_processor.h"

namespace korvane::decode {

// `frame` is one whole frame, length varint included. True when at least one record was
// taken. scan_embedded looks for records inside a frame of another code; strict takes
// only records that look like real hits (two entities, a hit kind, damage, a known skill).
bool parse_damage_frame(StreamProcessor& processor, std::span<const std::uint8_t> frame,
                        bool scan_embedded, bool strict);

class FrameContext;
// The damage row of the record registry (decode/record_registry.h), run on every frame:
// parse_damage_frame with embedded records looked for and not strict, for a frame whose length
// varint, already read, ends at after_length.
bool damage_record(FrameContext& context, std::span<const std::uint8_t> frame,
                   std::size_t after_length);

}  // namespace korvane::decode
