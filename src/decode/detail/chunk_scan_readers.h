#pragma once
// Little-endian 16- and 64-bit fields of the record scanners. Callers test that the bytes
// remain; when they do not, the result is 0 rather than a read past the data.

#include <cstddef>
#include <cstdint>
#include <span>

namespace korvane::decode {

inline std::uint16_t read_le16(std::span<const std::uint8_t> bytes, std::size_t position) {
  if (position > bytes.size() || bytes.size() - position < 2) return 0;
  return static_cast<std::uint16_t>(bytes[position] | (bytes[position + 1] << 8));
}

inline std::uint64_t read_le64(std::span<const std::uint8_t> bytes, std::size_t position) {
  if (position > bytes.size() || bytes.size() - position < 8) return 0;
  std::uint64_t value = 0;
  for (std::size_t i = 8; i-- > 0;) value = (value << 8) | bytes[position + i];
  return value;
}

}  // namespace korvane::decode
