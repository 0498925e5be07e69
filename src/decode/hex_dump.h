#pragma once
// Hexadecimal text of byte ranges, for log lines and tools.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace korvane::decode {

// The bytes from start to end (both clamped to the length) as upper-case hex pairs joined by
// single spaces: "04 38 FF". Empty when the clamped range is empty.
std::string hex_dump(std::span<const std::uint8_t> bytes, std::size_t start, std::size_t end);

}  // namespace korvane::decode
