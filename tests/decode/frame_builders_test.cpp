// The fixture builders every decoder test stands on: a wrong length here would make those
// tests pass or fail for the wrong reason.
#include <gtest/gtest.h>

#include "decode/hex_dump.h"
#include "support/frames.h"
#include "wire/framing.h"

namespace korvane::decode {

using wire::decode_bundle;
using wire::FrameSplit;
using wire::split_bundle_frames;
using wire::split_stream_frames;

namespace {

using namespace korvane::testing;

TEST(FrameBuilders, Encodings) {
  struct Case {
    const char* name;
    Bytes built;
    const char* expected;
  };
  const Case cases[] = {
      {"varint 0", varint(0), "00"},
      {"varint 127", varint(127), "7F"},
      {"varint 128", varint(128), "80 01"},
      {"varint 389", varint(389), "85 03"},
      {"varint max", varint(0xFFFF'FFFF), "FF FF FF FF 0F"},
      {"padded 4 in 3", varint_padded(4, 3), "84 80 00"},
      {"padded 13 in 5 with extra bits", varint_padded(13, 5, 0x70), "8D 80 80 80 70"},
      {"frame", frame(0x0438, {0xAA}), "07 04 38 AA"},
      {"empty body", frame(0x0102, {}), "06 01 02"},
      {"le16", le16(0x1234), "34 12"},
      {"le32", le32(0x1234'5678), "78 56 34 12"},
      {"concat", concat({hex("01"), zeros(2), hex("02")}), "01 00 00 02"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hex_dump(c.built, 0, c.built.size()), c.expected) << c.name;
  }
}

// Each built frame is exactly one span of the right kind for the splitter of its level,
// including where the length varint grows from one to two bytes.
TEST(FrameBuilders, FramesSplitWhole) {
  struct Case {
    const char* name;
    Bytes built;
    bool stream;
    bool bundle;
  };
  const Case cases[] = {
      {"frame, one-byte length", frame_of(Bytes(124, 0x11)), true, false},
      {"frame, two-byte length", frame_of(Bytes(125, 0x11)), true, false},
      {"stream bundle", stream_bundle(frame(0x0438, {1})), true, true},
      {"stream bundle, two-byte length", stream_bundle(random_bytes(200, 3)), true, true},
      {"inner bundle", inner_bundle(frame(0x0438, {1})), false, true},
      {"nested, 3 levels", nested_bundle(frame(0x0438, {1}), 3), true, true},
  };
  for (const Case& c : cases) {
    const FrameSplit split = c.stream ? split_stream_frames(c.built) : split_bundle_frames(c.built);
    ASSERT_EQ(split.spans.size(), 1u) << c.name;
    EXPECT_EQ(split.spans[0].start, 0u) << c.name;
    EXPECT_EQ(split.spans[0].end, c.built.size()) << c.name;
    EXPECT_EQ(split.spans[0].is_bundle, c.bundle) << c.name;
  }
  const Bytes inner = concat({frame(0x0438, {1}), frame(0x0102, {2})});
  EXPECT_EQ(decode_bundle(bundle_content_of(inner)), inner);
}

}  // namespace
}  // namespace korvane::decode
