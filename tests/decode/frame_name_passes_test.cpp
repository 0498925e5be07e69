// The quick look that picks the name passes a frame needs, against a byte-by-byte reading of
// what each pass needs: frames of every short length, random and with the patterns planted
// at the ends and around the 16-byte steps of the quick look.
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

// The pass bits in the order the scan runs them.
constexpr std::uint8_t kContextPass = 0x01;
constexpr std::uint8_t kTaggedPass = 0x02;
constexpr std::uint8_t kMarkedPass = 0x04;

// Pass 1 needs a 36 and a 07 anywhere; pass 2 a byte F0..FF followed by A3 or 03; pass 3
// E0 or E2 followed by 07, 0F followed by 1D, or 04 or 00 followed by 4C.
std::uint8_t reference_passes(const Bytes& frame) {
  bool context = false;
  bool name_record = false;
  bool tagged = false;
  bool marked = false;
  for (std::size_t k = 0; k < frame.size(); ++k) {
    const std::uint8_t b = frame[k];
    context = context || b == 0x36;
    name_record = name_record || b == 0x07;
    if (k + 1 == frame.size()) break;
    const std::uint8_t next = frame[k + 1];
    tagged = tagged || (b >= 0xF0 && (next == 0xA3 || next == 0x03));
    marked = marked || ((b == 0xE0 || b == 0xE2) && next == 0x07) || (b == 0x0F && next == 0x1D) ||
             ((b == 0x04 || b == 0x00) && next == 0x4C);
  }
  return static_cast<std::uint8_t>((context && name_record ? kContextPass : 0) |
                                   (tagged ? kTaggedPass : 0) | (marked ? kMarkedPass : 0));
}

constexpr std::size_t kMaxLength = 80;
// Bytes that take part in no pattern.
constexpr std::uint8_t kFiller = 0x11;

// Positions worth planting at in a frame of n bytes: both ends and both sides of the
// 16-byte steps (the last step of the quick look overlaps the one before it).
std::vector<std::size_t> plant_positions(std::size_t n) {
  std::vector<std::size_t> out;
  for (std::size_t p : {std::size_t{0}, std::size_t{1}, std::size_t{14}, std::size_t{15},
                        std::size_t{16}, std::size_t{17}, std::size_t{31}, std::size_t{32}}) {
    if (p < n) out.push_back(p);
  }
  for (std::size_t back : {1, 2, 3, 16, 17, 18}) {
    if (back <= n) out.push_back(n - back);
  }
  return out;
}

struct Mismatches {
  std::vector<std::string> seen;
  // Which pass combinations the frames called for, so that none goes untried.
  std::uint8_t outcomes = 0;
  void check(const Bytes& frame) {
    const std::uint8_t got = frame_name_passes(frame);
    const std::uint8_t want = reference_passes(frame);
    outcomes |= static_cast<std::uint8_t>(1u << want);
    if (got != want && seen.size() < 10) {
      seen.push_back("[" + hex_dump(frame, 0, frame.size()) + "] got " + std::to_string(got) +
                     " want " + std::to_string(want));
    }
  }
};

TEST(FrameNamePasses, AgreesWithAByteByByteReading) {
  Mismatches mismatches;
  const auto check = [&](const Bytes& frame) { mismatches.check(frame); };

  // Random frames: bytes of any value, and bytes mostly inert with the pattern bytes mixed
  // in, so that every combination of passes (none included) comes up.
  const std::vector<std::uint8_t> inert = {0x11, 0x22, 0x80, 0xEF, 0xE1,
                                           0x05, 0x37, 0x4B, 0xA2, 0x1C};
  const std::vector<std::uint8_t> pattern = {0x36, 0x07, 0xF0, 0xFF, 0xF7, 0xA3, 0x03,
                                             0xE0, 0xE2, 0x0F, 0x1D, 0x04, 0x00, 0x4C};
  std::mt19937 rng(20261216);
  for (std::size_t n = 0; n <= kMaxLength; ++n) {
    for (int round = 0; round < 200; ++round) {
      Bytes any(n);
      Bytes mostly_inert(n);
      Bytes dense(n);
      for (std::size_t k = 0; k < n; ++k) {
        any[k] = static_cast<std::uint8_t>(rng());
        mostly_inert[k] =
            rng() % 8 == 0 ? pattern[rng() % pattern.size()] : inert[rng() % inert.size()];
        dense[k] = rng() % 2 == 0 ? pattern[rng() % pattern.size()] : inert[rng() % inert.size()];
      }
      check(any);
      check(mostly_inert);
      check(dense);
    }
  }

  // Each pair, and the two bytes of the context pass, planted in otherwise inert frames.
  const std::vector<std::pair<std::uint8_t, std::uint8_t>> pairs = {
      {0xF0, 0xA3},
      {0xFF, 0x03},
      {0xE0, 0x07},
      {0xE2, 0x07},
      {0x0F, 0x1D},
      {0x04, 0x4C},
      {0x00, 0x4C},
      {0x36, 0x07},
      {0x07, 0x36},
      // The reverse of a pair, and a first byte just outside its range, need no pass.
      {0xA3, 0xF0},
      {0xEF, 0xA3},
      {0xE1, 0x07},
      {0x4C, 0x04}};
  for (std::size_t n = 1; n <= kMaxLength; ++n) {
    check(Bytes(n, kFiller));
    for (std::size_t p : plant_positions(n)) {
      // One byte alone (the last byte included).
      for (std::uint8_t b : {0x36, 0x07, 0xA3, 0x03, 0x1D, 0x4C, 0xF0, 0x0F}) {
        Bytes frame(n, kFiller);
        frame[p] = b;
        check(frame);
      }
      if (p + 1 >= n) continue;
      for (const auto& [first, second] : pairs) {
        Bytes frame(n, kFiller);
        frame[p] = first;
        frame[p + 1] = second;
        check(frame);
      }
      // A 36 and a 07 apart: at the two ends, or one on each side of a step.
      for (std::size_t q : plant_positions(n)) {
        if (q == p) continue;
        Bytes frame(n, kFiller);
        frame[p] = 0x36;
        frame[q] = 0x07;
        check(frame);
      }
    }
  }

  EXPECT_TRUE(mismatches.seen.empty()) << ::testing::PrintToString(mismatches.seen);
  EXPECT_EQ(mismatches.outcomes, 0xFF) << "every combination of passes was called for";
}

}  // namespace
}  // namespace korvane::decode
