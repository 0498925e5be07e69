// The skill-hint search and the name pre-scan's look in each form the processor runs, against
// a byte-by-byte reading: every short length, random bytes and patterns planted at both ends
// and on each side of the wide form's 64-byte steps, cut off by the end of the bytes.
#include "decode/detail/pattern_scans.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "decode/frame_name_scan.h"
#include "decode/hex_dump.h"
#include "support/frames.h"

namespace korvane::decode {
namespace {

using testing::Bytes;

std::size_t reference_hint_start(const Bytes& bytes) {
  for (std::size_t w = 0; w + 5 <= bytes.size(); ++w) {
    if (bytes[w] == 0x08 && (bytes[w + 1] == 0x3B || bytes[w + 1] == 0x3D) &&
        bytes[w + 2] == 0x38 && bytes[w + 3] == 0x00 && bytes[w + 4] == 0x00) {
      return w;
    }
  }
  return bytes.size();
}

// The levels tried: random bytes over the pattern's own values, and the pattern (or the start
// of it, up to where the bytes end) planted at every position of interest.
std::vector<Bytes> hint_levels() {
  std::mt19937 rng(41);
  const Bytes hint = testing::hex("08 3D 38 00 00");
  const Bytes other_hint = testing::hex("08 3B 38 00 00");
  const std::uint8_t values[] = {0x08, 0x3B, 0x3D, 0x38, 0x00, 0x11};
  std::vector<Bytes> levels;
  for (std::size_t n = 0; n <= 200; ++n) {
    for (int round = 0; round < 6; ++round) {
      Bytes bytes(n);
      for (std::uint8_t& b : bytes) b = values[rng() % std::size(values)];
      levels.push_back(bytes);
    }
    for (std::size_t at :
         {std::size_t{0}, std::size_t{1}, std::size_t{59}, std::size_t{60}, std::size_t{63},
          std::size_t{64}, std::size_t{65}, std::size_t{127}, std::size_t{128}, n > 5 ? n - 5 : 0,
          n > 4 ? n - 4 : 0, n > 1 ? n - 1 : 0}) {
      for (const Bytes* pattern : {&hint, &other_hint}) {
        Bytes bytes(n, 0x11);
        for (std::size_t k = 0; k < pattern->size() && at + k < n; ++k)
          bytes[at + k] = (*pattern)[k];
        levels.push_back(bytes);
      }
    }
  }
  // A near miss (a wrong fourth byte) before a real hint.
  levels.push_back(testing::hex("08 3D 38 01 00 08 3B 38 00 00"));
  return levels;
}

TEST(PatternScans, SkillHintStartAgreesWithAByteByByteSearch) {
  std::vector<std::string> mismatches;
  std::size_t found = 0;
  for (const Bytes& bytes : hint_levels()) {
    const std::size_t want = reference_hint_start(bytes);
    found += want < bytes.size();
    std::vector<std::pair<const char*, std::size_t>> got = {
        {"narrow", detail::skill_hint_start_narrow(bytes)},
        {"chosen", detail::skill_hint_start(bytes)}};
    if (detail::wide_scans_available())
      got.emplace_back("wide", detail::skill_hint_start_wide(bytes));
    for (const auto& [form, at] : got) {
      if (at != want && mismatches.size() < 10) {
        mismatches.push_back(std::string(form) + " [" + hex_dump(bytes, 0, bytes.size()) +
                             "] got " + std::to_string(at) + " want " + std::to_string(want));
      }
    }
  }
  EXPECT_TRUE(mismatches.empty()) << ::testing::PrintToString(mismatches);
  EXPECT_GT(found, 500u) << "the levels hold hints";
}

// The wide look gives the narrow one's bits on frames of every length up to a few steps, the
// bytes drawn from those the look tells apart; the narrow one is checked against a
// byte-by-byte reading by the name-pass tests.
TEST(PatternScans, WideNameLookAgreesWithTheNarrowOne) {
  if (!detail::wide_scans_available()) GTEST_SKIP() << "no AVX-512 on this processor";
  const std::uint8_t values[] = {0x36, 0x07, 0xA3, 0x03, 0x1D, 0x4C, 0xF0, 0xFF, 0xEF,
                                 0xE0, 0xE2, 0xE1, 0x0F, 0x04, 0x00, 0x11, 0x05, 0x37};
  std::mt19937 rng(43);
  std::vector<std::string> mismatches;
  std::uint8_t seen = 0;
  for (std::size_t n = 0; n <= 200; ++n) {
    for (int round = 0; round < 60; ++round) {
      Bytes bytes(n, 0x11);
      // Few pattern bytes, so that most frames lack some of the needs.
      const std::size_t planted = rng() % 4;
      for (std::size_t k = 0; k < planted && n > 0; ++k) {
        bytes[rng() % n] = values[rng() % std::size(values)];
        if (n > 1 && rng() % 2 == 0) {
          const std::size_t at = rng() % (n - 1);
          bytes[at] = values[rng() % std::size(values)];
          bytes[at + 1] = values[rng() % std::size(values)];
        }
      }
      const std::uint8_t narrow = detail::name_needs_narrow(bytes);
      const std::uint8_t wide = detail::name_needs_wide(bytes);
      seen |= narrow;
      if (narrow != wide && mismatches.size() < 10) {
        mismatches.push_back("[" + hex_dump(bytes, 0, bytes.size()) + "] narrow " +
                             std::to_string(narrow) + " wide " + std::to_string(wide));
      }
    }
  }
  EXPECT_TRUE(mismatches.empty()) << ::testing::PrintToString(mismatches);
  EXPECT_EQ(seen, 0x0F) << "every need came up";
}

}  // namespace
}  // namespace korvane::decode
