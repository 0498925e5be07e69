#pragma once
// The head of one plain frame: its length varint and its two code bytes.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "wire/framing.h"

namespace korvane::wire {

// The code is present when the varint is readable within the frame and at least two bytes
// follow it.
struct FrameHead {
  bool readable = false;
  std::size_t header_length = 0;
  std::optional<std::uint16_t> code;  // first code byte in the high half
};

FrameHead read_frame_head(ByteView frame);

}  // namespace korvane::wire
