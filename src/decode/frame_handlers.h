#pragma once
// What one plain game frame says, by its code and by patterns inside it: damage records,
// summon ownership, spawns, in-frame names, maximum HP, the entity list, deaths, zone changes
// and, when no earlier handler took the frame, damage or healing over time. Everything
// learned goes to the processor's store.

#include <cstdint>
#include <span>

#include "decode/stream_processor.h"

namespace korvane::decode {

// `frame` is one whole frame, length varint included; frames shorter than 3 bytes are
// ignored.
void handle_game_frame(StreamProcessor& processor, std::span<const std::uint8_t> frame);

}  // namespace korvane::decode
