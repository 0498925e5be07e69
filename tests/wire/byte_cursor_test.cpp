#include "wire/byte_cursor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/frames.h"

namespace korvane::wire {
namespace {

using korvane::testing::Bytes;
using korvane::testing::hex;

// One read of the cursor, written as a letter: v varint, w varint31, b u8, h le16, l le32,
// q le64, s skip (of `skip` bytes), t try_varint, u try_varint31, m move_to (position `skip`).
struct Step {
  char read;
  std::optional<std::uint64_t> expected;  // absent: the read fails
  std::size_t position_after;
  std::size_t skip = 0;
};

// Each read in either of its forms: the one returning an optional, or (into) the one filling a
// variable and returning whether it read.
std::optional<std::uint64_t> run(ByteCursor& c, const Step& step, bool into) {
  auto widen = [](auto value) -> std::optional<std::uint64_t> {
    if (!value) return std::nullopt;
    return static_cast<std::uint64_t>(*value);
  };
  auto read_into = [](auto value, auto read) -> std::optional<std::uint64_t> {
    if (!read(value)) return std::nullopt;
    return static_cast<std::uint64_t>(value);
  };
  switch (step.read) {
    case 'v':
      return into ? read_into(std::uint32_t{}, [&](auto& v) { return c.varint(v); })
                  : widen(c.varint());
    case 'w':
      return into ? read_into(std::uint32_t{}, [&](auto& v) { return c.varint31(v); })
                  : widen(c.varint31());
    case 'b':
      return into ? read_into(std::uint8_t{}, [&](auto& v) { return c.u8(v); }) : widen(c.u8());
    case 'h':
      return into ? read_into(std::uint16_t{}, [&](auto& v) { return c.le16(v); })
                  : widen(c.le16());
    case 'l':
      return into ? read_into(std::uint32_t{}, [&](auto& v) { return c.le32(v); })
                  : widen(c.le32());
    case 'q':
      return into ? read_into(std::uint64_t{}, [&](auto& v) { return c.le64(v); })
                  : widen(c.le64());
    case 's':
      return c.skip(step.skip) ? std::optional<std::uint64_t>(0) : std::nullopt;
    case 't':
      return into ? read_into(std::uint32_t{}, [&](auto& v) { return c.try_varint(v); })
                  : widen(c.try_varint());
    case 'u':
      return into ? read_into(std::uint32_t{}, [&](auto& v) { return c.try_varint31(v); })
                  : widen(c.try_varint31());
    case 'm':
      c.move_to(step.skip);
      return 0;
  }
  ADD_FAILURE() << "unknown read " << step.read;
  return std::nullopt;
}

TEST(ByteCursor, ReadsInSequenceAndFailsForGood) {
  struct Case {
    const char* name;
    Bytes bytes;
    std::size_t start;
    std::vector<Step> steps;
    bool ok_after;
  };
  const Case cases[] = {
      {"varint then le32",
       hex("85 03 01 02 03 04"),
       0,
       {{'v', 389, 2}, {'l', 0x0403'0201, 6}},
       true},
      {"le16, u8, le64",
       hex("34 12 AB 01 02 03 04 05 06 07 08"),
       0,
       {{'h', 0x1234, 2}, {'b', 0xAB, 3}, {'q', 0x0807'0605'0403'0201, 11}},
       true},
      {"start past the end fails at once", hex("05"), 3, {{'b', std::nullopt, 3}}, false},
      {"varint running past the end", hex("85"), 0, {{'v', std::nullopt, 0}}, false},
      {"fifth varint byte with its high bit",
       hex("FF FF FF FF 80 00"),
       0,
       {{'v', std::nullopt, 0}},
       false},
      {"five-byte varint, all 32 bits", hex("FF FF FF FF 0F"), 0, {{'v', 0xFFFF'FFFF, 5}}, true},
      {"31-bit varint refuses bit 31 and stays",
       hex("80 80 80 80 08"),
       0,
       {{'w', std::nullopt, 0}},
       false},
      {"31-bit varint takes the largest", hex("FF FF FF FF 07"), 0, {{'w', 0x7FFF'FFFF, 5}}, true},
      // A short fixed-width read fails the way a short varint does.
      {"le32 with three bytes left", hex("01 02 03"), 0, {{'l', std::nullopt, 0}}, false},
      {"after a failure every read fails, even one that fits",
       hex("01 02 03"),
       0,
       {{'l', std::nullopt, 0}, {'b', std::nullopt, 0}, {'v', std::nullopt, 0}},
       false},
      {"skip to the end, then nothing",
       hex("01 02"),
       0,
       {{'s', 0, 2, 2}, {'b', std::nullopt, 2}},
       false},
      {"skip past the end stays", hex("01 02"), 1, {{'s', std::nullopt, 1, 2}}, false},
      {"an absent field leaves the cursor as it was",
       hex("07 85"),
       0,
       {{'t', 7, 1}, {'t', std::nullopt, 1}, {'u', std::nullopt, 1}, {'b', 0x85, 2}},
       true},
      {"a field needing bit 31 counts as absent",
       hex("80 80 80 80 08 05"),
       0,
       {{'u', std::nullopt, 0}, {'t', 0x8000'0000, 5}, {'u', 5, 6}},
       true},
      {"moving back and past the end",
       hex("85 03 01"),
       0,
       {{'v', 389, 2}, {'m', 0, 0, 0}, {'b', 0x85, 1}, {'m', 0, 1, 9}, {'m', 0, 3, 3}},
       true},
  };
  // Both forms of every read follow the same rules.
  for (const bool into : {false, true}) {
    for (const Case& c : cases) {
      const std::string name = std::string(c.name) + (into ? " (into)" : "");
      ByteCursor cursor(c.bytes, c.start);
      for (std::size_t i = 0; i < c.steps.size(); ++i) {
        const Step& step = c.steps[i];
        EXPECT_EQ(run(cursor, step, into), step.expected) << name << ", read " << i;
        EXPECT_EQ(cursor.position(), step.position_after) << name << ", read " << i;
      }
      EXPECT_EQ(cursor.ok(), c.ok_after) << name;
    }
  }
}

// Each varint alone, where the bytes end with it, and followed by more bytes, where it is read
// with room for the longest: both must give the same length and value. A cut varint is only
// cut where the bytes end.
TEST(ByteCursor, VarintsReadTheSameWhereverTheBytesEnd) {
  struct Case {
    const char* name;
    Bytes bytes;
    std::size_t length;  // 0: no varint
    std::uint32_t value;
    bool cut = false;
  };
  const Case cases[] = {
      {"one byte", hex("7F"), 1, 0x7F},
      {"two bytes", hex("85 03"), 2, 389},
      {"three bytes", hex("81 80 01"), 3, 0x4001},
      {"four bytes", hex("FF FF FF 7F"), 4, 0x0FFF'FFFF},
      {"five bytes, the last shifted by 28", hex("80 80 80 80 0F"), 5, 0xF000'0000},
      {"five bytes, the last's upper bits dropped", hex("80 80 80 80 7F"), 5, 0xF000'0000},
      {"fifth byte with its high bit", hex("80 80 80 80 80"), 0, 0},
      {"nothing", hex(""), 0, 0, true},
      {"cut after one byte", hex("80"), 0, 0, true},
      {"cut after three bytes", hex("FF FF FF"), 0, 0, true},
      {"cut after four bytes", hex("FF FF FF FF"), 0, 0, true},
  };
  for (const Case& c : cases) {
    for (const std::size_t trailing : {0, 1, 6}) {
      if (c.cut && trailing != 0) continue;
      Bytes bytes = c.bytes;
      bytes.insert(bytes.end(), trailing, 0x80);
      std::uint32_t value = 0;
      EXPECT_EQ(varint_at(bytes.data(), bytes.size(), value), c.length)
          << c.name << ", " << trailing << " after";
      if (c.length != 0) {
        EXPECT_EQ(value, c.value) << c.name << ", " << trailing << " after";
      }
    }
  }
}

TEST(ByteCursor, PeeksWithoutMovingOrFailing) {
  const Bytes bytes = hex("03 00 07");
  ByteCursor c(bytes, 1);
  EXPECT_EQ(c.peek(), std::optional<std::uint8_t>(0x00));
  EXPECT_EQ(c.peek(1), std::optional<std::uint8_t>(0x07));
  EXPECT_EQ(c.peek(2), std::nullopt);
  EXPECT_TRUE(c.next_is(0x00, 0x07));
  EXPECT_FALSE(c.next_is(0x03, 0x00));
  EXPECT_EQ(c.position(), 1u);
  EXPECT_TRUE(c.ok());
  EXPECT_EQ(c.remaining(), 2u);

  // A failed cursor has nothing left to look at.
  c.le32();
  EXPECT_FALSE(c.ok());
  EXPECT_EQ(c.remaining(), 0u);
  EXPECT_EQ(c.peek(), std::nullopt);
  EXPECT_FALSE(c.next_is(0x00, 0x07));
}

TEST(ByteCursor, ProbingOnACopyLeavesTheOriginal) {
  const Bytes bytes = hex("85 05");
  ByteCursor c(bytes);
  ByteCursor probe = c;
  EXPECT_EQ(probe.le32(), std::nullopt);
  EXPECT_TRUE(c.ok());
  EXPECT_EQ(c.varint(), std::optional<std::uint32_t>(0x285));
  EXPECT_TRUE(c.at_end());
}

// Fields that may be absent are read with the try_ forms: one that is not there leaves the
// cursor where it was and usable, so the next field is read from the same place.
TEST(ByteCursor, AnAbsentFieldLeavesTheCursorUsable) {
  const Bytes bytes = hex("80 80 80 80 08 05 03 00 07");
  ByteCursor c(bytes);
  EXPECT_EQ(c.try_varint31(), std::nullopt);  // needs bit 31
  EXPECT_EQ(c.position(), 0u);
  EXPECT_EQ(c.try_varint(), std::optional<std::uint32_t>(0x8000'0000));
  EXPECT_EQ(c.position(), 5u);
  EXPECT_EQ(c.try_varint31(), std::optional<std::uint32_t>(5));
  EXPECT_TRUE(c.next_is(0x03, 0x00));
  EXPECT_TRUE(c.next_is(0x03, 0x00, 0x07));
  EXPECT_FALSE(c.next_is(0x03, 0x00, 0x08));
  EXPECT_TRUE(c.ok());
  c.skip(3);
  EXPECT_EQ(c.try_varint(), std::nullopt);  // nothing left
  EXPECT_TRUE(c.ok());
  EXPECT_TRUE(c.at_end());
}

TEST(ByteCursor, TextsAndTheBytesBehind) {
  const Bytes bytes = hex("04 41 62 63 FF");
  ByteCursor c(bytes, 1);
  EXPECT_EQ(c.behind(1), std::optional<std::uint8_t>(0x04));
  EXPECT_EQ(c.behind(2), std::nullopt);  // before the start
  EXPECT_EQ(c.behind(0), std::nullopt);
  EXPECT_EQ(c.text(3), std::optional<std::string_view>("Abc"));
  EXPECT_EQ(c.position(), 4u);
  EXPECT_EQ(c.behind(3), std::optional<std::uint8_t>(0x41));
  const std::uint8_t marker[] = {0xFF};
  EXPECT_TRUE(c.next_is(marker));
  // A text longer than what is left fails like any read, and the cursor with it.
  EXPECT_EQ(c.text(2), std::nullopt);
  EXPECT_EQ(c.position(), 4u);
  EXPECT_FALSE(c.ok());
  EXPECT_EQ(c.behind(1), std::nullopt);
  EXPECT_FALSE(c.next_is(marker));
  // Moving a failed cursor keeps it failed.
  c.move_to(0);
  EXPECT_EQ(c.position(), 0u);
  EXPECT_EQ(c.u8(), std::nullopt);
}

}  // namespace
}  // namespace korvane::wire
