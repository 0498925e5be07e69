#pragma once
// Builders for game-stream fixtures, so a test reads as the frames it means:
//
//   Bytes stream = concat({frame(0x0438, hex("01 02")), zeros(3),
//                          stream_bundle(concat({frame(0x0102, {}), frame(0x0103, {7})}))});
//
// Codes are written as they appear on the wire: 0x0438 is the bytes 04 38.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

namespace korvane::testing {

using Bytes = std::vector<std::uint8_t>;

// "04 38 ff" or "0438FF" (white space ignored, either case); anything else aborts.
Bytes hex(std::string_view text);
Bytes concat(std::initializer_list<std::span<const std::uint8_t>> parts);
Bytes zeros(std::size_t count);
// Deterministic pseudo-random bytes.
Bytes random_bytes(std::size_t count, std::uint32_t seed);
Bytes le16(std::uint16_t value);
Bytes le32(std::uint32_t value);

// Shortest LEB128 form of value.
Bytes varint(std::uint32_t value);
// value in exactly length bytes (1..5), padded with continuation bytes: varint_padded(4, 3) is
// 84 80 00. For length 5, extra_fifth_bits go into the fifth byte's bits 4..6 (dropped from
// the 32-bit value, but present on the wire).
Bytes varint_padded(std::uint32_t value, std::size_t length, std::uint8_t extra_fifth_bits = 0);

// A frame whose bytes after the length varint are after_varint; the length is computed.
Bytes frame_of(std::span<const std::uint8_t> after_varint);
// A plain frame: length varint, the two code bytes, body.
Bytes frame(std::uint16_t code, std::span<const std::uint8_t> body);
Bytes frame(std::uint16_t code, std::initializer_list<std::uint8_t> body);

// One LZ4 block (LZ4_compress_default) of raw.
Bytes lz4_block(std::span<const std::uint8_t> raw);
// A bundle's content: FF FF, the 32-bit size, the LZ4 block of inner. declared_size replaces
// the true size when given.
Bytes bundle_content_of(std::span<const std::uint8_t> inner);
Bytes bundle_content_of(std::span<const std::uint8_t> inner, std::uint32_t declared_size);
// A bundle frame on the raw stream (frame length c - 2) holding the frames in inner.
Bytes stream_bundle(std::span<const std::uint8_t> inner);
// A bundle frame inside decoded bundle contents (frame length c - 3).
Bytes inner_bundle(std::span<const std::uint8_t> inner);
// The same two around a given content (FF FF ...), e.g. a damaged one.
Bytes stream_bundle_frame(std::span<const std::uint8_t> content);
Bytes inner_bundle_frame(std::span<const std::uint8_t> content);
// inner wrapped in `levels` bundles, the outermost a stream bundle: levels = 1 is
// stream_bundle(inner), levels = 2 is stream_bundle(inner_bundle(inner)), and so on.
Bytes nested_bundle(std::span<const std::uint8_t> inner, std::size_t levels);

}  // namespace korvane::testing
