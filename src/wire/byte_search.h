#pragma once
// The record scanners walk whole chunks looking for a marker byte; memchr finds the next
// candidate many bytes at a time where a byte-by-byte loop would test each one.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace korvane::wire {

// The first position p in [from, end) with bytes[p] == value, or end when there is none.
// end must not exceed bytes.size().
inline std::size_t find_byte(std::span<const std::uint8_t> bytes, std::size_t from, std::size_t end,
                             std::uint8_t value) {
  if (from >= end) return end;
  // A call to memchr costs more than a short span takes: one 16-byte compare inside bytes
  // covers the span, or a walk when bytes are shorter than that.
  if (end - from < 16) {
#if defined(__SSE2__)
    const std::size_t n = bytes.size();
    if (n >= 16) {
      const std::size_t at = std::min(from, n - 16);
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + at));
      unsigned mask = static_cast<unsigned>(
          _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(value)))));
      mask = (mask >> (from - at)) & ((1u << (end - from)) - 1);
      return mask != 0 ? from + static_cast<std::size_t>(__builtin_ctz(mask)) : end;
    }
#endif
    for (std::size_t p = from; p < end; ++p) {
      if (bytes[p] == value) return p;
    }
    return end;
  }
  const void* found = std::memchr(bytes.data() + from, value, end - from);
  if (found == nullptr) return end;
  return static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - bytes.data());
}

}  // namespace korvane::wire
