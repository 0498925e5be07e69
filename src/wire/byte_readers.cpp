#include "wire/byte_readers.h"

namespace korvane::wire {

std::optional<std::uint32_t> find_varint_before(std::span<const std::uint8_t> bytes,
                                                std::size_t end, std::size_t lower_bound,
                                                std::uint32_t minimum, std::uint32_t maximum,
                                                bool maximum_exclusive) {
  std::optional<std::uint32_t> fallback;
  for (std::size_t length = 1; length <= 3; ++length) {
    if (end < length) break;
    const std::size_t start = end - length;
    if (start < lower_bound || start >= bytes.size()) continue;
    ByteCursor cursor(bytes, start);
    const std::optional<std::uint32_t> value = cursor.varint();
    if (!value || cursor.position() != end) continue;
    const bool in_range =
        *value >= minimum && (maximum_exclusive ? *value < maximum : *value <= maximum);
    if (!in_range) continue;
    // A varint with a byte of the high bit before it may be the tail of a longer one.
    if (ByteCursor(bytes, start).behind(1).value_or(0) < 0x80) return value;
    if (!fallback) fallback = value;
  }
  return fallback;
}

}  // namespace korvane::wire
