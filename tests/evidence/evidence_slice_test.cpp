/*
 * Pins the exact bytes that serialize_evidence_slice produces and the code pairs that
 * is_evidence_code accepts. The format cases build a slice, serialize it and compare the result
 * with hand-written bytes that start with one shared header, so a layout change breaks them
 * together. The last test checks the filter separately, with its third argument both false and
 * true.
 */
#include "evidence/evidence_slice.h"

#include <gtest/gtest.h>

#include <string>

#include "support/frames.h"

namespace korvane::evidence {
namespace {

using testing::Bytes;
using testing::concat;
using testing::hex;

// Multi-byte numbers are little-endian: 0C 00 is 12, the number of two-byte codes that follow. The
// header is thus 8 + 24 = 32 bytes.
const Bytes kHead =
    hex("4B 56 52 58 01 00 0C 00"
        "04 38 05 38 1B 92 04 8D 23 36 41 36 42 36 40 36 44 36 45 36 33 36 02 97");

TEST(EvidenceSliceFormat, WritesMagicVersionCodesNamesAndPackets) {
  struct Case {
    const char* name;
    EvidenceSlice slice;
    Bytes expected;
  };
  EvidenceSlice names;
  // Listed out of order on purpose, since the output must be sorted; the value with eight distinct
  // bytes exposes any byte-order mistake.
  names.names = {{"ab", 2}, {"b", 0}, {"a", 0x0102030405060708}};
  EvidenceSlice packets;
  // Offsets are signed 32-bit: -5000 is FFFFEC78, written 78 EC FF FF. A packet with no data still
  // gets its offset and a zero length.
  packets.packets = {{-5'000, hex("05 04 38 AA")}, {0, {}}, {2'147'483'647, hex("04 33 36")}};
  const Case cases[] = {
      {"empty slice: 38 bytes", {}, concat({kHead, hex("00 00"), hex("00 00 00 00")})},
      {"names in byte order: a, ab, b", names,
       concat({kHead, hex("03 00"), hex("01 61 08 07 06 05 04 03 02 01"),
               hex("02 61 62 02 00 00 00 00 00 00 00"), hex("01 62 00 00 00 00 00 00 00 00"),
               hex("00 00 00 00")})},
      {"packets with signed offsets", packets,
       concat({kHead, hex("00 00"), hex("03 00 00 00"), hex("78 EC FF FF 04 00 05 04 38 AA"),
               hex("00 00 00 00 00 00"), hex("FF FF FF 7F 03 00 04 33 36")})},
  };
  for (const Case& c : cases) {
    const Bytes written = serialize_evidence_slice(c.slice);
    EXPECT_EQ(written, c.expected) << c.name;
    // Stops the test before the iterators below could run past a short result.
    ASSERT_GE(written.size(), 32u) << c.name;
    EXPECT_EQ(Bytes(written.begin() + 8, written.begin() + 32),
              Bytes(kHead.begin() + 8, kHead.end()))
        << c.name;
  }
}

TEST(EvidenceSliceFormat, EntriesBeyondTheFieldWidthsAreLeftOutAndNotCounted) {
  EvidenceSlice slice;
  // A length of 256 does not fit the one-byte name length, nor 65,536 the two-byte packet length,
  // so both counts must be 1.
  slice.names = {{std::string(256, 'f'), 1}, {"aa", 0}};
  slice.packets = {{1, Bytes(65'536, 0x11)}, {2, hex("04 33 36")}};
  EXPECT_EQ(serialize_evidence_slice(slice),
            concat({kHead, hex("01 00"), hex("02 61 61 00 00 00 00 00 00 00 00"),
                    hex("01 00 00 00"), hex("02 00 00 00 03 00 04 33 36")}));

  // The largest lengths that still fit must be kept.
  EvidenceSlice largest;
  largest.names = {{std::string(255, 'f'), 1}};
  largest.packets = {{0, Bytes(65'535, 0x22)}};
  const Bytes written = serialize_evidence_slice(largest);
  EXPECT_EQ(written.size(), kHead.size() + 2 + (1 + 255 + 8) + 4 + (4 + 2 + 65'535));
  EXPECT_EQ(written[kHead.size() + 2], 0xFF);  // the name's length byte
}

TEST(EvidenceSliceFormat, ContextPacketsKeepNoCombatRecords) {
  struct Case {
    std::uint8_t first, second;
    bool kept, kept_as_context;
  };
  // The twelve kept pairs match the header's codes in order. Byte order matters: 04 38 is kept, 38
  // 04 is not.
  const Case cases[] = {
      {0x04, 0x38, true, false},  {0x05, 0x38, true, false},  {0x1B, 0x92, true, false},
      {0x04, 0x8D, true, true},   {0x23, 0x36, true, true},   {0x41, 0x36, true, true},
      {0x42, 0x36, true, true},   {0x40, 0x36, true, true},   {0x44, 0x36, true, true},
      {0x45, 0x36, true, true},   {0x33, 0x36, true, true},   {0x02, 0x97, true, true},
      {0x38, 0x04, false, false}, {0xD4, 0xC1, false, false}, {0x43, 0x36, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_evidence_code(c.first, c.second, false), c.kept) << int(c.first) << int(c.second);
    EXPECT_EQ(is_evidence_code(c.first, c.second, true), c.kept_as_context)
        << int(c.first) << int(c.second);
  }
}

}  // namespace
}  // namespace korvane::evidence
