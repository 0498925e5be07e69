// The searches for compressed blocks and damage record lists inside plain frames jump from
// one candidate byte to the next: candidates at the bounds of the range searched and right
// where the previous find ended must still be found.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "decode/damage_records.h"
#include "decode/framing.h"
#include "decode/record_builders.h"
#include "decode/stream_chunk.h"
#include "decode/stream_processor.h"
#include "i18n/lookup.h"
#include "store/data_storage.h"
#include "support/frames.h"
#include "support/log_capture.h"

namespace korvane::decode {
namespace {

using logging::Level;
using testing::Bytes;
using testing::concat;
using testing::damage_record;
using testing::DamageRecord;
using testing::hex;

constexpr std::int32_t kBob = 1285;
constexpr std::int32_t kCarl = 1286;

struct Decoder {
  Decoder() {
    i18n::load_skill_names(skills, R"({"11020000": "Test Strike"})");
    processor = new_stream_processor(store, skills, i18n::NpcTable{});
  }
  std::shared_ptr<store::DataStorage> store = store::new_data_storage();
  i18n::SkillNames skills;
  StreamProcessor processor;
};

// A player record to put in a block. The chunk's own bytes are scanned for player records
// too: the name repeats one letter, so that in the block it is an LZ4 match and the raw
// bytes hold no valid name; the digits after it keep it clear of the block's end.
Bytes player_frame(std::int32_t entity, char initial) {
  testing::PlayerRecord record;
  record.code = 0x44;
  record.entity = static_cast<std::uint32_t>(entity);
  record.name = std::string(1, initial) + std::string(11, 'a');
  return concat(
      {testing::frame_of(testing::player_record(record)), testing::text("0123456789012")});
}

// The same bytes with the block marker at `at` broken, so no block starts there.
Bytes without_marker(Bytes bytes, std::size_t at) {
  bytes.at(at + 1) = 0xFE;
  return bytes;
}

std::size_t find_marker(const Bytes& bytes, std::size_t from) {
  for (std::size_t i = from; i + 1 < bytes.size(); ++i) {
    if (bytes[i] == 0xFF && bytes[i + 1] == 0xFF) return i;
  }
  ADD_FAILURE() << "no FF FF";
  return 0;
}

TEST(EmbeddedSearch, BlocksAtTheEdgesOfTheSearchAreFound) {
  // Carl's block has no length bytes of its own: its one-byte length is the last byte of
  // Bob's block, so the search lands right on its FF FF once Bob's block is taken.
  const Bytes carl_content = testing::bundle_content_of(player_frame(kCarl, 'C'));
  const auto carl_length = static_cast<std::uint8_t>(carl_content.size() + 3);
  ASSERT_LT(carl_length, 0x80);
  const Bytes bob_block =
      testing::stream_bundle(concat({player_frame(kBob, 'B'), Bytes{carl_length}}));
  ASSERT_EQ(bob_block.back(), carl_length) << "an LZ4 block ends in its last literal";
  const Bytes back_to_back =
      testing::frame(0x1234, concat({hex("01 02"), bob_block, carl_content, hex("03")}));
  const std::size_t carl_at = find_marker(back_to_back, find_marker(back_to_back, 0) + 2);
  ASSERT_EQ(carl_at, 5 + bob_block.size());

  // A block whose FF FF is the frame's third byte, the first a block can start at: the
  // frame's second byte (its code's first) is the block's length.
  const Bytes bob_content = testing::bundle_content_of(player_frame(kBob, 'B'));
  const auto bob_length = static_cast<std::uint8_t>(bob_content.size() + 3);
  ASSERT_LT(bob_length, 0x80);
  const Bytes at_start =
      testing::frame(static_cast<std::uint16_t>(bob_length << 8 | 0xFF),
                     concat({Bytes(bob_content.begin() + 1, bob_content.end()), hex("03")}));
  ASSERT_EQ(find_marker(at_start, 0), 2u);

  const struct {
    const char* name;
    Bytes frame;
    std::vector<std::int32_t> named;
    std::vector<std::int32_t> unnamed;
  } cases[] = {
      {"a block where the one before ends", back_to_back, {kBob, kCarl}, {}},
      {"the same without the second block", without_marker(back_to_back, carl_at), {kBob}, {kCarl}},
      {"a block at the frame's third byte", at_start, {kBob}, {}},
      {"the same without the block", without_marker(at_start, 2), {}, {kBob}},
  };
  for (const auto& c : cases) {
    Decoder decoder;
    EXPECT_EQ(process_stream_chunk(decoder.processor, c.frame), c.frame.size()) << c.name;
    for (std::int32_t id : c.named)
      EXPECT_TRUE(decoder.store->get_nickname(id)) << c.name << " " << id;
    for (std::int32_t id : c.unnamed)
      EXPECT_FALSE(decoder.store->get_nickname(id)) << c.name << " " << id;
  }
}

// The length before a block's FF FF takes one, two or three bytes (a block counts 3, 4 or 5
// fewer bytes than it): the longest that reads as a varint ending at the pair is tried first,
// and one that gives no block leaves the shorter ones to try. Values below 0x80 are padded to
// the longer forms, so only the form under test can read them.
TEST(EmbeddedSearch, BlockLengthsOfOneTwoAndThreeBytesAreRead) {
  const Bytes small = testing::bundle_content_of(player_frame(kBob, 'B'));
  const auto size = static_cast<std::uint32_t>(small.size());
  ASSERT_LT(size + 5, 0x80u);
  // A block whose one-byte length would have the high bit set, which makes it no length.
  const Bytes large = testing::bundle_content_of(
      concat({player_frame(kBob, 'B'), testing::frame(0x1234, testing::random_bytes(120, 5))}));
  const auto large_length = static_cast<std::uint32_t>(large.size() + 3);
  ASSERT_GE(large_length, 0x80u);
  ASSERT_LT(large_length, 0x100u);
  const struct {
    const char* name;
    Bytes length;
    const Bytes& content;
    bool found;
  } cases[] = {
      {"one byte", testing::varint(size + 3), small, true},
      {"two bytes", testing::varint_padded(size + 4, 2), small, true},
      {"three bytes", testing::varint_padded(size + 5, 3), small, true},
      // 81 before the two bytes reads as a three-byte length far past the frame's end.
      {"two bytes that end a longer varint",
       concat({Bytes{0x81}, testing::varint_padded(size + 4, 2)}), small, true},
      {"two bytes counting one byte too few", testing::varint_padded(size + 3, 2), small, false},
      {"one byte with the high bit", Bytes{static_cast<std::uint8_t>(large_length)}, large, false},
      {"the same length in two bytes", testing::varint(large_length + 1), large, true},
  };
  for (const auto& c : cases) {
    Decoder decoder;
    const Bytes frame =
        testing::frame(0x1234, concat({hex("01 02"), c.length, c.content, hex("03")}));
    EXPECT_EQ(process_stream_chunk(decoder.processor, frame), frame.size()) << c.name;
    EXPECT_EQ(decoder.store->get_nickname(kBob).has_value(), c.found) << c.name;
  }
}

TEST(EmbeddedSearch, AMarkerNineBytesFromTheEndIsTheLastOneTried) {
  // Nine bytes can hold no named record, so what shows that a place was tried is the search's
  // allowance: a costly failed block spends it first, and the last place is then skipped (and
  // logged) when, and only when, the search reaches it. The costly block writes a match of
  // 15 + 255 * 70 + 4 bytes, more than the 16 384 a small chunk allows, then fails on a zero
  // offset (the zeros after it are the room the format wants before a block's end).
  ASSERT_EQ(kMinDecodeBudget, 16'384u);
  Bytes costly_block = concat({hex("FF FF"), testing::le32(1'000'000), hex("1F 00 01 00")});
  for (int k = 0; k < 70; ++k) costly_block.push_back(0xFF);
  costly_block = concat({costly_block, Bytes(24, 0)});
  const Bytes costly =
      concat({Bytes{static_cast<std::uint8_t>(costly_block.size() + 3)}, costly_block});
  const Bytes block = concat({hex("FF FF"), testing::le32(1'000'000), hex("10 2A")});
  ASSERT_EQ(block.size(), 8u);
  const Bytes length = {static_cast<std::uint8_t>(block.size() + 3)};
  const struct {
    const char* name;
    Bytes frame;
    std::size_t skipped;
  } cases[] = {
      // i + 8 == n - 1: the last position with room for a block's header and one byte.
      {"FF FF nine bytes from the end",
       testing::frame(0x1234, concat({costly, length, block, hex("03")})), 1},
      {"FF FF eight bytes from the end", testing::frame(0x1234, concat({costly, length, block})),
       0},
  };
  for (const auto& c : cases) {
    Decoder decoder;
    testing::LogCapture logs;
    EXPECT_EQ(process_stream_chunk(decoder.processor, c.frame), c.frame.size()) << c.name;
    EXPECT_EQ(detail::decoder_state(decoder.processor).bundle_scratch.budget().skipped_searches(),
              c.skipped)
        << c.name;
    const std::string warning =
        "Dropped 1 bundles of a " + std::to_string(c.frame.size()) +
        "-byte chunk: 1 places not tried as compressed blocks inside plain frames, after failed "
        "tries spent the search's 16384 bytes";
    EXPECT_EQ(logs.contains(Level::Warn, warning), c.skipped == 1) << c.name;
  }
}

// Failed tries cost the search what they did, which for a stray FF FF in game data is a few
// bytes: a frame full of them is searched to its end, and a block after them is still found,
// however much it declares.
TEST(EmbeddedSearch, StrayMarkersDoNotStopTheSearch) {
  Bytes body;
  // 200 times an FF FF behind a plausible length, declaring 256 bytes in a block of one byte.
  for (int k = 0; k < 200; ++k) body = concat({body, hex("0A FF FF 00 01 00 00 00")});
  // A name and a table of zeros: a short block that declares 2 KB.
  const Bytes block = testing::bundle_content_of(
      concat({player_frame(kBob, 'B'), testing::frame(0x1234, testing::zeros(2000))}));
  ASSERT_LT(block.size() + 3, 0x80U);
  body = concat({body, Bytes{static_cast<std::uint8_t>(block.size() + 3)}, block, hex("01 02 03")});
  const Bytes frame = testing::frame(0x1234, body);
  Decoder decoder;
  testing::LogCapture logs(Level::Warn);
  EXPECT_EQ(process_stream_chunk(decoder.processor, frame), frame.size());
  EXPECT_TRUE(decoder.store->get_nickname(kBob).has_value());
  EXPECT_EQ(detail::decoder_state(decoder.processor).bundle_scratch.budget().skipped_searches(),
            0U);
  EXPECT_TRUE(logs.lines_of(kStreamProcessorTarget).empty());
}

DamageRecord strike(std::uint32_t damage = 1500) {
  DamageRecord record;
  record.target = 5000;
  record.actor = 100;
  record.skill = 11'020'000;
  record.values = {1, damage};
  return record;
}

TEST(EmbeddedSearch, RecordListsAnywhereInAFrameAreFound) {
  const Bytes record = damage_record(strike());
  // 64 bytes from its 04 38 on, the list's signature, then more.
  const Bytes seen_list = concat({hex("04 38"), record, Bytes(64, 0x00)});
  const struct {
    const char* name;
    Bytes frame;
    std::int32_t damage;
  } cases[] = {
      {"04 38 as the frame's first bytes", concat({hex("04 38"), record}), 1500},
      {"04 in the code, 38 after it", testing::frame(0x0104, concat({hex("38"), record})), 1500},
      {"the list ending the frame", testing::frame(0x0102, concat({hex("11 22 33 04 38"), record})),
       1500},
      {"a 04 right before", testing::frame(0x0102, concat({hex("04 04 38"), record})), 1500},
      {"a 04 38 that is no list right before",
       testing::frame(0x0102, concat({hex("04 38 04 38"), record})), 1500},
      {"a list seen before, then a new one",
       testing::frame(0x0102,
                      concat({hex("11"), seen_list, hex("04 38"), damage_record(strike(700))})),
       700},
  };
  for (const auto& c : cases) {
    Decoder decoder;
    // The same first 64 bytes in an earlier frame make the list seen.
    ASSERT_TRUE(parse_damage_frame(
        decoder.processor, testing::frame(0x0102, concat({hex("55"), seen_list})), true, false));
    decoder.store->reset_combat_data();
    EXPECT_TRUE(parse_damage_frame(decoder.processor, c.frame, true, false)) << c.name;
    const auto target = decoder.store->target_entry(5000);
    ASSERT_TRUE(target) << c.name;
    EXPECT_EQ(target->total_damage, c.damage) << c.name;
  }
}

}  // namespace
}  // namespace korvane::decode
