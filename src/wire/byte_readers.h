#pragma once
// Readers of one varint at a given offset, for code that looks at positions rather than
// walking fields: each reads through a ByteCursor (wire/byte_cursor.h), so the cursor's
// bounds tests and varint rules hold here too.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "wire/byte_cursor.h"

namespace korvane::wire {

struct Varint {
  std::uint32_t value = 0;
  std::size_t length = 0;  // bytes taken, 1..5
  bool operator==(const Varint&) const = default;
};

// The varint at position as a value and its length. Fails when position is not inside bytes,
// when a byte with the continuation bit is the last one available, or when a fifth byte has
// its high bit set.
inline std::optional<Varint> read_varint(std::span<const std::uint8_t> bytes,
                                         std::size_t position) {
  ByteCursor cursor(bytes, position);
  const std::optional<std::uint32_t> value = cursor.varint();
  if (!value) return std::nullopt;
  return Varint{*value, cursor.position() - position};
}

// The varint of exactly length bytes whose last byte is the one before end, read forwards from
// end - length; none when those bytes are not one varint of that length (or lie outside bytes).
inline std::optional<std::uint32_t> varint_ending_at(std::span<const std::uint8_t> bytes,
                                                     std::size_t end, std::size_t length) {
  if (end < length || end > bytes.size()) return std::nullopt;
  ByteCursor cursor(bytes, end - length);
  const std::optional<std::uint32_t> value = cursor.varint();
  if (!value || cursor.position() != end) return std::nullopt;
  return value;
}

// Looks for a varint of 1, 2 or 3 bytes that ends exactly at end, starts at or after
// lower_bound and lies in [minimum, maximum] ([minimum, maximum) when maximum_exclusive).
// Shorter candidates come first. One preceded by a byte with the high bit set may be the tail
// of a longer varint, so it is only kept as a fallback while a longer candidate is tried.
std::optional<std::uint32_t> find_varint_before(std::span<const std::uint8_t> bytes,
                                                std::size_t end, std::size_t lower_bound,
                                                std::uint32_t minimum, std::uint32_t maximum,
                                                bool maximum_exclusive);

}  // namespace korvane::wire
