// decode_lz4_block against liblz4 after the zero-offset walk: the same blocks accepted, the
// same bytes produced, and nothing written past the capacity. The first two input bytes give
// the capacity, the rest is the block.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "support/lz4_reference.h"
#include "wire/lz4_block.h"

namespace {
void check(bool ok) {
  if (!ok) __builtin_trap();
}
constexpr std::size_t kGuard = 64;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t capacity = static_cast<std::size_t>(data[0] | data[1] << 8);
  const std::vector<std::uint8_t> block(data + 2, data + size);
  std::vector<std::uint8_t> out(capacity + kGuard, 0xA5);
  const auto produced = korvane::wire::decode_lz4_block(block, out.data(), capacity);
  const auto expected = korvane::testing::lz4_reference_decode(block, capacity);
  check(std::all_of(out.begin() + static_cast<std::ptrdiff_t>(capacity), out.end(),
                    [](std::uint8_t b) { return b == 0xA5; }));
  check(produced.has_value() == expected.has_value());
  if (!produced) return 0;
  check(*produced == expected->size());
  check(std::equal(expected->begin(), expected->end(), out.begin()));
  return 0;
}
