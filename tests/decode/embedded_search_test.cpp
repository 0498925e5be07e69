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

TEST(EmbeddedSearch, AMarkerNineBytesFromTheEndIsTheLastOneTried) {
  // Nine bytes can hold no named record, so what shows that a block was tried is the decode
  // budget: eight larger blocks leave too little for the last one, which is then dropped (and
  // logged) when, and only when, it is tried. A block is charged 255 bytes for each of its
  // bytes: the eight hold 64 of them, 16 320 of the 16 384, and the last one's two bytes would
  // take 510.
  ASSERT_EQ(kMinDecodeBudget, 16'384u);
  const auto framed_block = [](std::size_t lz4_bytes) {
    const Bytes content =
        concat({hex("FF FF"), testing::le32(1'000'000), testing::zeros(lz4_bytes)});
    return concat({Bytes{static_cast<std::uint8_t>(content.size() + 3)}, content});
  };
  Bytes eight;
  for (int k = 0; k < 8; ++k) eight = concat({eight, framed_block(8)});
  const Bytes block = concat({hex("FF FF"), testing::le32(1'000'000), hex("10 2A")});
  ASSERT_EQ(block.size(), 8u);
  const Bytes length = {static_cast<std::uint8_t>(block.size() + 3)};
  const struct {
    const char* name;
    Bytes frame;
    std::size_t dropped;
  } cases[] = {
      // i + 8 == n - 1: the last position with room for a block's header and one byte.
      {"FF FF nine bytes from the end",
       testing::frame(0x1234, concat({eight, length, block, hex("03")})), 1},
      {"FF FF eight bytes from the end", testing::frame(0x1234, concat({eight, length, block})), 0},
  };
  for (const auto& c : cases) {
    Decoder decoder;
    testing::LogCapture logs(Level::Debug);
    EXPECT_EQ(process_stream_chunk(decoder.processor, c.frame), c.frame.size()) << c.name;
    EXPECT_EQ(decoder.processor.bundle_scratch.budget().dropped(), c.dropped) << c.name;
    EXPECT_EQ(logs.contains(Level::Debug, "Dropped 1 bundles past the decode budget"),
              c.dropped == 1)
        << c.name;
  }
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
