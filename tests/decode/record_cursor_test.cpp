/*
 * Drives a RecordCursor through scripted reads and checks after each one that the value, position,
 * remaining count and end flag match the script. A script is a list of Steps, and run() turns one
 * Step into one cursor call, folding success and value into an optional. The reads of a case share
 * one cursor, so each starts where the one before left it, and a refused read must leave it
 * usable. The two-byte comparison is tested separately, with a new cursor for each expectation.
 */
#include "decode/detail/record_cursor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "support/frames.h"

namespace korvane::decode::detail {
namespace {

using korvane::testing::Bytes;
using korvane::testing::hex;

// One read, written as a letter: v varint, w varint31, l le32, s skip (of `arg` bytes),
// p peek (`arg` bytes on), m move_to (offset `arg`).
struct Step {
  char read;
  std::optional<std::uint32_t> expected;  // absent: the read cannot be made
  // Counted from the first byte of the buffer, not from the case's start offset.
  std::size_t offset_after;
  // Ignored by v, w and l; a p step that leaves it out peeks at the current byte.
  std::size_t arg = 0;
};

// A skip or move_to yields no number and reports 0 once made, which is why the rows expect 0 for
// them. A refused read gives nullopt, so it cannot be mistaken for a real zero.
std::optional<std::uint32_t> run(RecordCursor& c, const Bytes& bytes, const Step& step) {
  std::uint32_t value = 0;
  std::uint8_t byte = 0;
  bool read = false;
  switch (step.read) {
    case 'v':
      read = c.varint(value);
      break;
    case 'w':
      read = c.varint31(value);
      break;
    case 'l':
      read = c.le32(value);
      break;
    case 's':
      read = c.skip(step.arg);
      break;
    case 'p':
      read = c.peek(step.arg, byte);
      value = byte;
      break;
    case 'm':
      c.move_to(bytes.data() + step.arg);
      read = true;
      break;
    default:
      ADD_FAILURE() << "unknown read " << step.read;
  }
  if (!read) return std::nullopt;
  return value;
}

TEST(RecordCursor, AReadThatCannotBeMadeLeavesThePosition) {
  struct Case {
    const char* name;
    Bytes bytes;
    std::size_t start;
    std::vector<Step> steps;
  };
  // 85 03 is 5 + 3 x 128 = 389. 80 80 80 80 08 is 8 << 28, bit 31 alone: varint31 refuses it, and
  // varint then reads the same five bytes from the unmoved position.
  const Case cases[] = {
      {"varint, le32, then nothing left",
       hex("85 03 01 02 03 04"),
       0,
       {{'v', 389, 2}, {'l', 0x0403'0201, 6}, {'v', std::nullopt, 6}, {'p', std::nullopt, 6}}},
      // Unlike a ByteCursor, a read that fits still works after one that did not.
      {"a short le32, then a byte that fits",
       hex("01 02 03"),
       0,
       {{'l', std::nullopt, 0}, {'w', 1, 1}}},
      {"a varint cut by the end", hex("05 85"), 1, {{'v', std::nullopt, 1}, {'p', 0x85, 1}}},
      {"bit 31 refused by varint31 only",
       hex("80 80 80 80 08 05"),
       0,
       {{'w', std::nullopt, 0}, {'v', 0x8000'0000, 5}, {'w', 5, 6}}},
      {"the largest 31-bit value", hex("FF FF FF FF 07"), 0, {{'w', 0x7FFF'FFFF, 5}}},
      {"skips to the end but not past it",
       hex("01 02 03"),
       1,
       {{'s', std::nullopt, 1, 3}, {'s', 0, 3, 2}, {'s', 0, 3, 0}}},
      {"peeks without moving",
       hex("03 00 07"),
       1,
       {{'p', 0x00, 1, 0}, {'p', 0x07, 1, 1}, {'p', std::nullopt, 1, 2}}},
      {"moves back to a position taken before",
       hex("85 03 01"),
       0,
       {{'v', 389, 2}, {'m', 0, 0, 0}, {'w', 389, 2}, {'w', 1, 3}}},
  };
  for (const Case& c : cases) {
    RecordCursor cursor(c.bytes, c.start);
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      EXPECT_EQ(run(cursor, c.bytes, step), step.expected) << c.name << ", read " << i;
      EXPECT_EQ(cursor.position() - c.bytes.data(), static_cast<std::ptrdiff_t>(step.offset_after))
          << c.name << ", read " << i;
      EXPECT_EQ(cursor.remaining(), c.bytes.size() - step.offset_after) << c.name << ", read " << i;
      EXPECT_EQ(cursor.at_end(), step.offset_after == c.bytes.size()) << c.name << ", read " << i;
    }
  }
}

TEST(RecordCursor, NextIsLooksAtTwoBytesInBounds) {
  const Bytes bytes = hex("04 38 01");
  EXPECT_TRUE(RecordCursor(bytes, 0).next_is(0x04, 0x38));
  EXPECT_FALSE(RecordCursor(bytes, 0).next_is(0x04, 0x39));
  EXPECT_FALSE(RecordCursor(bytes, 1).next_is(0x04, 0x38));
  // One byte left: the second is not there to compare.
  EXPECT_FALSE(RecordCursor(bytes, 2).next_is(0x01, 0x00));
  EXPECT_FALSE(RecordCursor(bytes, 3).next_is(0x01, 0x00));
}

}  // namespace
}  // namespace korvane::decode::detail
