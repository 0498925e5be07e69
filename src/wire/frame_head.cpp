/*
 * Reads a frame's leading varint and the big-endian code behind it; the length value itself is not
 * checked.
 */
#include "wire/frame_head.h"

#include "wire/byte_readers.h"

namespace korvane::wire {

FrameHead read_frame_head(ByteView frame) {
  FrameHead head;
  const std::optional<Varint> varint = read_varint(frame, 0);
  if (!varint) return head;
  head.readable = true;
  head.header_length = varint->length;
  // Cannot wrap: the varint was read inside frame. Bytes 05 12 34 give code 0x1234.
  if (frame.size() - varint->length >= 2) {
    head.code = static_cast<std::uint16_t>(frame[varint->length] << 8 | frame[varint->length + 1]);
  }
  return head;
}

}  // namespace korvane::wire
