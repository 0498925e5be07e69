/*
 * Formats a clamped byte range as hex text by copying digit pairs from a table built at compile
 * time.
 */
#include "decode/hex_dump.h"

#include <algorithm>
#include <array>

namespace korvane::decode {
namespace {

// Both digits of every byte value, so each byte costs one table read.
constexpr std::array<char, 512> make_digit_pairs() {
  constexpr char kDigits[] = "0123456789ABCDEF";
  std::array<char, 512> pairs{};
  for (std::size_t value = 0; value < 256; ++value) {
    // Value 0x4F (79) puts '4' at index 158 and 'F' at 159.
    pairs[2 * value] = kDigits[value >> 4];
    pairs[2 * value + 1] = kDigits[value & 0x0F];
  }
  return pairs;
}

constexpr std::array<char, 512> kDigitPairs = make_digit_pairs();

}  // namespace

std::string hex_dump(std::span<const std::uint8_t> bytes, std::size_t start, std::size_t end) {
  // Clamping end first, then start to end, keeps the subtraction from wrapping.
  end = std::min(end, bytes.size());
  start = std::min(start, end);
  const std::size_t count = end - start;
  if (count == 0) return {};
  // Three bytes need 8 characters; the separators are already filled in.
  std::string text(3 * count - 1, ' ');
  char* out = text.data();
  for (std::size_t i = start; i < end; ++i) {
    const char* pair = &kDigitPairs[2 * bytes[i]];
    out[0] = pair[0];
    out[1] = pair[1];
    out += 3;
  }
  return text;
}

}  // namespace korvane::decode
