// A damage event's frame text is made from the bytes kept for the frame, only when asked.
#include "store/damage_event.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace korvane::store {
namespace {

// The offset picks the first byte shown. At or past the end there is no text, but the embedded
// form still yields its "FF 01 " prefix, trailing space included, and therefore does not count as
// empty.
TEST(FrameText, TextFromTheRecordListOn) {
  const auto frame = std::make_shared<const std::vector<std::uint8_t>>(
      std::vector<std::uint8_t>{0x0A, 0x04, 0x38, 0xFF, 0x00});
  struct Case {
    std::shared_ptr<const std::vector<std::uint8_t>> frame;
    std::size_t offset;
    bool embedded;
    std::string text;
    bool empty;
  };
  const Case cases[] = {
      {frame, 0, false, "0A 04 38 FF 00", false},
      {frame, 1, false, "04 38 FF 00", false},
      {frame, 4, false, "00", false},
      {frame, 5, false, "", true},
      {frame, 9, false, "", true},
      {frame, 1, true, "FF 01 04 38 FF 00", false},
      {frame, 5, true, "FF 01 ", false},
      {nullptr, 0, false, "", true},
  };
  for (const Case& c : cases) {
    // No end is given, so the text runs to the last byte kept.
    const FrameText text{c.frame, c.offset, c.embedded};
    EXPECT_EQ(text.text(), c.text) << c.offset << " " << c.embedded;
    EXPECT_EQ(text.empty(), c.empty) << c.offset << " " << c.embedded;
  }
}

// The bytes kept may be a whole chunk shared by its frames: the text stops at the frame's end.
TEST(FrameText, TextEndsAtTheFramesEnd) {
  // Two frames of four bytes each, at 0 to 4 and 4 to 8, followed by one stray byte that neither
  // may show.
  const auto chunk = std::make_shared<const std::vector<std::uint8_t>>(
      std::vector<std::uint8_t>{0x05, 0x04, 0x38, 0xAA, 0x04, 0x04, 0x38, 0xBB, 0x01});
  struct Case {
    std::size_t offset;
    std::size_t end;
    bool embedded;
    std::string text;
    bool empty;
  };
  const Case cases[] = {
      {0, 4, false, "05 04 38 AA", false},
      {4, 8, false, "04 04 38 BB", false},
      {5, 8, true, "FF 01 04 38 BB", false},
      {4, 4, false, "", true},
      {4, 4, true, "FF 01 ", false},
      {7, 20, false, "BB 01", false},
      {9, 20, false, "", true},
  };
  for (const Case& c : cases) {
    // The end is exclusive and limited to the bytes present: 7 to 20 on these nine bytes gives
    // only "BB 01". Equal offset and end give no bytes.
    const FrameText text{chunk, c.offset, c.embedded, c.end};
    EXPECT_EQ(text.text(), c.text) << c.offset << ".." << c.end;
    EXPECT_EQ(text.empty(), c.empty) << c.offset << ".." << c.end;
  }
}

// Repeated codes are kept, as 3, 1, 3 shows, so this is a sequence and not a set.
TEST(HitFlags, KeepsTheCodesInOrderUpToItsCapacity) {
  HitFlags flags = {3, 1, 3};
  EXPECT_EQ(std::vector<std::uint8_t>(flags.begin(), flags.end()),
            (std::vector<std::uint8_t>{3, 1, 3}));
  flags.assign({});
  EXPECT_TRUE(flags.empty());
  // Pushes two more codes than fit. Each value equals its position, so a last element of kCapacity
  // - 1 proves that the surplus was dropped and did not overwrite earlier codes.
  for (std::uint8_t i = 0; i < HitFlags::kCapacity + 2; ++i) flags.push_back(i);
  EXPECT_EQ(flags.size(), HitFlags::kCapacity);
  EXPECT_EQ(*(flags.end() - 1), HitFlags::kCapacity - 1);
  EXPECT_EQ(HitFlags({1, 2}), HitFlags({1, 2}));
  // The same codes in another order are not equal.
  EXPECT_FALSE(HitFlags({1, 2}) == HitFlags({2, 1}));
}

}  // namespace
}  // namespace korvane::store
