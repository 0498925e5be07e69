#pragma once
// The record scanners walk whole chunks looking for a marker byte; memchr finds the next
// candidate many bytes at a time where a byte-by-byte loop would test each one.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace korvane::decode::detail {

// The first position p in [from, end) with bytes[p] == value, or end when there is none.
// end must not exceed bytes.size().
inline std::size_t find_byte(std::span<const std::uint8_t> bytes, std::size_t from, std::size_t end,
                             std::uint8_t value) {
  if (from >= end) return end;
  // A call to memchr costs more than a short walk.
  if (end - from < 16) {
    for (std::size_t p = from; p < end; ++p) {
      if (bytes[p] == value) return p;
    }
    return end;
  }
  const void* found = std::memchr(bytes.data() + from, value, end - from);
  if (found == nullptr) return end;
  return static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - bytes.data());
}

}  // namespace korvane::decode::detail
