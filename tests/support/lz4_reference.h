#pragma once
// The meaning of decode_lz4_block in two plain steps, for comparing against it: a walk over
// the block's sequences refusing any match offset of 0, then liblz4's LZ4_decompress_safe.
// Header-only, so fuzz programs can use it too.

#include <lz4.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace korvane::testing {

// Whether a sequence of the block, as a decoder reads them from the start, has a zero offset.
// Structure it cannot read ends the walk with false: the decoder refuses such a block anyway.
inline bool lz4_has_zero_offset(std::span<const std::uint8_t> block) {
  std::size_t p = 0;
  const std::size_t end = block.size();
  for (;;) {
    if (p >= end) return false;
    const std::uint8_t token = block[p++];
    std::size_t literals = token >> 4;
    if (literals == 15) {
      std::uint8_t extra = 255;
      while (extra == 255) {
        if (p >= end) return false;
        extra = block[p++];
        literals += extra;
      }
    }
    if (literals > end - p) return false;
    p += literals;
    if (p == end) return false;  // the last sequence holds literals only
    if (end - p < 2) return false;
    if (block[p] == 0 && block[p + 1] == 0) return true;
    p += 2;
    if ((token & 0x0F) == 0x0F) {
      std::uint8_t extra = 255;
      while (extra == 255) {
        if (p >= end) return false;
        extra = block[p++];
      }
    }
  }
}

// The bytes a block decodes to with the given capacity, or none.
inline std::optional<std::vector<std::uint8_t>> lz4_reference_decode(
    std::span<const std::uint8_t> block, std::size_t capacity) {
  if (block.size() > static_cast<std::size_t>(INT_MAX) || capacity > INT_MAX) return std::nullopt;
  if (lz4_has_zero_offset(block)) return std::nullopt;
  std::vector<std::uint8_t> out(capacity);
  const int produced = LZ4_decompress_safe(
      reinterpret_cast<const char*>(block.data()), reinterpret_cast<char*>(out.data()),
      static_cast<int>(block.size()), static_cast<int>(capacity));
  if (produced < 0) return std::nullopt;
  out.resize(static_cast<std::size_t>(produced));
  return out;
}

}  // namespace korvane::testing
