// The frame text a decoded damage event carries: the bytes of its frame (an embedded record
// list from its 04 38 on, behind FF 01), whether the frame lies in a chunk that is copied once,
// in a decode buffer kept as it is, or in neither.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "decode/frame_handlers.h"
#include "decode/record_builders.h"
#include "decode/stream_processor.h"
#include "i18n/lookup.h"
#include "store/data_storage.h"
#include "support/frames.h"

namespace korvane::decode {

using wire::ByteView;

namespace {

using testing::Bytes;
using testing::concat;

constexpr std::uint32_t kStrike = 11'020'000;

// Upper-case hex bytes separated by single spaces.
std::string spaced_hex(ByteView bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (std::uint8_t byte : bytes) {
    if (!out.empty()) out += ' ';
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0x0F];
  }
  return out;
}

enum class Region { kNone, kCopied, kSharedBuffer };

TEST(FrameTextTest, EachEventShowsTheBytesOfItsFrame) {
  const Bytes two_hits = testing::damage_frame(
      {testing::plain_hit(100, 5001, kStrike, 900), testing::plain_hit(101, 5002, kStrike, 800)});
  const Bytes record_list = concat(
      {testing::hex("04 38"), testing::damage_record(testing::plain_hit(100, 5003, kStrike, 700))});
  const Bytes embedding = testing::frame(0x0102, concat({testing::hex("11 22"), record_list}));
  struct Case {
    const char* name;
    Region region;
  };
  const Case cases[] = {
      {"no region: the frame's own copy", Region::kNone},
      {"a chunk copied once", Region::kCopied},
      {"a decode buffer kept as it is", Region::kSharedBuffer},
  };
  for (const Case& c : cases) {
    auto store = store::new_data_storage();
    i18n::SkillNames skills;
    i18n::load_skill_names(skills, R"({"11020000": "Test Strike"})");
    StreamProcessor processor = new_stream_processor(store, skills, i18n::NpcTable{});
    detail::decoder_state(processor).in_chunk = true;

    // The frames lie behind a few other bytes, as in a chunk or a bundle.
    const auto buffer = std::make_shared<const std::vector<std::uint8_t>>(
        concat({testing::hex("AA BB CC"), two_hits, embedding, testing::hex("DD")}));
    const ByteView all(*buffer);
    const ByteView region_bytes = all.subspan(2, all.size() - 2);
    if (c.region == Region::kCopied)
      detail::decoder_state(processor).frame_region = FrameRegion(region_bytes);
    if (c.region == Region::kSharedBuffer) {
      detail::decoder_state(processor).frame_region = FrameRegion(region_bytes, buffer);
    }
    const ByteView first = all.subspan(3, two_hits.size());
    const ByteView second = all.subspan(3 + two_hits.size(), embedding.size());
    handle_game_frame(processor, first);
    handle_game_frame(processor, second);

    ASSERT_EQ(detail::decoder_state(processor).pending_events.size(), 3u) << c.name;
    EXPECT_EQ(detail::decoder_state(processor).pending_events[0].event.frame_hex.text(),
              spaced_hex(first))
        << c.name;
    EXPECT_EQ(detail::decoder_state(processor).pending_events[1].event.frame_hex.text(),
              spaced_hex(first))
        << c.name;
    EXPECT_EQ(detail::decoder_state(processor).pending_events[2].event.frame_hex.text(),
              "FF 01 " + spaced_hex(record_list))
        << c.name;
    if (c.region == Region::kSharedBuffer) {
      EXPECT_EQ(detail::decoder_state(processor).pending_events[0].event.frame_hex.frame.get(),
                buffer.get())
          << "no copy";
    }
    detail::decoder_state(processor).pending_events.clear();
  }
}

}  // namespace
}  // namespace korvane::decode
