/*
 * Checks how names in a frame are replaced by pseudonyms of the same byte length, so that length
 * prefixes and frame sizes stay valid. prepare_slice_rewriter takes the known names,
 * rewrite_slice_packet changes one frame in place and returns the number of replacements, and
 * merge_further_names adds the names met on the way to the table. The order matters: names found
 * by the scan exist only after the frames have been rewritten. Pseudonym digests and the order of
 * names are tested on their own, since the expected frames are built from them.
 */
#include "evidence/slice_rewriter.h"

#include <gtest/gtest.h>

#include <string>

#include "decode/record_builders.h"
#include "evidence/pseudonym.h"
#include "evidence/sha256.h"
#include "support/frames.h"

namespace korvane::evidence {
namespace {

using testing::Bytes;
using testing::concat;
using testing::frame;
using testing::frame_of;
using testing::hex;
using testing::length_prefixed;
using testing::text;
using testing::zeros;

// A pseudonym is the start of a SHA-256 digest in hex, filled with zeros past 64 digits. A nonzero
// id replaces the name as input, so "Alice" and "Somebody else" agree under id 1; with id 0 the
// name's bytes decide.
TEST(Pseudonym, DigestOfTagAndIdOrNameCutOrPadded) {
  const std::string id_1 = "958acc07db11756dede98439357a3aa0f473d0d923019f6dd893b2cdcbe8a46e";
  const std::string alice = "fb0e8ad7f6f203649b4c30393a08a76e09fee23dcbe6958a085fc0badb30bb15";
  struct Case {
    const char* what;
    std::string bytes;
    std::uint64_t id;
    std::size_t length;
    std::string expected;
  };
  const Case cases[] = {
      {"id 1, whole digest", "Alice", 1, 64, id_1},
      {"id 1 ignores the name", "Somebody else", 1, 13, id_1.substr(0, 13)},
      {"name alone", "Alice", 0, 5, alice.substr(0, 5)},
      {"two bytes: the first two digits", "Alice", 0, 2, "fb"},
      {"70 bytes: 64 digits and 6 zeros", "Alice", 0, 70, alice + "000000"},
      {"empty length", "Alice", 0, 0, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pseudonym(c.bytes, c.id, c.length), c.expected) << c.what;
  }
  // The standard "abc" vector tests the hash by itself, so a failure here separates a wrong digest
  // from a wrong pseudonym rule.
  EXPECT_EQ(sha256_hex(as_bytes("abc")),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// The pseudonym expected for a name without an id, as long as the name itself.
std::string p0(const std::string& name) {
  return pseudonym(name, 0, name.size());
}

// Known names are replaced wherever their bytes occur; after that, length-prefixed texts that look
// like names are blinded as well. Longest first matters: with "Abc" replaced first, "AbcDef" would
// no longer be found and "Def" would stay readable. The 70-byte name can only be caught as a known
// one, as the scan stops at 40 bytes.
TEST(SliceRewriter, BlindsKnownNamesLongestFirstAndNameLikeTexts) {
  const std::string seventy(70, 'x');
  struct Case {
    const char* what;
    SliceNames names;
    Bytes frame;
    Bytes expected;
    // Counts replacements, not different names: "Anna" twice in a frame gives 2, and a pseudonym
    // left alone gives 0.
    std::size_t count;
  };
  // In 82 02 40 36 85 03 the 02 could be the length of the text "@6". It is left alone because 82
  // 02 also reads as one varint, with 40 36 as a record header and 85 03 as entity 5 + 3 * 128 =
  // 389. Each variant breaks one of these conditions and is blinded: 85 85 never ends, and 80 80
  // 80 05 is 5 * 2 097 152 = 10 485 760, above the entity limit. In the code-bytes case, 02 41 42
  // would read as "AB" if the scan began at the code.
  const Case cases[] = {
      {"a contained name does not break the longer one",
       {{"AbcDef", 0}, {"Abc", 0}},
       frame(0x0438, concat({zeros(1), text("AbcDef"), zeros(1), text("Abc"), zeros(1)})),
       frame(0x0438, concat({zeros(1), text(p0("AbcDef")), zeros(1), text(p0("Abc")), zeros(1)})),
       2},
      {"a known id blinds by the id alone",
       {{"Anna", 7}},
       frame(0x0438, concat({zeros(1), text("Anna"), text("Anna")})),
       frame(0x0438, concat({zeros(1), text(pseudonym("", 7, 4)), text(pseudonym("", 7, 4))})),
       2},
      {"a 70-byte name",
       {{seventy, 0}},
       frame(0x0438, text(seventy)),
       frame(0x0438, text(p0(seventy))),
       1},
      {"an unknown length-prefixed name",
       {},
       frame(0x4436, length_prefixed("Bobby")),
       frame(0x4436, length_prefixed(p0("Bobby"))),
       1},
      {"a known pseudonym is not blinded again",
       {{"Carla", 0}},
       frame(0x4436, length_prefixed(p0("Carla"))),
       frame(0x4436, length_prefixed(p0("Carla"))),
       0},
      {"a record header behind a continuation byte stays",
       {},
       frame(0x0101, hex("82 02 40 36 85 03")),
       frame(0x0101, hex("82 02 40 36 85 03")),
       0},
      {"...but not when its entity varint is incomplete",
       {},
       frame(0x0101, hex("82 02 40 36 85 85")),
       frame(0x0101, concat({hex("82 02"), text(p0("@6")), hex("85 85")})),
       1},
      {"...or 10 000 000 or more",
       {},
       frame(0x0101, hex("82 02 40 36 80 80 80 05")),
       frame(0x0101, concat({hex("82 02"), text(p0("@6")), hex("80 80 80 05")})),
       1},
      {"...or without the continuation byte",
       {},
       frame(0x0101, hex("02 02 40 36 85 03")),
       frame(0x0101, concat({hex("02 02"), text(p0("@6")), hex("85 03")})),
       1},
      {"a tab",
       {},
       frame(0x0101, length_prefixed("Ab\tcd")),
       frame(0x0101, length_prefixed("Ab\tcd")),
       0},
      {"a C1 control",
       {},
       frame(0x0101, length_prefixed("Ab\xC2\x85"
                                     "cd")),
       frame(0x0101, length_prefixed("Ab\xC2\x85"
                                     "cd")),
       0},
      {"not UTF-8",
       {},
       frame(0x0101, length_prefixed("Ab\xC2")),
       frame(0x0101, length_prefixed("Ab\xC2")),
       0},
      {"three characters, one letter",
       {},
       frame(0x0101, length_prefixed("A#$")),
       frame(0x0101, length_prefixed("A#$")),
       0},
      {"three characters, two letters",
       {},
       frame(0x0101, length_prefixed("Ab#")),
       frame(0x0101, length_prefixed(p0("Ab#"))),
       1},
      {"a Hangul name",
       {},
       frame(0x0101, length_prefixed("\xEA\xB0\x80\xEB\x82\x98")),
       frame(0x0101, length_prefixed(p0("\xEA\xB0\x80\xEB\x82\x98"))),
       1},
      {"40 bytes are a text",
       {},
       frame(0x0101, length_prefixed(std::string(40, 'q'))),
       frame(0x0101, length_prefixed(p0(std::string(40, 'q')))),
       1},
      {"41 bytes are not",
       {},
       frame(0x0101, length_prefixed(std::string(41, 'q'))),
       frame(0x0101, length_prefixed(std::string(41, 'q'))),
       0},
      {"the code bytes are not scanned",
       {},
       frame_of(hex("02 41 42")),
       frame_of(hex("02 41 42")),
       0},
      {"a text that runs past the frame",
       {},
       frame(0x0101, hex("05 41 42 43")),
       frame(0x0101, hex("05 41 42 43")),
       0},
  };
  for (const Case& c : cases) {
    SliceNames table;
    // Built anew for each case, because a rewriter remembers names it has found and would carry
    // them into the next one.
    SliceRewriter rewriter = prepare_slice_rewriter(c.names, table);
    Bytes bytes = c.frame;
    EXPECT_EQ(rewrite_slice_packet(rewriter, bytes), c.count) << c.what;
    EXPECT_EQ(bytes, c.expected) << c.what;
  }
}

// The table maps pseudonym to id, so names with the same pseudonym fall into one entry: "Alice"
// and "Alina", both 5 bytes with id 9. The empty name gets no entry at all.
TEST(SliceRewriter, NameTableHoldsEveryPseudonymOnceWithItsId) {
  struct Case {
    const char* what;
    SliceNames names;
    SliceNames expected;
  };
  const Case cases[] = {
      {"a known name without an id meets the same text found by the scan",
       {{"Alice", 0}},
       {{p0("Alice"), 0}, {p0("Bobby"), 0}}},
      {"a known id keeps its id", {{"Alice", 9}}, {{pseudonym("", 9, 5), 9}, {p0("Bobby"), 0}}},
      {"two names with one id and one length share a pseudonym",
       {{"Alice", 9}, {"Alina", 9}},
       {{pseudonym("", 9, 5), 9}, {p0("Bobby"), 0}}},
      {"an empty name blinds nothing", {{"", 3}}, {{p0("Alice"), 0}, {p0("Bobby"), 0}}},
  };
  // No case lists Bobby, so his entry proves the scan; Alice is found by the scan only in the case
  // whose single known name is empty.
  const Bytes roster =
      frame(0x0297, concat({length_prefixed("Alice"), zeros(1), length_prefixed("Bobby")}));
  for (const Case& c : cases) {
    SliceNames table;
    SliceRewriter rewriter = prepare_slice_rewriter(c.names, table);
    Bytes bytes = roster;
    rewrite_slice_packet(rewriter, bytes);
    // Has to follow the rewrite, which is where Bobby is first seen.
    merge_further_names(rewriter, table);
    EXPECT_EQ(table, c.expected) << c.what;
    const std::string blinded(bytes.begin(), bytes.end());
    EXPECT_EQ(blinded.find("Alice"), std::string::npos) << c.what;
    EXPECT_EQ(blinded.find("Bobby"), std::string::npos) << c.what;
  }
}

// Equal lengths are ordered by bytes, "aa" before "ab", which makes the order independent of the
// input; the ids have no influence.
TEST(SliceRewriter, NameOrderIsLongestFirstThenBytes) {
  const auto ordered = in_name_order({{"b", 0}, {"Abc", 1}, {"ab", 2}, {"aa", 3}, {"Zzzz", 4}});
  std::vector<std::string> names;
  for (const auto& [name, id] : ordered) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"Zzzz", "Abc", "aa", "ab", "b"}));
}

}  // namespace
}  // namespace korvane::evidence
