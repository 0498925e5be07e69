#pragma once
// The two frame splitters as templates over what is done with each frame found, for the
// splitting functions (wire/framing.h) and the walk over nested bundles
// (wire/bundle_walk.h). Each hands every frame it finds to on_span and returns where it
// stopped; see split_stream_frames and split_bundle_frames for their rules.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "wire/byte_cursor.h"
#include "wire/framing.h"

namespace korvane::wire::detail {

// Both splitters walk one cursor over the bytes: at each position a run of short bytes, or a
// frame behind its length varint, or (the stream splitter) bytes no frame can start at.

// The length varint at the cursor when it is complete, valid and positive as a signed 32-bit
// value, with the cursor moved past it; false (cursor unchanged) otherwise.
[[gnu::always_inline]] inline bool read_length(ByteCursor& c, std::uint32_t& value) {
  ByteCursor after = c;
  if (!after.try_varint(value) || static_cast<std::int32_t>(value) <= 0) return false;
  c = after;
  return true;
}

// True when the next byte is below 4 (false at the end).
inline bool short_byte_next(const ByteCursor& c) {
  return c.peek().value_or(4) < 4;
}

// Bytes below 4 are skipped one at a time by both splitters: a zero is padding, and 1, 2 or 3
// is a length too short for any frame. Skips a run of them, eight at a time where it can.
inline void skip_short_bytes(ByteCursor& c) {
  for (;;) {
    ByteCursor word = c;
    std::uint64_t bytes = 0;
    if (!word.le64(bytes) || (bytes & 0xFCFC'FCFC'FCFC'FCFCull) != 0) break;
    c.skip(8);
  }
  while (short_byte_next(c)) c.skip(1);
}

// Passes the short bytes at the cursor, if there are any: most stand alone (padding between
// frames), longer runs go word by word. True when it passed some.
[[gnu::always_inline]] inline bool passed_short_bytes(ByteCursor& c) {
  if (!short_byte_next(c)) return false;
  c.skip(1);
  if (short_byte_next(c)) skip_short_bytes(c);
  return true;
}

// At the cursor starts a run of at least five bytes with the high bit set, so the varint there
// has an invalid fifth byte; so has the one at every later position whose five bytes lie in
// the run. Moves to the first position after those, where the run has fewer than five bytes
// left.
inline void skip_high_bit_run(ByteCursor& c) {
  ByteCursor end = c;
  end.skip(5);
  for (ByteCursor word = end;;) {
    std::uint64_t bytes = 0;
    if (!word.le64(bytes) || (bytes & 0x8080'8080'8080'8080ull) != 0x8080'8080'8080'8080ull) break;
    end = word;
  }
  while (end.peek().value_or(0) >= 0x80) end.skip(1);
  c.move_to(end.position() - 4);
}

inline bool starts_high_bit_run(const ByteCursor& c) {
  for (std::size_t i = 0; i < 5; ++i) {
    if (c.peek(i).value_or(0) < 0x80) return false;
  }
  return true;
}

// Bundle marker right after the length varint (at frame, length_bytes in) of a frame of
// length bytes. length_bytes + 1 < length keeps both marker bytes inside the frame.
inline bool has_bundle_marker(const ByteCursor& frame, std::size_t length_bytes,
                              std::size_t length) {
  return length_bytes + 1 < length && frame.next_is(0xFF, 0xFF);
}

template <class OnSpan>
std::size_t for_each_stream_frame(ByteView bytes, OnSpan on_span) {
  ByteCursor c(bytes);
  while (!c.at_end()) {
    if (passed_short_bytes(c)) continue;
    const std::size_t p = c.position();
    ByteCursor frame = c;
    std::uint32_t value = 0;
    if (!read_length(frame, value)) {
      // An unreadable varint near the end may still be completed by more data.
      if (c.remaining() < 5) break;
      // 80 00 (a length of zero): the 00 would be skipped next as padding, so both go now.
      if (c.peek(1) == std::uint8_t{0x00}) {
        c.skip(2);
        // A run of them goes eight bytes at a time while every pair in the step still has
        // five bytes from its start.
        static constexpr std::uint8_t kPairs[8] = {0x80, 0, 0x80, 0, 0x80, 0, 0x80, 0};
        while (c.remaining() >= 16 && c.next_is(kPairs)) c.skip(8);
        continue;
      }
      if (starts_high_bit_run(c)) {
        skip_high_bit_run(c);
      } else {
        c.skip(1);
      }
      continue;
    }
    if (value < 4 || value > kMaxStreamLengthValue) {
      c.skip(1);
      continue;
    }
    const std::size_t length = value - 3;
    if (length > c.remaining()) {
      if (length > kMaxAwaitedFrameLength) {
        c.skip(1);
        continue;
      }
      break;
    }
    const std::size_t length_bytes = frame.position() - p;
    if (has_bundle_marker(frame, length_bytes, length)) {
      if (length + 1 > c.remaining()) break;
      on_span(FrameSpan{p, p + length + 1, length_bytes, true});
      c.skip(length + 1);
    } else {
      on_span(FrameSpan{p, p + length, length_bytes, false});
      c.skip(length);
    }
  }
  return c.position();
}

template <class OnSpan>
std::size_t for_each_bundle_frame(ByteView bytes, OnSpan on_span) {
  ByteCursor c(bytes);
  while (!c.at_end()) {
    if (passed_short_bytes(c)) continue;
    const std::size_t p = c.position();
    ByteCursor frame = c;
    std::uint32_t value = 0;
    if (!read_length(frame, value)) break;
    if (value <= 3) {
      c.skip(1);
      continue;
    }
    const std::size_t length = value - 3;
    if (length > c.remaining()) break;
    const std::size_t length_bytes = frame.position() - p;
    const bool bundle = has_bundle_marker(frame, length_bytes, length);
    on_span(FrameSpan{p, p + length, length_bytes, bundle});
    c.skip(length);
  }
  return c.position();
}

}  // namespace korvane::wire::detail
