#include "decode/lz4_block.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "support/frames.h"
#include "support/lz4_reference.h"

namespace korvane::decode {
namespace {

using korvane::testing::Bytes;
using korvane::testing::concat;
using korvane::testing::hex;

constexpr std::uint8_t kGuard = 0xA5;
constexpr std::size_t kGuardBytes = 64;

// Decodes into a buffer of exactly capacity bytes, dirtied first and followed by guard bytes
// that must stay untouched.
std::optional<Bytes> decode(const Bytes& block, std::size_t capacity, std::uint8_t dirt = 0xEE) {
  Bytes out(capacity + kGuardBytes, dirt);
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(capacity), out.end(), kGuard);
  const std::optional<std::size_t> produced = decode_lz4_block(block, out.data(), capacity);
  EXPECT_TRUE(std::all_of(out.begin() + static_cast<std::ptrdiff_t>(capacity), out.end(),
                          [](std::uint8_t b) { return b == kGuard; }))
      << "wrote past the capacity";
  if (!produced) return std::nullopt;
  EXPECT_LE(*produced, capacity);
  out.resize(*produced);
  return out;
}

// Sequences written by hand: literals, then a match of the given offset and length (none for
// the last sequence), lengths of 15 and more extended.
struct Sequence {
  Bytes literals;
  std::uint16_t offset = 0;
  std::size_t match = 0;  // 0 for the last sequence
};

void put_extension(Bytes& out, std::size_t rest) {
  while (rest >= 255) {
    out.push_back(255);
    rest -= 255;
  }
  out.push_back(static_cast<std::uint8_t>(rest));
}

Bytes block_of(const std::vector<Sequence>& sequences) {
  Bytes out;
  for (const Sequence& s : sequences) {
    const std::size_t lit = s.literals.size();
    const std::size_t ml = s.match == 0 ? 0 : s.match - 4;
    out.push_back(static_cast<std::uint8_t>(std::min<std::size_t>(lit, 15) << 4 |
                                            std::min<std::size_t>(ml, 15)));
    if (lit >= 15) put_extension(out, lit - 15);
    out.insert(out.end(), s.literals.begin(), s.literals.end());
    if (s.match == 0) break;
    out.push_back(static_cast<std::uint8_t>(s.offset));
    out.push_back(static_cast<std::uint8_t>(s.offset >> 8));
    if (ml >= 15) put_extension(out, ml - 15);
  }
  return out;
}

Bytes text(std::size_t n, std::uint8_t first = 'a') {
  Bytes out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(first + i % 26);
  return out;
}

TEST(Lz4Block, AcceptsAndRefusesAsTheFormatSays) {
  struct Case {
    const char* name;
    Bytes block;
    std::size_t capacity;
    std::optional<Bytes> expected;
  };
  const Bytes five = text(5);
  const Bytes long_run = text(300);
  const std::vector<Sequence> good = {{text(20), 20, 40}, {text(30), 7, 9}, {five}};
  const Bytes good_output = [] {
    const Bytes t20 = text(20);
    Bytes out = concat({t20, t20, t20});
    const Bytes t = text(30);
    out.insert(out.end(), t.begin(), t.end());
    for (int i = 0; i < 9; ++i) out.push_back(out[out.size() - 7]);
    out.insert(out.end(), t.begin(), t.begin() + 5);
    return out;
  }();
  const Case cases[] = {
      {"literals only", block_of({{text(3)}}), 3, text(3)},
      {"literals only, room to spare", block_of({{text(3)}}), 50, text(3)},
      {"literals past the capacity", block_of({{text(3)}}), 2, std::nullopt},
      {"a single zero byte into no room", hex("00"), 0, Bytes{}},
      {"anything else into no room", hex("10 41"), 0, std::nullopt},
      {"empty block", Bytes{}, 10, std::nullopt},
      {"matches near and far from the end", block_of(good), good_output.size(), good_output},
      {"the same with a large capacity", block_of(good), 4000, good_output},
      {"long literal run, then a run of one byte", block_of({{long_run, 1, 200}, {five}}), 600,
       concat({long_run, Bytes(200, long_run.back()), five})},
      // A zero offset is refused wherever the decoder meets it.
      {"zero offset in the first sequence", block_of({{text(20), 0, 40}, {five}}), 200,
       std::nullopt},
      {"zero offset in the last match", block_of({{text(20), 20, 40}, {text(3), 0, 6}, {five}}),
       200, std::nullopt},
      {"zero offset after a long literal run", block_of({{long_run, 0, 4}, {five}}), 600,
       std::nullopt},
      {"zero offset close to the output's end", block_of({{text(8), 0, 4}, {five}}), 17,
       std::nullopt},
      {"zero offset with an extended length", block_of({{text(8), 0, 100}, {five}}), 400,
       std::nullopt},
      // What only the block format refuses.
      {"offset reaching before the output", block_of({{text(8), 9, 4}, {five}}), 100, std::nullopt},
      {"offset reaching exactly the first byte", block_of({{text(8), 8, 4}, {five}}), 100,
       concat({text(8), text(4), five})},
      // A match starts at least 12 bytes and ends at least 5 bytes before the capacity.
      {"match starting 12 bytes before the end", block_of({{text(8), 8, 7}, {five}}), 20,
       concat({text(8), text(7), five})},
      {"match starting 11 bytes before the end", block_of({{text(9), 9, 6}, {five}}), 20,
       std::nullopt},
      {"match ending 4 bytes before the end", block_of({{text(8), 8, 8}, {text(4)}}), 20,
       std::nullopt},
      // liblz4 lets a sequence whose literals end within 8 bytes of the block's end go on to
      // a match when it is decoded with output room to spare, so a last sequence may then be
      // empty: far from the capacity's end, and close to it through the short-sequence path.
      {"last literals empty, far from the capacity's end", block_of({{text(14), 14, 4}, {Bytes{}}}),
       1000, concat({text(14), text(4)})},
      {"last literals empty, close to the capacity's end", block_of({{text(14), 14, 4}, {Bytes{}}}),
       40, concat({text(14), text(4)})},
      {"the same without room for the short-sequence path",
       block_of({{text(14), 14, 4}, {Bytes{}}}), 31, std::nullopt},
      {"output past the capacity", block_of(good), good_output.size() - 1, std::nullopt},
      {"block cut inside the last literals",
       [&] {
         Bytes b = block_of(good);
         b.pop_back();
         return b;
       }(),
       4000, std::nullopt},
      {"block going on after its last literals",
       [&] {
         Bytes b = block_of(good);
         b.push_back(0x00);
         return b;
       }(),
       4000, std::nullopt},
      {"literal length extension running off the end", hex("F0 FF FF"), 4000, std::nullopt},
      {"match length extension running off the end", concat({hex("1F 41 01 00"), Bytes(8, 0xFF)}),
       4000, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode(c.block, c.capacity), c.expected) << c.name;
    EXPECT_EQ(testing::lz4_reference_decode(c.block, c.capacity), c.expected)
        << c.name << " (reference)";
  }
}

// Blocks made to land on every rule: random sequences with lengths around the points where
// the format or the wide copies change behaviour, offsets that are 0, short, long or reach
// before the output, capacities around the true size, and some of them damaged after.
Bytes random_block(std::mt19937& rng, std::size_t& size) {
  const auto pick = [&rng](std::initializer_list<std::size_t> options) {
    return *(options.begin() + rng() % options.size());
  };
  Bytes out;
  size = 0;
  const std::size_t count = rng() % 10;
  for (std::size_t s = 0; s <= count; ++s) {
    const bool last = s == count;
    std::size_t lit = pick({0, 1, 2, 5, 8, 13, 14, 15, 16, 17, 31, 32, 33, 270, 600});
    if (rng() % 3 == 0) lit = rng() % 24;
    const std::size_t ml = pick({4, 5, 8, 17, 18, 19, 20, 32, 64, 100, 273, 600});
    Bytes literals(lit);
    for (auto& b : literals) b = static_cast<std::uint8_t>(rng() % 3 == 0 ? 0 : rng());
    std::uint16_t offset = 0;
    const std::size_t before = size + lit;
    switch (rng() % 8) {
      case 0:
        offset = rng() % 30 == 0 ? 0 : 1;
        break;
      case 1:
        offset = static_cast<std::uint16_t>(1 + rng() % 7);
        break;
      case 2:
        offset = static_cast<std::uint16_t>(8 + rng() % 10);
        break;
      case 3:
        offset = static_cast<std::uint16_t>(std::min<std::size_t>(before + 1, 65535));
        break;
      default:
        offset = static_cast<std::uint16_t>(1 + rng() % std::max<std::size_t>(before, 1));
        break;
    }
    Sequence seq{literals, offset, last ? 0 : ml};
    const Bytes b = block_of({seq});
    out.insert(out.end(), b.begin(), b.end());
    size += lit + (last ? 0 : ml);
  }
  switch (rng() % 6) {
    case 0:
      out[rng() % out.size()] = static_cast<std::uint8_t>(rng());
      break;
    case 1:
      out.resize(rng() % (out.size() + 1));
      break;
    case 2:
      out.push_back(static_cast<std::uint8_t>(rng()));
      break;
    default:
      break;
  }
  return out;
}

// What a compressor makes of data like the game's: repeated records with varying fields.
Bytes compressed_block(std::mt19937& rng, std::size_t& size) {
  Bytes raw;
  const std::size_t records = rng() % 80;
  for (std::size_t r = 0; r < records; ++r) {
    const Bytes record = {0x04,
                          0x38,
                          static_cast<std::uint8_t>(rng() % 4),
                          0x00,
                          0x00,
                          static_cast<std::uint8_t>(rng()),
                          0x20,
                          0x01,
                          0x00,
                          0x00,
                          static_cast<std::uint8_t>(rng() % 7)};
    raw.insert(raw.end(), record.begin(), record.end());
    raw.insert(raw.end(), rng() % 12, static_cast<std::uint8_t>(rng() % 3));
  }
  size = raw.size();
  Bytes block = testing::lz4_block(raw);
  if (rng() % 4 == 0 && !block.empty()) block[rng() % block.size()] ^= 1u << (rng() % 8);
  return block;
}

// A refused block tells how far it got: what it wrote before the refusal, and no more input
// than it holds. A search that tries many places as blocks pays by this.
TEST(Lz4Block, ARefusalTellsHowFarTheBlockGot) {
  struct Case {
    const char* name;
    Bytes block;
    std::size_t capacity;
    std::size_t written;
  };
  // 'a', then a match of offset 1 and the given length, then a sequence whose offset is 0.
  const auto long_run_then_zero_offset = [](std::size_t match) {
    return concat({block_of({{{'a'}, 1, match}}), Bytes(24, 0)});
  };
  const Case cases[] = {
      {"an offset of 0 at once", Bytes(30, 0), 100, 0},
      {"an offset before the output's start",
       concat({hex("40"), text(4), hex("05 00"), Bytes(30, 0)}), 100, 4},
      {"a long run, then an offset of 0", long_run_then_zero_offset(17'869), 30'000, 17'870},
      {"a run that does not fit", long_run_then_zero_offset(17'869), 1'000, 1},
      {"the same near the end of a small output", long_run_then_zero_offset(40), 60, 41},
  };
  for (const Case& c : cases) {
    Bytes out(c.capacity);
    Lz4Work work;
    work.read = work.written = 12'345;
    EXPECT_FALSE(decode_lz4_block(c.block, out.data(), c.capacity, &work)) << c.name;
    EXPECT_EQ(work.written, c.written) << c.name;
    EXPECT_GT(work.read, 0U) << c.name;
    EXPECT_LE(work.read, c.block.size()) << c.name;
  }
}

TEST(Lz4Block, MatchesLiblz4AfterTheZeroOffsetWalk) {
  std::mt19937 rng(20260);
  std::size_t accepted = 0;
  std::size_t refused_for_zero_offset = 0;
  for (int round = 0; round < 40'000; ++round) {
    std::size_t size = 0;
    const Bytes block = round % 4 == 0 ? compressed_block(rng, size) : random_block(rng, size);
    std::size_t capacity = size;
    switch (rng() % 4) {
      case 0:
        capacity = size + rng() % 80;
        break;
      case 1:
        capacity = size > 20 ? size - rng() % 20 : size;
        break;
      case 2:
        capacity = rng() % 200;
        break;
      default:
        break;
    }
    const auto expected = testing::lz4_reference_decode(block, capacity);
    const auto got = decode(block, capacity, static_cast<std::uint8_t>(round));
    ASSERT_EQ(got, expected) << "round " << round << " capacity " << capacity << " block "
                             << ::testing::PrintToString(block);
    if (expected) ++accepted;
    if (testing::lz4_has_zero_offset(block)) ++refused_for_zero_offset;
  }
  // The generator reaches both sides of the comparison.
  EXPECT_GT(accepted, 5'000U);
  EXPECT_GT(refused_for_zero_offset, 200U);
}

}  // namespace
}  // namespace korvane::decode
