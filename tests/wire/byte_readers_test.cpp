/*
 * Checks three ways of reading varints, numbers stored in seven-bit groups, lowest first, with the
 * high bit set on each byte that has another after it. One reads forward from a position, one
 * reads back from an end with the length known, and one reads back without knowing the length and
 * has to choose between candidates. When no acceptable varint is there, they return an empty
 * optional.
 */
#include "wire/byte_readers.h"

#include <gtest/gtest.h>

#include <optional>

#include "support/frames.h"

namespace korvane::wire {
namespace {

using korvane::testing::Bytes;
using korvane::testing::hex;

TEST(ReadVarint, Values) {
  struct Case {
    const char* name;
    Bytes bytes;
    std::size_t position;
    std::optional<Varint> expected;
  };
  // Expected values pair the number with the bytes used: 85 03 gives 5 + 3 * 128 = 389 in 2. A
  // fifth byte is shifted by 28, so only its low four bits fit in 32: 7F there adds 0xF0000000.
  const Case cases[] = {
      {"empty", {}, 0, std::nullopt},
      {"position at the end", hex("05"), 1, std::nullopt},
      {"position past the end", hex("05"), 7, std::nullopt},
      {"one byte", hex("05"), 0, Varint{5, 1}},
      {"largest one-byte", hex("7F"), 0, Varint{127, 1}},
      {"two bytes", hex("85 03"), 0, Varint{389, 2}},
      {"at an offset", hex("00 80 01 FF"), 1, Varint{128, 2}},
      {"continuation on the last byte", hex("85"), 0, std::nullopt},
      {"continuation on the last of four", hex("FF FF FF FF"), 0, std::nullopt},
      {"five bytes, all value bits", hex("FF FF FF FF 0F"), 0, Varint{0xFFFF'FFFF, 5}},
      {"fifth byte's bits above 32 dropped", hex("80 80 80 80 7F"), 0, Varint{0xF000'0000, 5}},
      {"fifth byte with its high bit set", hex("FF FF FF FF 80 00"), 0, std::nullopt},
      {"non-minimal zero", hex("80 80 80 80 00"), 0, Varint{0, 5}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read_varint(c.bytes, c.position), c.expected) << c.name;
  }
}

// The salvage of spawn records reads a frame's length backwards from where its code starts:
// a varint of exactly the length asked for, or none.
TEST(VarintEndingAt, OnlyAVarintOfThatLengthEndingThere) {
  struct Case {
    const char* name;
    Bytes bytes;
    // Index just past the varint's last byte.
    std::size_t end;
    std::size_t length;
    std::optional<std::uint32_t> expected;
  };
  // Only the bytes inside the asked length are judged: the last must have its high bit clear and
  // those before it must have it set. So 03 alone reads as 3 even though 85 stands before it.
  const Case cases[] = {
      {"one byte", hex("AA 14 40"), 2, 1, 0x14},
      {"two bytes", hex("AA 85 03 40"), 3, 2, 389},
      {"three bytes", hex("81 80 01 40"), 3, 3, 16'385},
      {"one byte that ends a longer varint", hex("85 03 40"), 2, 1, 3},
      {"two bytes whose first continues nothing", hex("05 03 40"), 2, 2, std::nullopt},
      {"a varint that runs on past end", hex("AA 85 83 40"), 3, 2, std::nullopt},
      {"three bytes asked for, two there", hex("05 85 03"), 3, 3, std::nullopt},
      {"longer than the bytes before end", hex("85 03"), 2, 3, std::nullopt},
      {"end past the bytes", hex("14"), 2, 1, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(varint_ending_at(c.bytes, c.end, c.length), c.expected) << c.name;
  }
}

// A candidate preceded by a byte with its high bit set may be the tail of a longer varint, so it
// serves only as a fallback; one at the start or after a plain byte wins. In 81 90 85 03 both 389
// and 49 808 follow high bytes, and the shorter is kept. All four bytes together would give 6 375
// 425, within the range, yet are not chosen.
TEST(FindVarintBefore, Candidates) {
  struct Case {
    const char* name;
    Bytes bytes;
    std::size_t end;
    // Lowest index a candidate may start at: with 2, the 85 03 starting at 1 is left out and 3 is
    // the answer.
    std::size_t lower_bound;
    std::uint32_t minimum;
    std::uint32_t maximum;
    // When set, a value equal to maximum is refused.
    bool exclusive;
    std::optional<std::uint32_t> expected;
  };
  // 85 03 is 389; 90 85 03 is 49 808.
  const Case cases[] = {
      {"85 03 after a plain byte", hex("10 85 03"), 3, 0, 100, 9'999'999, false, 389},
      {"85 03 at the start", hex("85 03"), 2, 0, 100, 9'999'999, false, 389},
      {"85 03 after a high byte: the three-byte varint wins", hex("01 90 85 03"), 4, 0, 100,
       9'999'999, false, 49'808},
      {"three-byte varint at the start", hex("90 85 03"), 3, 0, 100, 9'999'999, false, 49'808},
      {"85 03 after a high byte, three-byte one also after a high byte", hex("81 90 85 03"), 4, 0,
       100, 9'999'999, false, 389},
      {"three-byte varint out of range: fallback", hex("01 90 85 03"), 4, 0, 100, 49'807, false,
       389},
      {"exclusive maximum", hex("01 90 85 03"), 4, 0, 100, 49'808, true, 389},
      {"inclusive maximum", hex("01 90 85 03"), 4, 0, 100, 49'808, false, 49'808},
      {"one-byte fallback replaced by a clean two-byte one", hex("10 85 03"), 3, 0, 3, 9'999'999,
       false, 389},
      {"lower bound keeps longer candidates out", hex("10 85 03"), 3, 2, 3, 9'999'999, false, 3},
      {"minimum", hex("10 85 03"), 3, 0, 390, 9'999'999, false, std::nullopt},
      {"candidate longer than its slot", hex("85 03"), 1, 0, 0, 9'999'999, false, std::nullopt},
      {"end beyond the data", hex("05"), 3, 0, 0, 9'999'999, false, std::nullopt},
      {"end 0", hex("05"), 0, 0, 0, 9'999'999, false, std::nullopt},
      {"end inside the data", hex("05 06 07"), 2, 0, 0, 100, false, 6},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(find_varint_before(c.bytes, c.end, c.lower_bound, c.minimum, c.maximum, c.exclusive),
              c.expected)
        << c.name;
  }
}

}  // namespace
}  // namespace korvane::wire
