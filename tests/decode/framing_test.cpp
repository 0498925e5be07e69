#include "decode/framing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "decode/hex_dump.h"
#include "decode/packet_accumulator.h"
#include "support/frames.h"
#include "support/log_capture.h"

namespace korvane::decode {
namespace {

using korvane::testing::bundle_content_of;
using korvane::testing::Bytes;
using korvane::testing::concat;
using korvane::testing::frame;
using korvane::testing::frame_of;
using korvane::testing::hex;
using korvane::testing::inner_bundle;
using korvane::testing::inner_bundle_frame;
using korvane::testing::lz4_block;
using korvane::testing::stream_bundle;
using korvane::testing::stream_bundle_frame;
using korvane::testing::varint_padded;
using korvane::testing::zeros;

std::string hex_of(ByteView bytes) {
  return hex_dump(bytes, 0, bytes.size());
}

std::vector<std::string> frames_of(ByteView bytes, const FrameSplit& split) {
  std::vector<std::string> frames;
  for (const FrameSpan& span : split.spans) {
    frames.push_back((span.is_bundle ? "bundle " : "") + hex_of(frame_bytes(bytes, span)));
  }
  return frames;
}

// A stretch of stream as the game sends it: short frames, a two-byte length, padding, a
// bundle holding frames and a nested bundle.
Bytes realistic_stream() {
  const Bytes inner = concat({frame(0x0438, {1, 2, 3, 4, 5, 6}), zeros(2), frame(0x0102, {}),
                              inner_bundle(frame(0x0103, {9, 9}))});
  return concat({frame(0x0438, {0x10, 0x20}), frame(0x0140, Bytes(150, 0x33)), zeros(3),
                 stream_bundle(inner), frame(0x0102, {0xFF})});
}

TEST(SplitFrames, Splitters) {
  struct Case {
    const char* name;
    bool stream;  // split_stream_frames, else split_bundle_frames
    Bytes input;
    std::vector<FrameSpan> spans;
    std::size_t consumed;
  };
  const Case cases[] = {
      {"empty input", true, {}, {}, 0},
      {"one-byte frame of c = 4", true, hex("04"), {{0, 1, 1, false}}, 1},
      {"lengths 1 to 3 are skipped on the stream", true, hex("01 02 03 04"), {{3, 4, 1, false}}, 4},
      {"lengths 1 to 3 are skipped in bundle contents",
       false,
       hex("01 02 03 04"),
       {{3, 4, 1, false}},
       4},
      {"two-byte length", true, frame(0x0140, Bytes(150, 0x33)), {{0, 154, 2, false}}, 154},
      {"five-byte length",
       true,
       concat({varint_padded(13, 5), hex("04 38 01 02 03")}),
       {{0, 10, 5, false}},
       10},
      {"five-byte length, fifth byte's high value bits dropped",
       true,
       concat({varint_padded(13, 5, 0x70), hex("04 38 01 02 03")}),
       {{0, 10, 5, false}},
       10},
      // Every suffix of FF FF FF FF FF is unreadable or too long; the last four wait.
      {"fifth byte with its high bit set is skipped", true, hex("FF FF FF FF FF FF FF FF"), {}, 4},
      {"unreadable length stops the bundle splitter",
       false,
       concat({hex("04"), hex("FF FF FF FF FF"), hex("04")}),
       {{0, 1, 1, false}},
       1},
      {"length past the data stops the bundle splitter",
       false,
       hex("04 09 01 02"),
       {{0, 1, 1, false}},
       1},
      {"bundle splitter takes lengths above 65 538 when they fit",
       false,
       concat({hex("83 80 04"), Bytes(65'536 - 3, 0x01)}),
       {{0, 65'536, 3, false}},
       65'536},
      {"stream bundle and the frame behind it",
       true,
       concat({stream_bundle(frame(0x0102, {})), hex("04")}),
       {{0, 11, 1, true}, {11, 12, 1, false}},
       12},
  };
  for (const Case& c : cases) {
    const FrameSplit split = c.stream ? split_stream_frames(c.input) : split_bundle_frames(c.input);
    EXPECT_EQ(split.spans, c.spans) << c.name;
    EXPECT_EQ(split.consumed, c.consumed) << c.name;
  }
}

TEST(SplitFrames, ReusedSplitReplacesEarlierSpans) {
  FrameSplit split;
  split_stream_frames(realistic_stream(), split);
  ASSERT_FALSE(split.spans.empty());
  split_stream_frames(hex("04"), split);
  EXPECT_EQ(split.spans, (std::vector<FrameSpan>{{0, 1, 1, false}}));
  EXPECT_EQ(split.consumed, 1u);
  split_bundle_frames(Bytes{}, split);
  EXPECT_TRUE(split.spans.empty());
  EXPECT_EQ(split.consumed, 0u);
}

// Payloads arrive cut anywhere; pushing them one by one and consuming what the splitter took
// must give the frames of the whole stream, and nothing may stay behind.
TEST(SplitFrames, AccumulatedPayloadsGiveTheFramesOfTheWholeStream) {
  const Bytes stream = realistic_stream();
  const std::vector<std::string> whole = frames_of(stream, split_stream_frames(stream));
  ASSERT_EQ(whole.size(), 4u);
  for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
    PacketAccumulator accumulator;
    std::vector<std::string> frames;
    for (ByteView payload : {ByteView(stream).first(cut), ByteView(stream).subspan(cut)}) {
      accumulator_push(accumulator, payload);
      const FrameSplit split = split_stream_frames(accumulator.bytes());
      for (const std::string& f : frames_of(accumulator.bytes(), split)) frames.push_back(f);
      accumulator.consume(split.consumed);
    }
    EXPECT_EQ(frames, whole) << "cut at " << cut;
    EXPECT_TRUE(accumulator.empty()) << "cut at " << cut;
  }
}

TEST(DecodeBundle, Results) {
  const Bytes inner = concat({frame(0x0438, {1, 2, 3}), frame(0x0102, Bytes(40, 0x44))});
  // Hand-made blocks: one literal "A", a match of 4, then five closing literals. The declared
  // size leaves room: the format wants a match to end 12 bytes before the output's end.
  const Bytes match_offset_1 = hex("10 41 01 00 50 61 62 63 64 65");
  const Bytes match_offset_0 = hex("10 41 00 00 50 61 62 63 64 65");
  const Bytes match_before_start = hex("10 41 02 00 50 61 62 63 64 65");
  // Two good matches, then one of offset 0 just before the closing literals.
  const Bytes last_match_offset_0 = hex("10 41 01 00 10 42 02 00 10 43 00 00 50 61 62 63 64 65");
  Bytes truncated = bundle_content_of(inner);
  truncated.pop_back();
  struct Case {
    const char* name;
    Bytes content;
    std::optional<Bytes> expected;
  };
  const Case cases[] = {
      {"round trip", bundle_content_of(inner), inner},
      {"block ending before the declared size", bundle_content_of(inner, 500), inner},
      {"output beyond the declared size", bundle_content_of(inner, 10), std::nullopt},
      {"truncated block", truncated, std::nullopt},
      {"match copying earlier output",
       concat({hex("FF FF"), korvane::testing::le32(64), match_offset_1}),
       hex("41 41 41 41 41 61 62 63 64 65")},
      {"match offset 0", concat({hex("FF FF"), korvane::testing::le32(64), match_offset_0}),
       std::nullopt},
      {"match offset 0 in the last of several matches",
       concat({hex("FF FF"), korvane::testing::le32(64), last_match_offset_0}), std::nullopt},
      {"match before the start of the output",
       concat({hex("FF FF"), korvane::testing::le32(64), match_before_start}), std::nullopt},
      {"empty block", hex("FF FF 01 00 00 00 00"), Bytes{}},
      {"marker bytes are not checked",
       concat({hex("00 00"), korvane::testing::le32(3), lz4_block(hex("04 05 06"))}),
       hex("04 05 06")},
      {"size field 1", bundle_content_of(hex("04"), 1), hex("04")},
      {"size field above 2^31", bundle_content_of(hex("04"), 0x8000'0001u), std::nullopt},
  };
  // One scratch buffer for all cases, dirtied first: nothing of it may show in a result.
  std::vector<std::uint8_t> scratch(2000, 0xEE);
  for (const Case& c : cases) {
    EXPECT_EQ(decode_bundle(c.content), c.expected) << c.name;
    const std::optional<ByteView> reused = decode_bundle(c.content, scratch);
    ASSERT_EQ(reused.has_value(), c.expected.has_value()) << c.name;
    if (reused) {
      EXPECT_EQ(Bytes(reused->begin(), reused->end()), *c.expected) << c.name;
    }
  }
}

TEST(FlattenFrames, Results) {
  const Bytes a = frame(0x0438, {1});
  const Bytes b = frame(0x0102, {2, 2});
  const Bytes c = frame(0x0103, {3, 3, 3});
  const Bytes d = frame(0x0140, {4});
  // A hand-made block: a 4-byte frame, a match repeating it, then a 5-byte frame; with
  // offset 0 in place of 4 the bundle is refused whole.
  const Bytes f4 = frame(0x0438, {7});
  const Bytes f5 = frame(0x0102, {8, 8});
  const auto repeat_block = [&](std::uint8_t offset) {
    return concat({hex("FF FF"), korvane::testing::le32(64), hex("40"), f4, Bytes{offset, 0x00},
                   hex("50"), f5});
  };
  const Bytes repeated = repeat_block(4);
  const Bytes zero_offset = repeat_block(0);
  struct Case {
    const char* name;
    Bytes input;
    unsigned depth;
    bool stream_level;
    std::vector<Bytes> expected;
  };
  const Case cases[] = {
      {"plain frames and bundle contents in order",
       concat({a, stream_bundle(concat({b, c})), d}),
       0,
       true,
       {a, b, c, d}},
      {"padding inside bundle contents",
       concat({stream_bundle(concat({zeros(3), b, zeros(1), c}))}),
       0,
       true,
       {b, c}},
      {"bundle that does not decode is dropped",
       concat({a, stream_bundle_frame(bundle_content_of(b, 0)), d}),
       0,
       true,
       {a, d}},
      {"hand-made bundle with a match",
       concat({a, stream_bundle_frame(repeated), d}),
       0,
       true,
       {a, f4, f4, f5, d}},
      {"a later bundle with a zero offset is dropped, the ones around it kept",
       concat({a, stream_bundle(b), stream_bundle_frame(zero_offset), stream_bundle(c), d}),
       0,
       true,
       {a, b, c, d}},
      {"a nested bundle with a zero offset is dropped, its parent kept",
       stream_bundle(concat({b, inner_bundle_frame(zero_offset), c})),
       0,
       true,
       {b, c}},
      {"bundle contents stop at the first invalid frame",
       stream_bundle(concat({b, hex("80 00"), c})),
       0,
       true,
       {b}},
      {"bundle contents split strictly",
       concat({inner_bundle(concat({b, c})), a}),
       0,
       false,
       {b, c, a}},
      // Read one byte short, the bundle's block is truncated; its last byte (02) is then
      // skipped as a length of 2.
      {"stream-form bundle inside contents is read as c - 3",
       inner_bundle(concat({stream_bundle(b), a})),
       0,
       false,
       {a}},
      {"plain frames at depth 4, its bundles dropped",
       concat({a, stream_bundle(b), d}),
       4,
       true,
       {a, d}},
      {"depth 5 yields nothing", concat({a, d}), 5, true, {}},
      {"incomplete tail of the stream is left out", concat({a, hex("10 01")}), 0, true, {a}},
  };
  FlattenScratch scratch;
  for (const Case& k : cases) {
    std::vector<Bytes> frames;
    visit_flat_frames(k.input, k.depth, k.stream_level, scratch,
                      [&frames](ByteView f) { frames.emplace_back(f.begin(), f.end()); });
    EXPECT_EQ(frames, k.expected) << k.name;

    Bytes joined;
    for (const Bytes& f : k.expected) joined.insert(joined.end(), f.begin(), f.end());
    Bytes out = hex("AB");  // flatten appends
    flatten_frames(k.input, out, k.depth, k.stream_level);
    EXPECT_EQ(out, concat({hex("AB"), joined})) << k.name;
  }
}

// A few kilobytes of nested bundles would open into gigabytes. The stream's own bundle opens;
// the bundles inside it are charged to the call's budget, the first ones kept and the rest
// dropped, counted in one WARN line per call.
TEST(FlattenFrames, ABundleBombStopsAtTheDecodeBudget) {
  const Bytes leaf = frame(0x0102, zeros(997));
  const Bytes tail = frame(0x0438, {7});
  // Eight bundles of five leaves each, in one stream bundle: a few hundred bytes that open into
  // more than the budget of their chunk, so the first bundles are kept and the rest dropped.
  Bytes leaves;
  for (int i = 0; i < 5; ++i) leaves = concat({leaves, leaf});
  Bytes fan;
  for (int i = 0; i < 8; ++i) fan = concat({fan, korvane::testing::inner_bundle(leaves)});
  const Bytes bomb = korvane::testing::bundle_bomb(3);
  // Every bundle at its second level is dropped.
  const std::size_t bomb_bundles =
      split_bundle_frames(*decode_bundle(bundle_content(bomb, split_stream_frames(bomb).spans[0])))
          .spans.size();
  ASSERT_GT(bomb_bundles, 200U);
  const struct {
    const char* name;
    Bytes bomb;
    bool keeps_leaves;
    std::size_t dropped;
  } cases[] = {
      {"a stream bundle of eight large bundles", korvane::testing::stream_bundle(fan), true, 5},
      // Each bundle inside it declares more than the chunk may decode.
      {"three levels that would open into gigabytes", bomb, false, bomb_bundles},
  };
  for (const auto& c : cases) {
    ASSERT_LT(c.bomb.size(), 4'096U) << c.name;
    const Bytes input = concat({c.bomb, tail});
    FlattenScratch scratch;
    for (int call = 0; call < 2; ++call) {  // the budget is each call's own
      korvane::testing::LogCapture logs;
      Bytes out;
      flatten_frames(input, out, 0, true, scratch);
      EXPECT_LE(out.size(), kMinDecodeBudget) << c.name << call;
      ASSERT_EQ(out.size() % leaf.size(), tail.size()) << c.name << call;
      if (c.keeps_leaves) {
        EXPECT_GE(out.size(), kMinDecodeBudget / 2) << c.name << call;
        EXPECT_EQ(Bytes(out.begin(), out.begin() + leaf.size()), leaf) << c.name << call;
      } else {
        EXPECT_EQ(out, tail) << c.name << call;
      }
      EXPECT_EQ(Bytes(out.end() - tail.size(), out.end()), tail) << c.name << call;
      const auto lines = logs.lines_of("korvane_dps_meter_lib::capture::stream_processor");
      ASSERT_EQ(lines.size(), 1U) << c.name << call;
      EXPECT_EQ(lines[0].level, logging::Level::Warn);
      const std::string count = std::to_string(c.dropped);
      EXPECT_EQ(
          lines[0].text,
          "Dropped " + count + " bundles of a " + std::to_string(input.size()) +
              "-byte chunk: " + count + " nested in other bundles, past their decode budget of " +
              std::to_string(std::max(kMinDecodeBudget, input.size() * kDecodeBudgetPerInputByte)) +
              " bytes");
    }
  }
}

// A bundle is decoded into no more than its block can fill, whatever size it declares: the
// result is the same, and a bundle inside a bundle is charged only that much.
TEST(DecodeBundle, AskedForNoMoreThanTheBlockCanFill) {
  const Bytes frames = concat({frame(0x0102, zeros(997)), frame(0x0102, zeros(997))});
  const Bytes block = korvane::testing::lz4_block(frames);
  for (std::uint32_t declared : {static_cast<std::uint32_t>(frames.size()), 1'000'000u}) {
    const Bytes content = concat({hex("FF FF"), korvane::testing::le32(declared), block});
    EXPECT_EQ(decode_bundle(content), frames) << declared;
    std::vector<std::uint8_t> scratch;
    DecodeBudget budget;
    budget.start(0);
    ASSERT_TRUE(decode_nested_bundle(content, scratch, budget)) << declared;
    // What is left is the floor less the smaller of the declared size and 255 per block byte.
    EXPECT_TRUE(budget.take_nested(
        kMinDecodeBudget - std::min<std::size_t>(declared, kMaxLz4OutputPerByte * block.size())))
        << declared;
    EXPECT_FALSE(budget.take_nested(1)) << declared;
  }
}

TEST(DecodeBudget, ScalesWithTheInputAndRefusesWhatIsNotLeft) {
  struct Case {
    std::size_t input;
    std::vector<std::size_t> takes;
    std::vector<bool> granted;
  };
  const std::size_t min = kMinDecodeBudget;
  const Case cases[] = {
      {0, {min}, {true}},
      {0, {min, 1}, {true, false}},
      {100, {min - 10, 11, 10}, {true, false, true}},
      {min, {min * kDecodeBudgetPerInputByte}, {true}},
      {min, {min * kDecodeBudgetPerInputByte + 1, 5}, {false, true}},
  };
  for (const Case& c : cases) {
    DecodeBudget budget;
    budget.start(c.input);
    std::vector<bool> granted;
    for (std::size_t take : c.takes) granted.push_back(budget.take_nested(take));
    EXPECT_EQ(granted, c.granted) << c.input;
    EXPECT_EQ(budget.dropped_nested(),
              static_cast<std::size_t>(std::count(granted.begin(), granted.end(), false)));
    // The search's share is apart: nested bundles never spend it.
    EXPECT_TRUE(budget.may_search()) << c.input;
    EXPECT_EQ(budget.skipped_searches(), 0U) << c.input;
  }
}

// The search for blocks inside plain frames pays for its failed tries, and only for them: a
// block that decodes costs nothing, and the search stops (counting what it skips) once failed
// tries spent its share.
TEST(DecodeBudget, TheBlockSearchPaysWhatItsFailedTriesCost) {
  const Bytes frames = concat({frame(0x0102, zeros(997)), frame(0x0102, zeros(997))});
  const Bytes good = concat(
      {hex("FF FF"), korvane::testing::le32(1'000'000), korvane::testing::lz4_block(frames)});
  // One literal, a match of offset 1 and 15 + 255 * 70 + 4 bytes, then an offset of 0 (with
  // the room the format wants before a block's end).
  Bytes costly = concat({hex("FF FF"), korvane::testing::le32(1'000'000), hex("1F 00 01 00")});
  for (int k = 0; k < 70; ++k) costly.push_back(0xFF);
  costly = concat({costly, zeros(24)});
  const std::size_t costly_work = 1 + 15 + 255 * 70 + 4;
  // A zero offset at once: a few bytes read, nothing written.
  const Bytes cheap = concat({hex("FF FF FF FF 00 00"), zeros(100)});

  std::vector<std::uint8_t> scratch;
  DecodeBudget budget;
  budget.start(0);
  for (int i = 0; i < 1000; ++i) {
    ASSERT_TRUE(decode_embedded_block(good, scratch, budget));
    ASSERT_FALSE(decode_embedded_block(cheap, scratch, budget));
  }
  EXPECT_TRUE(budget.may_search());
  ASSERT_GT(costly_work, kMinDecodeBudget);
  EXPECT_FALSE(decode_embedded_block(costly, scratch, budget));
  EXPECT_FALSE(budget.may_search());
  EXPECT_FALSE(budget.may_search());
  EXPECT_EQ(budget.skipped_searches(), 2U);
  // Nested bundles keep their own share.
  EXPECT_TRUE(budget.take_nested(kMinDecodeBudget));
  EXPECT_EQ(budget.dropped_nested(), 0U);
}

}  // namespace
}  // namespace korvane::decode
