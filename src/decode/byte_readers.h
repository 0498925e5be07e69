#pragma once
// Bounds-checked readers over the game's byte layouts: LEB128 varints (at most five bytes, the
// fifth contributing its bits shifted by 28 to a 32-bit value) and little-endian integers.
// Every reader tests the length before it reads and reports failure instead.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace korvane::decode {

struct Varint {
  std::uint32_t value = 0;
  std::size_t length = 0;  // bytes taken, 1..5
  bool operator==(const Varint&) const = default;
};

// Fails when position is not inside bytes, when a byte with the continuation bit is the last
// one available, or when a fifth byte has its high bit set.
inline std::optional<Varint> read_varint(std::span<const std::uint8_t> bytes,
                                         std::size_t position) {
  if (position >= bytes.size()) return std::nullopt;
  const std::size_t available = bytes.size() - position;
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 5; ++i) {
    if (i >= available) return std::nullopt;
    const std::uint8_t byte = bytes[position + i];
    if (i == 4 && (byte & 0x80) != 0) return std::nullopt;
    value |= static_cast<std::uint32_t>(byte & 0x7F) << (7 * i);
    if ((byte & 0x80) == 0) return Varint{value, i + 1};
  }
  return std::nullopt;
}

// Reads the varint at cursor. On success the cursor moves past it. An unreadable varint fails
// and leaves the cursor alone; a five-byte one whose value needs bit 31 (fifth byte bit 3)
// moves the cursor and still fails, since the value is outside the signed 31-bit range.
std::optional<std::uint32_t> next_varint(std::span<const std::uint8_t> bytes, std::size_t& cursor);

// Looks for a varint of 1, 2 or 3 bytes that ends exactly at end, starts at or after
// lower_bound and lies in [minimum, maximum] ([minimum, maximum) when maximum_exclusive).
// Shorter candidates come first. One preceded by a byte with the high bit set may be the tail
// of a longer varint, so it is only kept as a fallback while a longer candidate is tried.
std::optional<std::uint32_t> find_varint_before(std::span<const std::uint8_t> bytes,
                                                std::size_t end, std::size_t lower_bound,
                                                std::uint32_t minimum, std::uint32_t maximum,
                                                bool maximum_exclusive);

}  // namespace korvane::decode
