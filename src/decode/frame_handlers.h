#pragma once
// What one plain game frame says, by its code and by patterns inside it: the record registry's
// rows (decode/record_registry.h) of every frame (the damage records, also those embedded in
// frames of other codes), those for its code before and after the in-frame name scan, and,
// when none of them took the frame, the over-time fallback. Everything learned goes to the
// processor's store.

#include <cstdint>
#include <span>

#include "decode/stream_processor.h"

namespace korvane::decode {

// `frame` is one whole frame, length varint included; frames shorter than 3 bytes are
// ignored.
void handle_game_frame(StreamProcessor& processor, std::span<const std::uint8_t> frame);

}  // namespace korvane::decode
