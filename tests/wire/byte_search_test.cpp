// find_byte against a plain walk: every range of buffers up to past the 16-byte compare it
// uses for short spans, so that spans lie at the start, in the middle and at the very end of
// their buffer, with the byte at, before and after each of their ends.
#include "wire/byte_search.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace korvane::wire {
namespace {

TEST(FindByte, AgreesWithAPlainWalkOverEveryRange) {
  std::mt19937 rng(5);
  std::vector<std::string> mismatches;
  for (std::size_t n = 0; n <= 48; ++n) {
    for (int round = 0; round < 8; ++round) {
      // Few bytes of the value sought (0x8D), so that most spans lack it.
      std::vector<std::uint8_t> bytes(n, 0x11);
      for (std::size_t k = 0; k < n; ++k) {
        if (rng() % 7 == 0) bytes[k] = 0x8D;
      }
      const std::span<const std::uint8_t> view(bytes);
      for (std::size_t from = 0; from <= n + 1; ++from) {
        for (std::size_t end = 0; end <= n; ++end) {
          std::size_t want = end;
          for (std::size_t p = from; p < end; ++p) {
            if (bytes[p] == 0x8D) {
              want = p;
              break;
            }
          }
          const std::size_t got = find_byte(view, from, end, 0x8D);
          if (got != want && mismatches.size() < 10) {
            mismatches.push_back("n=" + std::to_string(n) + " [" + std::to_string(from) + ", " +
                                 std::to_string(end) + "): got " + std::to_string(got) + " want " +
                                 std::to_string(want));
          }
        }
      }
    }
  }
  EXPECT_TRUE(mismatches.empty()) << ::testing::PrintToString(mismatches);
}

}  // namespace
}  // namespace korvane::wire
