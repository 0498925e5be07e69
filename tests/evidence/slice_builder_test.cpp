/*
 * Feeds hand-made journal entries (stream label, payload, time) to build_evidence_slice and checks
 * the slice or the error that comes back. An entry passes through reassembly per label, a choice
 * of frames by kind and time, a search for single records in the frames not chosen, and the
 * blinding of names. The small helpers at the top build the entries and unwrap the result. Many
 * cases add an anchor frame at the fight start, because a slice that keeps nothing is an error and
 * would hide the counters under test.
 */
#include "evidence/slice_builder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decode/record_builders.h"
#include "evidence/pseudonym.h"
#include "support/frames.h"
#include "wire/framing.h"

namespace korvane::evidence {
namespace {

using capture::JournalEntry;
using testing::Bytes;
using testing::concat;
using testing::frame;
using testing::frame_of;
using testing::hex;
using testing::text;

// A fight of 60 000 ms. Slice offsets count from kStart, so a packet 15 000 ms after kEnd appears
// as 75 000 and one before the fight is negative.
constexpr std::int64_t kStart = 1'700'000'000'000;
constexpr std::int64_t kEnd = kStart + 60'000;

// Entries with the same label form one byte stream, so the default joins the entries of a case;
// pass different labels to keep streams apart.
JournalEntry at(std::int64_t time_ms, const Bytes& payload, std::string label = "Client:7777") {
  return {std::move(label), payload, time_ms};
}

// The static local gives the bytes a lifetime beyond the call, which the reference member of the
// Case struct in the window test relies on.
const Bytes& roster_frame() {
  static const Bytes bytes = frame_of(testing::party_roster(testing::alice_party_roster()));
  return bytes;
}
const Bytes& damage_frame() {
  static const Bytes bytes =
      testing::damage_frame({testing::plain_hit(1285, 70'001, 11'020'000, 3'000)});
  return bytes;
}
// An allow-listed frame at the fight start, so that a case's own packet may be dropped.
const Bytes& anchor_frame() {
  static const Bytes bytes = frame(0x2336, {0x01, 0x02});
  return bytes;
}

// ASSERT macros need a void function, so a builder error is recorded with ADD_FAILURE and an empty
// slice is returned; the caller's own checks then run on that empty slice.
EvidenceSlice build_ok(const std::vector<JournalEntry>& packets, const SliceNames& names = {},
                       std::int64_t end = kEnd) {
  EvidenceSliceResult result = build_evidence_slice(packets, kStart, end, names);
  if (auto* error = std::get_if<EvidenceSliceError>(&result)) {
    ADD_FAILURE() << error->message();
    return {};
  }
  return std::get<EvidenceSlice>(std::move(result));
}

std::vector<std::int32_t> offsets(const EvidenceSlice& slice) {
  std::vector<std::int32_t> out;
  for (const SlicePacket& packet : slice.packets) out.push_back(packet.time_offset_ms);
  return out;
}

// Roster frames pass from 1 860 000 ms before the start, damage frames only from 60 000 ms before
// it, and both up to 15 000 ms after the end, limits included. Packets stay in input order and are
// not sorted by time: damage at 75 000 is expected ahead of the anchor's 0 because its entry comes
// first.
TEST(EvidenceSliceBuilder, KeepsEachKindWithinItsWindow) {
  struct Case {
    const char* what;
    const Bytes& frame;
    std::int64_t time_ms;
    std::vector<std::int32_t> offsets;  // the anchor's 0 always comes last
    // Can be higher than the number of packets in the slice. A roster frame 1 ms too early still
    // counts, while damage 61 s before the start does not, as its kind is refused at that time.
    std::uint64_t frames_kept;
    // Only the saturation case changes this: its packet lies 3 000 000 000 ms after the start, so
    // the end moves there too and the window does not drop it.
    std::int64_t end = kEnd;
  };
  const Case cases[] = {
      {"roster 20 min before", roster_frame(), kStart - 1'200'000, {-1'200'000, 0}, 2},
      {"roster 31 min before", roster_frame(), kStart - 1'860'000, {-1'860'000, 0}, 2},
      {"roster 31 min 1 ms before: counted, not kept", roster_frame(), kStart - 1'860'001, {0}, 2},
      {"damage 61 s before: neither kept nor salvaged", damage_frame(), kStart - 61'000, {0}, 1},
      {"damage 60 s before", damage_frame(), kStart - 60'000, {-60'000, 0}, 2},
      {"damage 59 s before", damage_frame(), kStart - 59'000, {-59'000, 0}, 2},
      {"damage 15 000 ms after the end", damage_frame(), kEnd + 15'000, {75'000, 0}, 2},
      {"damage 15 001 ms after the end", damage_frame(), kEnd + 15'001, {0}, 2},
      {"roster 15 001 ms after the end", roster_frame(), kEnd + 15'001, {0}, 2},
      {"an offset beyond 32 bits saturates",
       damage_frame(),
       kStart + 3'000'000'000,
       {2'147'483'647, 0},
       2,
       kStart + 3'000'000'000},
  };
  for (const Case& c : cases) {
    const EvidenceSlice slice =
        build_ok({at(c.time_ms, c.frame), at(kStart, anchor_frame())}, {}, c.end);
    EXPECT_EQ(offsets(slice), c.offsets) << c.what;
    EXPECT_EQ(slice.frames_seen, 2u) << c.what;
    EXPECT_EQ(slice.frames_kept, c.frames_kept) << c.what;
    // Counts the input, so the bytes of a dropped packet are included.
    EXPECT_EQ(slice.bytes_seen, c.frame.size() + anchor_frame().size()) << c.what;
    if (slice.packets.size() == 2) {
      EXPECT_EQ(slice.packets[0].bytes.size(), c.frame.size()) << c.what;
    }
  }
}

// The two halves of Client:1 join although a packet of Client:2 lies between them. The finished
// frame takes the time of the entry that completed it, 3 000 and not 1 000, and therefore follows
// the damage frame. The lone half of Client:3 is not counted as seen.
TEST(EvidenceSliceBuilder, ReframesEachStreamAcrossItsPackets) {
  const Bytes zone = frame(0x2336, hex("01 02 03 04 05 06"));
  const Bytes first_half(zone.begin(), zone.begin() + 4);
  const Bytes second_half(zone.begin() + 4, zone.end());
  const EvidenceSlice slice = build_ok({
      at(kStart + 1'000, first_half, "Client:1"), at(kStart + 2'000, damage_frame(), "Client:2"),
      at(kStart + 3'000, second_half, "Client:1"),
      at(kStart + 4'000, first_half, "Client:3"),  // never completed
  });
  ASSERT_EQ(slice.packets.size(), 2u);
  EXPECT_EQ(slice.packets[0], (SlicePacket{2'000, damage_frame()}));
  EXPECT_EQ(slice.packets[1], (SlicePacket{3'000, zone}));
  EXPECT_EQ(slice.frames_seen, 2u);
}

// The frame expected around rescued records: the code bytes D4 C1, then the records end to end.
// Several records from one source frame share one such frame.
Bytes salvaged(std::span<const std::uint8_t> record) {
  return frame_of(concat({hex("D4 C1"), record}));
}

// Code 0x0101 is not allow-listed, so whatever survives here was found by searching the frame's
// body. The time decides what is looked for: 100 s before the start is outside the 60 s damage
// limit, so only the spawn record is rescued there. The pseudonym has the four bytes of "Dana",
// which leaves the record's length unchanged.
TEST(EvidenceSliceBuilder, RescuesAllowListedRecordsFromOtherFrames) {
  const std::string dana = pseudonym("Dana", 0, 4);
  const Bytes spawn = testing::player_spawn(12'345, "Dana");
  const Bytes blinded_spawn = testing::player_spawn(12'345, dana);
  const Bytes hit = hex("04 38 01 02 03 04");
  const Bytes marker =
      concat({hex("08 3B 38 00 00 11 22 38"), testing::varint(300), hex("AA BB CC DD EE")});
  struct Case {
    const char* what;
    Bytes payload;
    std::int64_t time_ms;
    std::vector<Bytes> frames;  // besides the anchor
  };
  const Case cases[] = {
      {"a spawn record inside an unknown frame",
       frame(0x0101, concat({hex("07"), spawn})),
       kStart,
       {salvaged(blinded_spawn)}},
      {"after a zero byte it is not a record",
       frame(0x0101, concat({hex("00"), spawn})),
       kStart,
       {}},
      {"an entity below 100 is not a record",
       frame(0x0101, concat({hex("07"), testing::player_spawn(99, "Dana")})),
       kStart,
       {}},
      {"a damage record and a spawn record after it",
       frame(0x0101, concat({hex("07"), hit, spawn})),
       kStart,
       {salvaged(concat({hit, blinded_spawn}))}},
      {"context: the damage record is left behind",
       frame(0x0101, concat({hex("07"), hit, spawn})),
       kStart - 100'000,
       {salvaged(blinded_spawn)}},
      {"a bundle of unknown frames disappears",
       testing::stream_bundle(concat({frame(0x0101, {1, 2, 3}), frame(0x0202, {4})})),
       kStart,
       {}},
      {"a marker record inside a bundle",
       testing::stream_bundle(frame(0x0101, marker)),
       kStart,
       {testing::stream_bundle(salvaged(marker))}},
      {"no marker record outside bundles", frame(0x0101, marker), kStart, {}},
      {"context: no marker record",
       testing::stream_bundle(frame(0x0101, marker)),
       kStart - 100'000,
       {}},
  };
  for (const Case& c : cases) {
    const EvidenceSlice slice = build_ok({at(c.time_ms, c.payload), at(kStart, anchor_frame())});
    ASSERT_EQ(slice.packets.size(), c.frames.size() + 1) << c.what;
    for (std::size_t i = 0; i < c.frames.size(); ++i) {
      // Rebuilt bundles are compared by what they hold: the compressed bytes are LZ4's own.
      std::vector<std::uint8_t> got, want;
      wire::flatten_frames(slice.packets[i].bytes, got, 0, true);
      wire::flatten_frames(c.frames[i], want, 0, true);
      EXPECT_EQ(got, want) << c.what;
      // Without this, two inputs that both flatten to nothing would compare as equal.
      EXPECT_FALSE(got.empty()) << c.what;
    }
  }
}

// The unknown frame must go and the damage frame stay, in a single new bundle however deep the
// original nesting was, up to four levels.
TEST(EvidenceSliceBuilder, RebuildsBundlesFromWhatTheyKeep) {
  const Bytes kept = damage_frame();
  const Bytes content = concat({frame(0x0101, {1, 2, 3}), kept});
  struct Case {
    const char* what;
    Bytes payload;
    bool kept;
  };
  const Case cases[] = {
      {"one level", testing::stream_bundle(content), true},
      {"four levels, flattened into one", testing::nested_bundle(content, 4), true},
      {"five levels: the fifth is lost", testing::nested_bundle(content, 5), false},
  };
  for (const Case& c : cases) {
    const EvidenceSlice slice = build_ok({at(kStart, c.payload), at(kStart, anchor_frame())});
    ASSERT_EQ(slice.packets.size(), c.kept ? 2u : 1u) << c.what;
    if (!c.kept) continue;
    const Bytes& rebuilt = slice.packets[0].bytes;
    const wire::FrameSplit split = wire::split_stream_frames(rebuilt);
    ASSERT_EQ(split.spans.size(), 1u) << c.what;
    ASSERT_TRUE(split.spans[0].is_bundle) << c.what;
    EXPECT_EQ(split.spans[0].end, rebuilt.size()) << c.what;
    const auto inner = wire::decode_bundle(wire::bundle_content(rebuilt, split.spans[0]));
    ASSERT_TRUE(inner) << c.what;
    EXPECT_EQ(*inner, kept) << c.what;
    // The length varint is followed by the two bytes FF FF and then the unpacked size as four
    // little-endian bytes; with a one-byte varint the size is at 3 to 6. It must match the kept
    // content, not the larger original.
    const std::size_t size_field = split.spans[0].header_length + 2;
    EXPECT_EQ(Bytes(rebuilt.begin() + size_field, rebuilt.begin() + size_field + 4),
              testing::le32(static_cast<std::uint32_t>(kept.size())))
        << c.what;
  }
}

// Carl is left out of the given names on purpose, so his entry shows that names found in the
// traffic reach the table too.
TEST(EvidenceSliceBuilder, BlindsKnownNamesAndEntersThemWithTheirIds) {
  const EvidenceSlice slice = build_ok({at(kStart, roster_frame())}, {{"Alice", 77}, {"Bob", 0}});
  ASSERT_EQ(slice.packets.size(), 1u);
  const std::string bytes(slice.packets[0].bytes.begin(), slice.packets[0].bytes.end());
  for (const char* name : {"Alice", "Bob", "Carl"}) {
    EXPECT_EQ(bytes.find(name), std::string::npos) << name;
  }
  // With a nonzero id the name plays no part in the pseudonym, so an empty one gives the same
  // text; only the length, 5 for "Alice", still matters.
  EXPECT_EQ(slice.names.at(pseudonym("", 77, 5)), 77u);
  EXPECT_EQ(slice.names.at(pseudonym("Bob", 0, 3)), 0u);
  EXPECT_EQ(slice.names.at(pseudonym("Carl", 0, 4)), 0u);  // found by the text scan
  EXPECT_GE(slice.names_blinded, 3u);
}

TEST(EvidenceSliceBuilder, RefusesSlicesWithNothingKeptOrANameLeft) {
  // "A" ends one frame of the bundle and the next frame's length byte is "B": the frames are
  // blinded one at a time, but a reader of the bundle sees "AB".
  const Bytes ends_in_a = frame(0x0438, hex("00 00 41"));
  // The length value is the frame's whole size plus 3: 2 code bytes, 60 zeros and 1 length byte
  // make 63, and 63 + 3 = 66 = 0x42, the letter B. Changing the number of zeros breaks the case,
  // hence the assertion below.
  const Bytes starts_with_b = testing::frame_of(concat({hex("04 38"), testing::zeros(60)}));
  ASSERT_EQ(starts_with_b[0], 0x42);
  using Kind = EvidenceSliceError::Kind;
  struct Case {
    const char* what;
    std::vector<JournalEntry> packets;
    SliceNames names;
    // For a surviving name the number is its length in bytes. 2 points to "AB" and not to "Zed",
    // and the message gives the length without the name.
    EvidenceSliceError expected;
    const char* message;
  };
  const Case cases[] = {
      {"no packets",
       {},
       {},
       {Kind::NoAllowlistedPackets},
       "no allowlisted packets in the fight window"},
      {"nothing inside the bounds",
       {at(kStart - 1'860'001, roster_frame()), at(kEnd + 15'001, damage_frame())},
       {},
       {Kind::NoAllowlistedPackets},
       "no allowlisted packets in the fight window"},
      {"nothing allow-listed",
       {at(kStart, frame(0x0101, {1, 2, 3}))},
       {},
       {Kind::NoAllowlistedPackets},
       "no allowlisted packets in the fight window"},
      {"a name across two frames",
       {at(kStart, testing::stream_bundle(concat({ends_in_a, starts_with_b})))},
       {{"AB", 5}, {"Zed", 0}},
       {Kind::NameSurvivedBlinding, 2},
       "a character name (2 bytes) survived blinding; slice discarded"},
  };
  for (const Case& c : cases) {
    EvidenceSliceResult result = build_evidence_slice(c.packets, kStart, kEnd, c.names);
    const auto* error = std::get_if<EvidenceSliceError>(&result);
    ASSERT_NE(error, nullptr) << c.what;
    EXPECT_EQ(*error, c.expected) << c.what;
    EXPECT_EQ(error->message(), c.message) << c.what;
  }
}

TEST(EvidenceSliceBuilder, DropsAndCountsFramesTheFormatCannotHold) {
  // A frame of 65 535 bytes that is not kept but made of spawn records from its first body
  // byte on: rescued whole, its salvage frame is 3 bytes too long.
  Bytes big = hex("82 80 04 38 01");  // length 65 538; 04 38 at 2 starts a damage record
  while (big.size() < 65'535) {
    const Bytes record = concat({hex("01 44 36"), testing::varint(1'000), testing::zeros(200)});
    big.insert(big.end(), record.begin(), record.end());
  }
  // Each record has 205 bytes, so the loop ends at 5 + 320 * 205 = 65 605 and this cuts the last
  // record short to match the declared length.
  big.resize(65'535, 0x01);
  ASSERT_EQ(wire::split_stream_frames(big).spans.size(), 1u);
  const EvidenceSlice slice =
      build_ok({at(kStart, big), at(kStart, anchor_frame())}, {{std::string(300, 'z'), 0}});
  EXPECT_EQ(offsets(slice), std::vector<std::int32_t>{0});
  EXPECT_EQ(slice.oversize_frames_dropped, 1u);
  // The 300-byte name is left out of the table and counted, and the build still succeeds.
  EXPECT_EQ(slice.oversize_names_dropped, 1u);
  EXPECT_TRUE(slice.names.empty());
}

}  // namespace
}  // namespace korvane::evidence
