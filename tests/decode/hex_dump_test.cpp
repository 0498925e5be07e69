/*
 * Checks that hex_dump writes a byte range as uppercase two-digit pairs with single blanks between
 * them, and that hex turns such text back into the same bytes.
 */
#include "decode/hex_dump.h"

#include <gtest/gtest.h>

#include "support/frames.h"

namespace korvane::decode {
namespace {

using korvane::testing::Bytes;
using korvane::testing::hex;

TEST(HexDump, RangesAreClamped) {
  const Bytes bytes = hex("00 0A 7F FF");
  struct Case {
    const char* name;
    std::size_t start;
    std::size_t end;
    std::string expected;
  };
  // The end is exclusive: 1 to 3 gives the bytes at 1 and 2. An end of 99 is cut to the 4 bytes
  // present.
  const Case cases[] = {
      {"all", 0, 4, "00 0A 7F FF"},     {"inner range", 1, 3, "0A 7F"},
      {"one byte", 3, 4, "FF"},         {"end clamped", 2, 99, "7F FF"},
      {"both past the end", 7, 99, ""}, {"start after end", 3, 1, ""},
      {"empty range", 2, 2, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hex_dump(bytes, c.start, c.end), c.expected) << c.name;
  }
  EXPECT_EQ(hex_dump({}, 0, 5), "");
}

TEST(HexDump, EveryByteValue) {
  Bytes all(256);
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<std::uint8_t>(i);
  const std::string text = hex_dump(all, 0, all.size());
  // Three characters a byte, less the blank after the last, so byte i starts at 3 * i.
  ASSERT_EQ(text.size(), 3u * 256 - 1);
  EXPECT_EQ(text.substr(0, 12), "00 01 02 03 ");
  EXPECT_EQ(text.substr(3 * 0x9A, 3), "9A ");
  EXPECT_EQ(text.substr(3 * 0xFC), "FC FD FE FF");
  EXPECT_EQ(hex(text), all);  // and back
}

}  // namespace
}  // namespace korvane::decode
