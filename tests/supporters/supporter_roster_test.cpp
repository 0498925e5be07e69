/*
 * Tests the three steps behind marking a supporter: hashing a salted key, parsing a roster file
 * into salt, key mode and hashes, and matching a name or id against them. The fixed digests carry
 * the rest, as the rosters for matching are built with name_hash() and id_hash(), which call the
 * same hash function and could not reveal an error in it.
 */
#include "supporters/supporter_roster.h"

#include <gtest/gtest.h>

#include "supporters/roster_files.h"

namespace korvane::supporters {
namespace {

using testing::as_bytes;
using testing::id_hash;
using testing::name_hash;
using testing::roster_file;
using testing::RosterFile;

// Digests computed apart from this code (SHA-256, first 8 bytes little-endian).
TEST(SupporterKeyHash, MatchesIndependentDigests) {
  struct Case {
    std::string salt;
    std::string key;
    std::uint64_t hash;
  };
  // The fourth key is 1234567890123 (0x11F71FB04CB) as eight little-endian bytes; its length is
  // given because the literal contains zero bytes.
  const Case cases[] = {
      {"pepper", "bob", 0xd6ff088941cc74c7},
      {"", "bob", 0xdac6d2fcd837b681},
      {"pepper", "stra\u00DFe", 0x3c941d0807cf1cfd},
      {"pepper", std::string("\xCB\x04\xFB\x71\x1F\x01\x00\x00", 8), 0x9b4d1c1fa924f3be},
      {"pepper", "", 0x96f8ced929cfbb8c},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(supporter_key_hash(as_bytes(c.salt), as_bytes(c.key)), c.hash) << c.key;
  }
  // Ties id_hash() to the digest above, so the id roster further down rests on a checked byte
  // order.
  EXPECT_EQ(id_hash(1234567890123), 0x9b4d1c1fa924f3beu);
}

TEST(ParseSupporterRoster, ReadsValidFilesAndRefusesBrokenOnes) {
  const std::uint64_t a = 0x1111, b = 0x2222, c = 0x3333;
  struct Case {
    const char* name;
    RosterFile file;
    std::optional<std::size_t> entries;  // none: not a roster
  };
  // A file with no hashes is 18 bytes: magic 4, version 2, key mode 1, salt length 1, salt 6,
  // count 4. Cutting 4 removes the count, 6 leaves four of the six salt bytes, 14 leaves the magic
  // and 18 nothing. A count of 3 over two hashes needs 24 bytes where 16 remain; a count of 2 over
  // three leaves the last hash as trailing bytes.
  const Case cases[] = {
      {"three names", roster_file({a, b, c}), 3},
      {"a duplicate counts once", roster_file({a, b, a, c}), 3},
      {"no entries", roster_file({}), 0},
      {"ids", roster_file({a}).with_key_mode(1), 1},
      {"no salt", roster_file({a, b}).with_salt(""), 2},
      {"longest salt", roster_file({a}).with_salt(std::string(255, 's')), 1},
      {"bytes after the hashes", roster_file({a}).with_tail("trailing"), 1},
      {"bad magic", roster_file({a}).with_magic("KVPX"), std::nullopt},
      {"lower-case magic", roster_file({a}).with_magic("kvpr"), std::nullopt},
      {"version 2", roster_file({a}).with_version(2), std::nullopt},
      {"version 0", roster_file({a}).with_version(0), std::nullopt},
      {"key mode 2", roster_file({a}).with_key_mode(2), std::nullopt},
      {"one byte short", roster_file({a, b}).cut_by(1), std::nullopt},
      {"count above the hashes", roster_file({a, b}).with_count(3), std::nullopt},
      {"count below the hashes", roster_file({a, b, c}).with_count(2), 2},
      {"count beyond the limit", roster_file({a}).with_count(5'000'001), std::nullopt},
      {"no count", roster_file({}).cut_by(4), std::nullopt},
      {"salt cut", roster_file({}).cut_by(6), std::nullopt},
      {"magic only", roster_file({}).cut_by(14), std::nullopt},
      {"empty", roster_file({}).cut_by(18), std::nullopt},
  };
  for (const Case& test : cases) {
    // as_bytes() returns a view, so the string has to stay alive while it is parsed.
    const std::string bytes = test.file.bytes();
    const std::optional<SupporterRoster> roster = parse_supporter_roster(as_bytes(bytes));
    ASSERT_EQ(roster.has_value(), test.entries.has_value()) << test.name;
    if (!roster) continue;
    EXPECT_EQ(roster->key_hashes.size(), *test.entries) << test.name;
    EXPECT_EQ(std::string(roster->salt.begin(), roster->salt.end()), test.file.salt) << test.name;
    EXPECT_EQ(roster->key_mode,
              test.file.key_mode == 0 ? SupporterKeyMode::ByName : SupporterKeyMode::ById)
        << test.name;
  }
}

TEST(ParseSupporterRoster, RefusesACountBeyondTheLimitEvenWithTheBytesThere) {
  RosterFile file;
  file.count = kMaxRosterEntries + 1;
  // The tail stands in for the hashes, eight bytes for each counted entry, so the length fits and
  // only the limit can refuse the file.
  file.tail = std::string(std::size_t{8} * (kMaxRosterEntries + 1), '\x01');
  const std::string bytes = file.bytes();
  EXPECT_FALSE(parse_supporter_roster(as_bytes(bytes)).has_value());
}

TEST(IsSupporter, MatchesTrimmedLowerCasedNamesOrIds) {
  SupporterRoster names;
  names.salt = {'p', 'e', 'p', 'p', 'e', 'r'};
  // Keys are hashed already trimmed and lower-cased. The empty key is listed too: "" must still be
  // unmarked, while "   " trims to that key and matches.
  names.key_hashes = {name_hash("bob"), name_hash("\u00E9lodie"), name_hash("i\u0307zel"),
                      name_hash("")};
  SupporterRoster ids = names;
  ids.key_mode = SupporterKeyMode::ById;
  // Id 77 is on this roster and not on the name one, where the case with id 77 shows that the id
  // is not looked at.
  ids.key_hashes = {id_hash(77), id_hash(0xFFFFFFFFFFFFFFFF)};
  const SupporterRoster empty;

  struct Case {
    const char* name;
    const SupporterRoster* roster;
    std::string_view nickname;
    std::uint64_t id;
    bool expected;
  };
  const Case cases[] = {
      {"exact", &names, "bob", 0, true},
      {"capitalised", &names, "Bob", 0, true},
      {"upper case with blanks around", &names, "  BOB\t", 0, true},
      {"Unicode blanks around", &names, "\u3000Bob\u00A0", 0, true},
      {"non-ASCII capital", &names, "\u00C9lodie", 0, true},
      {"dotted capital I lower-cases to i and a dot", &names, "\u0130zel", 0, true},
      {"blank inside is kept", &names, "b ob", 0, false},
      {"another name", &names, "alice", 0, false},
      {"the id is ignored in name mode", &names, "alice", 77, false},
      {"an empty name is never marked", &names, "", 0, false},
      {"white space alone is the empty key", &names, "   ", 0, true},
      {"id on the roster", &ids, "", 77, true},
      {"largest id", &ids, "", 0xFFFFFFFFFFFFFFFF, true},
      {"id 0 is never marked", &ids, "bob", 0, false},
      {"other id", &ids, "bob", 78, false},
      {"the name is ignored in id mode", &ids, "bob", 5, false},
      {"empty roster", &empty, "bob", 77, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_supporter(*c.roster, c.nickname, c.id), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace korvane::supporters
