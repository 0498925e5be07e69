/*
 * Reads varints in both directions on top of read_varint: forwards by stepping a cursor, and
 * backwards from a known end by trying start positions and keeping a decode whose length lands
 * exactly on that end.
 */
#include "decode/byte_readers.h"

namespace korvane::decode {

std::optional<std::uint32_t> next_varint(std::span<const std::uint8_t> bytes, std::size_t& cursor) {
  const std::optional<Varint> varint = read_varint(bytes, cursor);
  if (!varint) return std::nullopt;
  cursor += varint->length;
  // Only a fifth byte reaches bit 31 (its bit 3, shifted by 28).
  if ((varint->value & 0x8000'0000u) != 0) return std::nullopt;
  return varint->value;
}

std::optional<std::uint32_t> find_varint_before(std::span<const std::uint8_t> bytes,
                                                std::size_t end, std::size_t lower_bound,
                                                std::uint32_t minimum, std::uint32_t maximum,
                                                bool maximum_exclusive) {
  std::optional<std::uint32_t> fallback;
  for (std::size_t length = 1; length <= 3; ++length) {
    if (end < length) break;
    const std::size_t start = end - length;
    // An end beyond the bytes can still be reached by a longer candidate, which starts earlier, so
    // this goes on.
    if (start < lower_bound || start >= bytes.size()) continue;
    const std::optional<Varint> varint = read_varint(bytes, start);
    if (!varint || varint->length != length) continue;
    const std::uint32_t value = varint->value;
    const bool in_range =
        value >= minimum && (maximum_exclusive ? value < maximum : value <= maximum);
    if (!in_range) continue;
    // For 05 90 01 with end 3, the lone 01 follows a continuation byte and becomes the fallback;
    // 90 01 follows 05 and returns 144, if in range.
    if (start == 0 || bytes[start - 1] < 0x80) return value;
    if (!fallback) fallback = value;
  }
  return fallback;
}

}  // namespace korvane::decode
