#include "decode/record_registry.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "decode/record_rows.h"

namespace korvane::decode {
namespace {

// The quick index against a plain look through the rows, for every one of the 65 536 codes:
// codes that share a first byte are told apart by the second, and a code without a row has
// no phase.
TEST(RecordRegistry, TheCodeIndexAgreesWithTheRowsForEveryCode) {
  for (unsigned first = 0; first < 256; ++first) {
    for (unsigned second = 0; second < 256; ++second) {
      std::uint8_t expected = 0;
      for (const RecordDecoder& row : detail::kRecordRows) {
        if (row.phase != RecordPhase::kWholeChunk && row.first == first && row.second == second) {
          expected |= phase_bit(row.phase);
        }
      }
      ASSERT_EQ(
          phases_for_code(static_cast<std::uint8_t>(first), static_cast<std::uint8_t>(second)),
          expected)
          << first << " " << second;
    }
  }
  // 41 36 is both a spawn (before the name scan) and a death (after it); 41 37 is neither.
  EXPECT_EQ(phases_for_code(0x41, 0x36),
            phase_bit(RecordPhase::kBeforeNameScan) | phase_bit(RecordPhase::kAfterNameScan));
  EXPECT_EQ(phases_for_code(0x41, 0x37), 0);
  EXPECT_EQ(phases_for_code(0x05, 0x38), phase_bit(RecordPhase::kOverTimeFallback));
}

}  // namespace
}  // namespace korvane::decode
