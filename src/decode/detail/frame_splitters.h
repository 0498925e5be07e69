#pragma once
// The two frame splitters as templates over what is done with each frame found, for the
// splitting functions (decode/framing.h) and the walk over nested bundles
// (decode/bundle_walk.h). Each hands every frame it finds to on_span and returns where it
// stopped; see split_stream_frames and split_bundle_frames for their rules.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

#include "decode/byte_cursor.h"
#include "decode/byte_readers.h"
#include "decode/framing.h"

namespace korvane::decode::detail {

// The length varint at p when it is complete, valid and positive as a signed 32-bit value.
inline std::optional<Varint> read_length(ByteView bytes, std::size_t p) {
  ByteCursor c(bytes, p);
  const std::optional<std::uint32_t> value = c.try_varint();
  if (!value || static_cast<std::int32_t>(*value) <= 0) return std::nullopt;
  return Varint{*value, c.position() - p};
}

// Bundle marker right after a varint of k bytes, inside a frame of length bytes starting at p.
// k + 1 < length keeps both marker bytes inside the frame.
inline bool has_bundle_marker(ByteView bytes, std::size_t p, std::size_t k, std::size_t length) {
  return k + 1 < length && ByteCursor(bytes, p + k).next_is(0xFF, 0xFF);
}

// True when the byte at p is below 4 (absent past the end).
inline bool short_byte_at(ByteView bytes, std::size_t p) {
  return ByteCursor(bytes, p).peek().value_or(4) < 4;
}

// Bytes below 4 are skipped one at a time by both splitters: a zero is padding, and 1, 2 or 3
// is a length too short for any frame. Skips a run of them, eight at a time where it can.
inline std::size_t skip_short_bytes(ByteView bytes, std::size_t p) {
  const std::size_t n = bytes.size();
  while (n - p >= 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + p, 8);
    if ((word & 0xFCFC'FCFC'FCFC'FCFCull) != 0) break;
    p += 8;
  }
  while (short_byte_at(bytes, p)) ++p;
  return p;
}

// At p starts a run of at least five bytes with the high bit set, so the varint there has an
// invalid fifth byte; so has the one at every later position whose five bytes lie in the run.
// Returns the first position after those, where the run has fewer than five bytes left.
inline std::size_t skip_high_bit_run(ByteView bytes, std::size_t p) {
  const std::size_t n = bytes.size();
  std::size_t end = p + 5;
  while (n - end >= 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + end, 8);
    if ((word & 0x8080'8080'8080'8080ull) != 0x8080'8080'8080'8080ull) break;
    end += 8;
  }
  while (ByteCursor(bytes, end).peek().value_or(0) >= 0x80) ++end;
  return end - 4;
}

inline bool starts_high_bit_run(ByteView bytes, std::size_t p) {
  const ByteCursor c(bytes, p);
  for (std::size_t i = 0; i < 5; ++i) {
    if (c.peek(i).value_or(0) < 0x80) return false;
  }
  return true;
}

template <class OnSpan>
std::size_t for_each_stream_frame(ByteView bytes, OnSpan&& on_span) {
  const std::size_t n = bytes.size();
  std::size_t p = 0;
  while (p < n) {
    if (short_byte_at(bytes, p)) {
      // Most such bytes stand alone (padding between frames); longer runs go word by word.
      ++p;
      if (short_byte_at(bytes, p)) p = skip_short_bytes(bytes, p);
      continue;
    }
    const std::optional<Varint> varint = read_length(bytes, p);
    if (!varint) {
      // An unreadable varint near the end may still be completed by more data.
      if (n - p < 5) break;
      // 80 00 (a length of zero): the 00 would be skipped next as padding, so both go now.
      if (ByteCursor(bytes, p).peek(1) == std::uint8_t{0x00}) {
        p += 2;
        // A run of them goes eight bytes at a time while every pair in the step still has
        // five bytes from its start.
        static constexpr std::uint8_t kPairs[8] = {0x80, 0, 0x80, 0, 0x80, 0, 0x80, 0};
        while (n - p >= 16 && std::memcmp(bytes.data() + p, kPairs, 8) == 0) p += 8;
        continue;
      }
      p = starts_high_bit_run(bytes, p) ? skip_high_bit_run(bytes, p) : p + 1;
      continue;
    }
    const std::uint32_t c = varint->value;
    if (c < 4 || c > kMaxStreamLengthValue) {
      ++p;
      continue;
    }
    const std::size_t length = c - 3;
    if (length > n - p) {
      if (length > kMaxAwaitedFrameLength) {
        ++p;
        continue;
      }
      break;
    }
    if (has_bundle_marker(bytes, p, varint->length, length)) {
      if (length + 1 > n - p) break;
      on_span(FrameSpan{p, p + length + 1, varint->length, true});
      p += length + 1;
    } else {
      on_span(FrameSpan{p, p + length, varint->length, false});
      p += length;
    }
  }
  return p;
}

template <class OnSpan>
std::size_t for_each_bundle_frame(ByteView bytes, OnSpan&& on_span) {
  const std::size_t n = bytes.size();
  std::size_t p = 0;
  while (p < n) {
    if (short_byte_at(bytes, p)) {
      // Most such bytes stand alone (padding between frames); longer runs go word by word.
      ++p;
      if (short_byte_at(bytes, p)) p = skip_short_bytes(bytes, p);
      continue;
    }
    const std::optional<Varint> varint = read_length(bytes, p);
    if (!varint) break;
    const std::uint32_t c = varint->value;
    if (c <= 3) {
      ++p;
      continue;
    }
    const std::size_t length = c - 3;
    if (length > n - p) break;
    const bool bundle = has_bundle_marker(bytes, p, varint->length, length);
    on_span(FrameSpan{p, p + length, varint->length, bundle});
    p += length;
  }
  return p;
}

}  // namespace korvane::decode::detail
